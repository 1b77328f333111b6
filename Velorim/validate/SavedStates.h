// Random saved progress for the checks, in the plug-in's own text form and in hand-edited forms
// that read back to the same values, and the reading of a configuration into progress.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/Host.h"
#include "hostsim/validator/Random.h"

namespace hostsim::validate {

struct Progress {
  std::vector<bool> flags = std::vector<bool>(151, false);
  std::vector<std::int32_t> counts = std::vector<std::int32_t>(151, 0);
  std::int32_t shots = 0;
  friend bool operator==(const Progress &, const Progress &) = default;
};

// Random progress: a share of the tiles unlocked with a few hits each, now and then counts and
// attempts at the edge of the 32-bit range.
Progress randomProgress(Random &random);
// The three texts the plug-in writes for `progress`.
ConfigValues canonicalTexts(const Progress &progress);
// Texts a person could have typed for `progress` or for less of it: fewer fields, white space,
// signs, leading zeros, trailing junk, other characters than "1" for a locked tile.
ConfigValues handEditedTexts(const Progress &progress, Random &random);
// What the plug-in reads from `saved` onto a state with nothing in it: what a variable that is
// missing, or a field that cannot be read, leaves is 0 and locked.
Progress readProgress(const ConfigValues &saved);
// A short account of the differences, tile by tile, for a report.
std::string differences(const Progress &expected, const Progress &seen);

std::int32_t saturatingAdd(std::int32_t a, std::int32_t b);

} // namespace hostsim::validate
