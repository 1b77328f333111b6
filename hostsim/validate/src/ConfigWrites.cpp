// The two configurations a killed session's config.cfg may hold, from the lines it sent.
#include "hostsim/validator/ConfigWrites.h"

#include <utility>

namespace hostsim::validate {

// `before` counts as the last configuration written until the first "written" line arrives.
ConfigWrites::ConfigWrites(std::string before) : lastWritten_(std::move(before)) {}

bool ConfigWrites::take(const std::string &line) {
  if (line.rfind("writing ", 0) == 0) {
    underWay_ = line.substr(8);
    ++savesBegun_;
    return true;
  }
  if (line.rfind("written ", 0) == 0) {
    lastWritten_ = line.substr(8);
    // Empty means that no write is under way.
    underWay_.clear();
    return true;
  }
  return false;
}

// Empty when the file is acceptable. After "written A" and "writing B" both A and B pass; once
// "written B" has come, only B does.
std::string ConfigWrites::refusal(const std::string &onDisk) const {
  if (onDisk == lastWritten_ || (!underWay_.empty() && onDisk == underWay_)) {
    return {};
  }
  return "config.cfg holds neither the last configuration written (" + lastWritten_ +
         ") nor the one under way (" + (underWay_.empty() ? std::string("none") : underWay_) +
         "), but " + onDisk;
}

} // namespace hostsim::validate
