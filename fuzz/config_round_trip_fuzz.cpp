// config.cfg read, saved and read again, on any text: the lines the host does not own come back
// byte for byte (a last line without a line break gains one only when a line follows it), the
// byte-order mark stays, every value the host saved reads back as it was written and every
// other value as the file had it, and a second save of what the first one wrote changes nothing.
//
// The input's first byte picks what the host does with each variable it read (keeps it, changes
// it, leaves it out); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "hostsim/ConfigFile.h"

using velorim::fuzzing::require;

namespace {

std::string shownBytes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out.push_back(c);
    } else {
      constexpr std::string_view Digits = "0123456789abcdef";
      out += "\\x";
      out.push_back(Digits[byte >> 4U]);
      out.push_back(Digits[byte & 0xFU]);
    }
  }
  return out;
}

// What the host saves: each variable of the file kept, changed (to a value with every byte the
// file must escape) or left out, by turns from `choice`, and three names the file may not have.
hostsim::ConfigValues savedValues(const hostsim::ConfigValues &read, std::uint8_t choice) {
  hostsim::ConfigValues saved;
  unsigned turn = choice;
  for (const auto &[name, value] : read) {
    switch (turn++ % 3U) {
    case 0:
      saved.emplace(name, value);
      break;
    case 1:
      saved.emplace(name, value + "\"\\\r\n\t end");
      break;
    default:
      break;
    }
  }
  for (const char *added : {"a_added", "m_added", "zz_added"}) {
    if (read.count(added) == 0 && (choice & 1U) != 0) {
      saved.emplace(added, std::string("new \"") + added + "\"\r\n");
    }
  }
  return saved;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t choice = data[0];
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);

  const hostsim::ConfigLayout first(text);
  const hostsim::ConfigValues read = first.values();
  const hostsim::ConfigValues saved = savedValues(read, choice);
  const std::string written = hostsim::formatConfig(first, saved);
  const hostsim::ConfigLayout second(written);

  // A line that starts with the mark's bytes and comes first only in the save gets a mark of its
  // own in front, so that it reads as it did.
  const bool markAdded =
      !first.hasByteOrderMark() && written.starts_with("\xEF\xBB\xBF\xEF\xBB\xBF");
  require(second.hasByteOrderMark() == (first.hasByteOrderMark() || markAdded),
          [&] { return "the byte-order mark changed in " + shownBytes(written); });
  const std::vector<std::string_view> before = first.keptLines();
  const std::vector<std::string_view> after = second.keptLines();
  require(before.size() == after.size(), [&] {
    return std::to_string(before.size()) + " kept lines became " + std::to_string(after.size()) +
           ": " + shownBytes(written);
  });
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool same = before[i] == after[i];
    // The file's last line, read without a line break, with one since something follows it.
    const bool broken = i + 1 == before.size() && !before[i].ends_with('\n') &&
                        after[i].size() == before[i].size() + 1 &&
                        after[i].starts_with(before[i]) && after[i].ends_with('\n');
    require(same || broken, [&] {
      return "kept line " + std::to_string(i + 1) + " \"" + shownBytes(before[i]) +
             "\" came back as \"" + shownBytes(after[i]) + "\"";
    });
  }

  hostsim::ConfigValues expected = read;
  for (const auto &[name, value] : saved) {
    expected.insert_or_assign(name, value);
  }
  require(second.values() == expected,
          [&] { return "the values did not read back from " + shownBytes(written); });
  for (const auto &entry : saved) {
    const std::optional<std::string> found = second.value(entry.first);
    require(found && *found == entry.second,
            [&] { return "the value of " + shownBytes(entry.first) + " did not read back"; });
  }
  require(!second.value("no such name").has_value(), "a name no line gives has a value");

  const std::string again = hostsim::formatConfig(second, saved);
  require(again == written, [&] {
    return "a second save changed " + shownBytes(written) + " into " + shownBytes(again);
  });
  return 0;
}
