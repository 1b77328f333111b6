// The unlocked-flags decoder against a plain reading of the speeds rules: the same flags, the
// same count of set flags, and the flags written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "SavedTextReading.h"
#include "Velorim/SavedState.h"

namespace reading = hostsim::validate::reading;
using velorim::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte chooses the flags the text is read onto, the rest is the text.
  const std::uint8_t pattern = data[0];
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  for (const std::size_t flagCount : {std::size_t{151}, static_cast<std::size_t>(pattern % 7)}) {
    std::vector<bool> decoded(flagCount);
    for (std::size_t i = 0; i < flagCount; ++i) {
      decoded[i] = ((pattern >> (i % 8)) & 1U) != 0;
    }
    std::vector<bool> expected = decoded;
    const std::size_t set = velorim::saved::decodeFlags(text, decoded);
    const std::size_t plainSet = reading::readFlags(text, expected);
    require(decoded == expected, "the flags differ from the rules' reading");
    require(set == plainSet, [&] {
      return "set flags: decoder " + std::to_string(set) + ", rules " + std::to_string(plainSet);
    });

    const std::string written = velorim::saved::encodeFlags(decoded);
    require(written == reading::flagsText(decoded), "encodeFlags differs from the written form");
    std::vector<bool> again(flagCount, !decoded.empty() && !decoded[0]);
    velorim::saved::decodeFlags(written, again);
    require(again == decoded, "written flags do not read back to the same flags");
  }
  return 0;
}
