// A plain reading of the three saved texts, written from their rules alone and kept apart from
// the plug-in's own decoders, so that the validator and the fuzzers can hold one against the
// other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim::validate::reading {

inline constexpr std::size_t Tiles = 151;

// One field of `velorim_counts`: white space, a sign, digits; nothing when no digit came or the
// value leaves the signed 32-bit range.
std::optional<std::int32_t> countField(std::string_view field);

// The fields of a counts text, cut at commas; a comma at the very end starts no field.
std::vector<std::string_view> countFields(std::string_view text);

struct CountsRead {
  std::size_t stored = 0;
  // 1-based number of the field that stopped the reading, 0 when none did.
  std::size_t rejectedAt = 0;
};
// Stores the fields into `counts` from the first on, as far as they go and can be read.
CountsRead readCounts(std::string_view text, std::vector<std::int32_t> &counts);

// "1" sets a flag, any other character clears it; positions past either end are left alone.
// Returns how many flags are set afterwards.
std::size_t readFlags(std::string_view text, std::vector<bool> &flags);

// The texts the plug-in writes.
std::string flagsText(const std::vector<bool> &flags);
std::string countsText(const std::vector<std::int32_t> &counts);
std::string decimal(std::int64_t value);

// The host's integer reading of `velorim_shots`: leading white space, a sign and digits; no
// digit reads 0 and values past the range stop at its ends.
std::int32_t hostInteger(std::string_view text);

// A saved state whose texts the plug-in itself could have written: 151 flags of "0" or "1", 151
// counts each followed by a comma, and a plain decimal attempt count.
struct CanonicalState {
  std::vector<bool> flags;
  std::vector<std::int32_t> counts;
  std::int32_t shots = 0;
};
// Empty, with the reason in `why`, when a text is not in the plug-in's own form.
std::optional<CanonicalState> readCanonical(std::string_view speeds, std::string_view counts,
                                            std::string_view shots, std::string &why);

} // namespace hostsim::validate::reading
