// The counts decoder against a plain reading of the counts rules: the same counts stored, the
// same field rejected, the same number read from every single field, and what it read written
// back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "SavedTextReading.h"
#include "Velorim/SavedState.h"

namespace reading = hostsim::validate::reading;
using velorim::fuzzing::require;

namespace {

// Counts the decoder must leave alone where it stops, recognisable in a report.
std::vector<std::int32_t> before(std::size_t size) {
  std::vector<std::int32_t> counts(size);
  for (std::size_t i = 0; i < size; ++i) {
    counts[i] = static_cast<std::int32_t>(i * 7) - 3;
  }
  return counts;
}

void compareOn(std::string_view text, std::size_t size) {
  std::vector<std::int32_t> decoded = before(size);
  std::vector<std::int32_t> expected = before(size);
  const auto result = velorim::saved::decodeCounts(text, std::span<std::int32_t>(decoded));
  const auto plain = reading::readCounts(text, expected);
  require(result.loaded == plain.stored, [&] {
    return "counts stored: decoder " + std::to_string(result.loaded) + ", rules " +
           std::to_string(plain.stored) + " (of " + std::to_string(size) + ")";
  });
  require(result.rejectedField == plain.rejectedAt, [&] {
    return "rejected field: decoder " + std::to_string(result.rejectedField) + ", rules " +
           std::to_string(plain.rejectedAt);
  });
  for (std::size_t i = 0; i < size; ++i) {
    require(decoded[i] == expected[i], [&] {
      return "count " + std::to_string(i) + ": decoder " + std::to_string(decoded[i]) + ", rules " +
             std::to_string(expected[i]);
    });
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);

  compareOn(text, 151);
  // Fewer entries than fields: where the reading must stop without converting the rest.
  compareOn(text, size % 9);

  for (const std::string_view field : reading::countFields(text)) {
    const auto decoded = velorim::saved::readCount(field);
    const auto plain = reading::countField(field);
    require(decoded == plain, [&] {
      return "field \"" + std::string(field) + "\": decoder " +
             (decoded ? std::to_string(*decoded) : "rejected") + ", rules " +
             (plain ? std::to_string(*plain) : "rejected");
    });
  }

  std::vector<std::int32_t> counts = before(151);
  velorim::saved::decodeCounts(text, std::span<std::int32_t>(counts));
  const std::string written = velorim::saved::encodeCounts(counts);
  require(written == reading::countsText(counts),
          [&] { return "encodeCounts differs from the written form: " + written; });
  std::vector<std::int32_t> again(151, 99);
  const auto reread = velorim::saved::decodeCounts(written, std::span<std::int32_t>(again));
  require(reread.loaded == 151 && reread.rejectedField == 0 && again == counts,
          "a written counts text does not read back to the same counts");
  return 0;
}
