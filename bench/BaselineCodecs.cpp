// The baseline codecs: the plainest code that writes each saved text. Each writes into a buffer
// on the stack and makes its text once, as any careful first version would; the floors encode a
// grid at most, so that is all the buffers hold.
#include "BaselineCodecs.h"

#include <charconv>
#include <stdexcept>

#include "Velorim/Velorim.h"

namespace velorim::bench {
namespace {

constexpr std::size_t GridTiles = Velorim::TileCount;

void refuseMoreThanAGrid(std::size_t size) {
  if (size > GridTiles) {
    throw std::length_error("the baseline codecs write one grid at most");
  }
}

} // namespace

std::string baselineFlagsText(const std::vector<bool> &flags) {
  refuseMoreThanAGrid(flags.size());
  char buffer[GridTiles];
  char *out = buffer;
  for (const bool unlocked : flags) {
    *out++ = unlocked ? '1' : '0';
  }
  return std::string(buffer, out);
}

std::string baselineCountsText(std::span<const std::int32_t> counts) {
  refuseMoreThanAGrid(counts.size());
  // "-2147483648," is the longest field.
  char buffer[GridTiles * 12];
  char *out = buffer;
  for (const std::int32_t count : counts) {
    out = std::to_chars(out, buffer + sizeof buffer, count).ptr;
    // At most a grid of fields, each at most 12 characters: to_chars is never short of room.
    *out++ = ','; // NOLINT(clang-analyzer-security.ArrayBound)
  }
  return std::string(buffer, out);
}

std::string baselineShotsText(std::int32_t shots) {
  char digits[11];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, shots).ptr);
}

std::string baselineLine(std::string_view before, std::int32_t value, std::string_view after) {
  std::string line;
  line.reserve(before.size() + 11 + after.size());
  line.append(before);
  char digits[11];
  line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  line.append(after);
  return line;
}

} // namespace velorim::bench
