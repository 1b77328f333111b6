// Velorim.dll's version resource, read back the way Windows' own tools read it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "windows/LoadedModule.h"

namespace velorim::windows {
namespace {

// The whole version resource of a file, and its values.
class VersionResource {
public:
  // Reads the resource in two steps, the size and then the bytes. A failure in either leaves
  // bytes_ empty, which is what found() reports; nothing is thrown.
  explicit VersionResource(const std::wstring &file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) {
      return;
    }
    bytes_.resize(size);
    if (GetFileVersionInfoW(file.c_str(), 0, size, bytes_.data()) == 0) {
      // The buffer already has its full size here, so without the clear found() would report a
      // resource that was never read.
      bytes_.clear();
    }
  }

  [[nodiscard]] bool found() const { return !bytes_.empty(); }

  // The single backslash asks for the root block. The structure is returned by value, so the
  // result stays usable after this object and its buffer are gone.
  [[nodiscard]] std::optional<VS_FIXEDFILEINFO> fixedInfo() const {
    void *value = nullptr;
    UINT length = 0;
    if (!query(L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
      return std::nullopt;
    }
    return *static_cast<const VS_FIXEDFILEINFO *>(value);
  }

  // A text value of the first language and code page the resource lists.
  [[nodiscard]] std::optional<std::wstring> text(const std::wstring &name) const {
    // Mirrors one entry of the translation table: two 16-bit words, language first. The order
    // matters, because the block name below is built from them in that order.
    struct Translation {
      WORD language;
      WORD codePage;
    };
    void *table = nullptr;
    UINT tableLength = 0;
    if (!query(L"\\VarFileInfo\\Translation", &table, &tableLength) ||
        tableLength < sizeof(Translation)) {
      return std::nullopt;
    }
    const Translation first = *static_cast<const Translation *>(table);
    wchar_t block[64];
    // Language 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\, to which the value's
    // name is appended. With four hex digits for each word that is 25 characters and a terminator,
    // well within the 64.
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", first.language, first.codePage);
    void *value = nullptr;
    UINT length = 0;
    // Rejecting a zero length also keeps the length - 1 below from wrapping round to a huge count.
    if (!query(block + name, &value, &length) || length == 0) {
      return std::nullopt;
    }
    // The length counts the terminating zero.
    return std::wstring(static_cast<const wchar_t *>(value), length - 1);
  }

private:
  // On success *value points into bytes_ and is not a copy, so it holds only while this object
  // lives and the buffer is unchanged. Callers copy what they need before returning.
  bool query(const std::wstring &path, void **value, UINT *length) const {
    return VerQueryValueW(bytes_.data(), path.c_str(), value, length) != 0;
  }

  std::vector<unsigned char> bytes_;
};

// Each DWORD packs two 16-bit parts, the high word first: 0x00010000 and 0x00000043 give 1.0.0.67.
std::wstring versionOf(DWORD mostSignificant, DWORD leastSignificant) {
  return std::to_wstring(HIWORD(mostSignificant)) + L"." +
         std::to_wstring(LOWORD(mostSignificant)) + L"." +
         std::to_wstring(HIWORD(leastSignificant)) + L"." +
         std::to_wstring(LOWORD(leastSignificant));
}

class VelorimDllVersion : public ::testing::Test {
protected:
  VersionResource resource{builtModulePath().wstring()};
};

TEST_F(VelorimDllVersion, GivesFileAndProductVersion1_0_0_67InItsFixedPart) {
  ASSERT_TRUE(resource.found()) << "no version resource in " << builtModulePath().string();
  const std::optional<VS_FIXEDFILEINFO> info = resource.fixedInfo();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDU);
  std::printf("fixed file version %ls, product version %ls\n",
              versionOf(info->dwFileVersionMS, info->dwFileVersionLS).c_str(),
              versionOf(info->dwProductVersionMS, info->dwProductVersionLS).c_str());
  EXPECT_EQ(versionOf(info->dwFileVersionMS, info->dwFileVersionLS), L"1.0.0.67");
  EXPECT_EQ(versionOf(info->dwProductVersionMS, info->dwProductVersionLS), L"1.0.0.67");
  EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));
}

TEST_F(VelorimDllVersion, NamesItsVersionsAndVelorimDllInItsTexts) {
  ASSERT_TRUE(resource.found()) << "no version resource in " << builtModulePath().string();
  struct Expected {
    const wchar_t *name;
    const wchar_t *value;
  };
  const Expected expected[] = {
      {L"FileVersion", L"1.0.0.67"},
      {L"ProductVersion", L"1.0.0.67"},
      {L"InternalName", L"Velorim.dll"},
      {L"OriginalFilename", L"Velorim.dll"},
  };
  for (const auto &[name, value] : expected) {
    const std::optional<std::wstring> read = resource.text(name);
    // In the suite's output: the values as Windows reads them back.
    std::printf("%ls: %ls\n", name, read ? read->c_str() : L"<missing>");
    // The optional is compared with the expected characters, not with a pointer, and an empty one
    // equals no text, so a missing value fails here without being dereferenced.
    EXPECT_EQ(read, value) << "for " << std::string(name, name + std::wcslen(name));
  }
}

TEST_F(VelorimDllVersion, AgreesWithTheVersionTextOfTheExportRecord) {
  // Must stay in scope while record is used, since record points into the loaded DLL and the
  // destructor frees it.
  const LoadedModule module;
  ASSERT_TRUE(module.loaded());
  const auto *record = static_cast<const BakkesMod::Plugin::PluginExportRecord *>(
      module.symbol(BAKKESMOD_EXPORTS_SYMBOL));
  ASSERT_NE(record, nullptr);
  const std::string recordVersion = record->versionString;
  // Widens the text one char at a time, which is enough for the ASCII digits and dots of a
  // version.
  EXPECT_EQ(resource.text(L"FileVersion"),
            std::wstring(recordVersion.begin(), recordVersion.end()));
}

} // namespace
} // namespace velorim::windows
