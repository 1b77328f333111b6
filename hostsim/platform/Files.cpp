// What both backends of the file layer say alike: the names of the kinds of file, for messages.
#include "hostsim/platform/Files.h"

namespace hostsim::platform {

std::string kindName(FileKind kind) {
  switch (kind) {
  case FileKind::Missing:
    return "missing";
  case FileKind::Regular:
    return "a regular file";
  case FileKind::Link:
    return "a symbolic link";
  case FileKind::Directory:
    return "a directory";
  case FileKind::Fifo:
    return "a FIFO";
  case FileKind::Device:
    return "a device";
  case FileKind::Other:
    break;
  }
  return "a special file";
}

} // namespace hostsim::platform
