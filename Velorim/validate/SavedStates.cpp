// Random saved progress and its text forms.
#include "SavedStates.h"

#include <limits>

#include "SavedTextReading.h"

namespace hostsim::validate {

// Makes random progress, writes it as the three configuration texts and reads such texts back. A
// Progress goes into canonicalTexts or handEditedTexts, the ConfigValues they return can go into
// readProgress, and differences words how two states disagree. Parsing and number writing are left
// to the functions in `reading`. The tile loops count to a fixed 151, the length Progress gives
// its vectors.
std::int32_t saturatingAdd(std::int32_t a, std::int32_t b) {
  // Added in 64 bits, where two 32-bit values cannot overflow: 2147483647 + 1 gives 2147483648
  // here and is then cut back to 2147483647.
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (sum < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(sum);
}

Progress randomProgress(Random &random) {
  Progress progress;
  const std::uint64_t share = random.below(60);
  const bool edge = random.chance(5);
  for (std::size_t tile = 0; tile < 151; ++tile) {
    if (random.chance(share)) {
      progress.flags[tile] = true;
      progress.counts[tile] =
          static_cast<std::int32_t>(random.between(std::int64_t{1}, std::int64_t{12}));
    }
    // Independent of the draw above, so a locked tile can also carry a huge count. The values lie
    // within two of the maximum, where a few more hits would pass the range.
    if (edge && random.chance(10)) {
      progress.counts[tile] =
          std::numeric_limits<std::int32_t>::max() - static_cast<std::int32_t>(random.below(3));
    }
  }
  progress.shots = static_cast<std::int32_t>(random.below(2000));
  if (edge) {
    progress.shots =
        std::numeric_limits<std::int32_t>::max() - static_cast<std::int32_t>(random.below(3));
  }
  return progress;
}

ConfigValues canonicalTexts(const Progress &progress) {
  return {{"velorim_speeds", reading::flagsText(progress.flags)},
          {"velorim_counts", reading::countsText(progress.counts)},
          {"velorim_shots", reading::decimal(progress.shots)}};
}

// Fields cut off here are lost for good, so the state to expect is what readProgress makes of
// these texts, not `progress` itself.
ConfigValues handEditedTexts(const Progress &progress, Random &random) {
  std::string speeds;
  const std::size_t flagsKept = random.chance(70) ? 151 : random.below(152);
  for (std::size_t tile = 0; tile < flagsKept; ++tile) {
    if (progress.flags[tile]) {
      speeds.push_back('1');
    } else {
      // No entry is '1', so a locked tile stays locked whichever is drawn. The braces add no
      // terminating zero, which makes sizeof the number of choices.
      static constexpr char Others[] = {'0', '0', 'x', ' ', '2', '\xC3'};
      speeds.push_back(Others[random.below(sizeof Others)]);
    }
  }
  std::string counts;
  const std::size_t fieldsKept = random.chance(70) ? 151 : random.below(152);
  for (std::size_t tile = 0; tile < fieldsKept; ++tile) {
    const std::string plain = reading::decimal(progress.counts[tile]);
    switch (random.below(6)) {
    case 0:
      counts += " \t" + plain;
      break;
    case 1:
      // Only a value without a minus can take a prefix: countField accepts one sign, so "+-5"
      // would be rejected and "00-5" would read as 0.
      counts += progress.counts[tile] >= 0 ? "+" + plain : plain;
      break;
    case 2:
      counts += progress.counts[tile] >= 0 ? "00" + plain : plain;
      break;
    case 3:
      counts += plain + (random.chance(50) ? " " : "x9");
      break;
    default:
      counts += plain;
      break;
    }
    // The last comma is optional because countFields drops the empty piece after it: "5" and "5,"
    // are both one field.
    if (tile + 1 < fieldsKept || random.chance(50)) {
      counts += ",";
    }
  }
  std::string shots = reading::decimal(progress.shots);
  if (random.chance(30)) {
    shots = " " + shots;
  }
  return {{"velorim_speeds", speeds}, {"velorim_counts", counts}, {"velorim_shots", shots}};
}

Progress readProgress(const ConfigValues &saved) {
  Progress progress;
  if (const auto speeds = saved.find("velorim_speeds"); speeds != saved.end()) {
    reading::readFlags(speeds->second, progress.flags);
  }
  if (const auto counts = saved.find("velorim_counts"); counts != saved.end()) {
    // Reading stops at the first bad field and the rest keep their zeros: "4,x,7" gives 4, 0, 0.
    reading::readCounts(counts->second, progress.counts);
  }
  if (const auto shots = saved.find("velorim_shots"); shots != saved.end()) {
    progress.shots = reading::hostInteger(shots->second);
  }
  return progress;
}

std::string differences(const Progress &expected, const Progress &seen) {
  std::string out;
  std::size_t listed = 0;
  // Lists six differing tiles at most; the attempts are compared outside this limit.
  for (std::size_t tile = 0; tile < 151 && listed < 6; ++tile) {
    if (expected.flags[tile] != seen.flags[tile] || expected.counts[tile] != seen.counts[tile]) {
      out += (out.empty() ? "" : "; ") + std::string("tile ") + std::to_string(tile) +
             " expected " + (expected.flags[tile] ? "unlocked" : "locked") + " x" +
             std::to_string(expected.counts[tile]) + ", saw " +
             (seen.flags[tile] ? "unlocked" : "locked") + " x" + std::to_string(seen.counts[tile]);
      ++listed;
    }
  }
  if (expected.shots != seen.shots) {
    out += (out.empty() ? "" : "; ") + std::string("attempts expected ") +
           std::to_string(expected.shots) + ", saw " + std::to_string(seen.shots);
  }
  return out.empty() ? "no difference" : out;
}

} // namespace hostsim::validate
