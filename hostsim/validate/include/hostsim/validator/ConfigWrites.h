// What a killed session's lines say its config.cfg may hold: the configuration it last wrote
// whole, or the one it was writing when it died. A save that replaces the file whole by a rename
// leaves one of those two and nothing else, whatever the moment of the kill.
#pragma once

#include <cstdint>
#include <string>

namespace hostsim::validate {

class ConfigWrites {
public:
  // `before` is the digest of what the file held before the session began.
  explicit ConfigWrites(std::string before);

  // Takes a line of the session: "writing D" before a save of the configuration whose digest
  // is D, "written D" after it. Returns false for any other line, and takes nothing from it.
  bool take(const std::string &line);

  // Empty when `onDisk`, a digest of what the file holds, is the last configuration written or
  // the one under way; otherwise what the file holds instead, against both.
  [[nodiscard]] std::string refusal(const std::string &onDisk) const;

  [[nodiscard]] std::int64_t savesBegun() const { return savesBegun_; }

private:
  std::string lastWritten_;
  std::string underWay_;
  std::int64_t savesBegun_ = 0;
};

} // namespace hostsim::validate
