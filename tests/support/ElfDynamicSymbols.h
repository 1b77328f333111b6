// What an ELF shared object says about its dynamic linking, read from the file itself: the names
// its dynamic symbol table defines and needs, the libraries it needs, and what its full symbol
// table holds beyond what it exports.
#pragma once

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace velorim::testing {

namespace elfdetail {

template <typename Record>
Record recordAt(const std::vector<char> &file, std::uint64_t offset, const char *what) {
  if (offset > file.size() || file.size() - offset < sizeof(Record)) {
    throw std::runtime_error(std::string("ELF file too short for its ") + what);
  }
  Record record;
  std::memcpy(&record, file.data() + offset, sizeof record);
  return record;
}

} // namespace elfdetail

struct DynamicSymbol {
  std::string name;
  // Defined here (section index not SHN_UNDEF), else needed from elsewhere.
  bool defined = false;
  // A weak reference may stay unresolved: the loader leaves it null.
  bool weak = false;
};

struct DynamicLinking {
  // Every symbol of .dynsym but the null one at index 0, by its mangled name.
  std::vector<DynamicSymbol> symbols;
  // The DT_NEEDED entries, in order.
  std::vector<std::string> needed;
  // Every symbol of the full table the linker left (.symtab), local ones included: what the
  // object holds whether it exports it or not. Empty for a stripped file.
  std::vector<DynamicSymbol> linkerSymbols;

  [[nodiscard]] std::set<std::string> defined() const {
    std::set<std::string> names;
    for (const auto &symbol : symbols) {
      if (symbol.defined) {
        names.insert(symbol.name);
      }
    }
    return names;
  }
  // What the object defines, exported or not.
  [[nodiscard]] std::set<std::string> held() const {
    std::set<std::string> names;
    for (const auto &symbol : linkerSymbols) {
      if (symbol.defined) {
        names.insert(symbol.name);
      }
    }
    return names;
  }
  // What the object needs from other objects and cannot do without.
  [[nodiscard]] std::set<std::string> requiredUndefined() const {
    std::set<std::string> names;
    for (const auto &symbol : symbols) {
      if (!symbol.defined && !symbol.weak) {
        names.insert(symbol.name);
      }
    }
    return names;
  }
};

// Throws std::runtime_error for a file that is no 64-bit ELF object or whose tables do not fit
// in it.
inline DynamicLinking readDynamicLinking(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open " + path.string());
  }
  const std::vector<char> file{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};

  const auto header = elfdetail::recordAt<Elf64_Ehdr>(file, 0, "header");
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error(path.string() + " is no 64-bit ELF file");
  }
  if (header.e_shentsize != sizeof(Elf64_Shdr)) {
    throw std::runtime_error(path.string() + " has section headers of an unknown size");
  }
  std::vector<Elf64_Shdr> sections;
  sections.reserve(header.e_shnum);
  for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
    sections.push_back(elfdetail::recordAt<Elf64_Shdr>(
        file, header.e_shoff + i * sizeof(Elf64_Shdr), "section headers"));
  }
  // The text at `offset` of the string table that section `table` links to.
  const auto textAt = [&](const Elf64_Shdr &table, std::uint64_t offset) {
    if (table.sh_link >= sections.size()) {
      throw std::runtime_error(path.string() + " links a table to no string table");
    }
    const Elf64_Shdr &strings = sections[table.sh_link];
    if (strings.sh_offset > file.size() || file.size() - strings.sh_offset < strings.sh_size ||
        offset >= strings.sh_size) {
      throw std::runtime_error(path.string() + " names something past its string table");
    }
    const char *text = file.data() + strings.sh_offset + offset;
    return std::string(text, strnlen(text, strings.sh_size - offset));
  };

  // Every entry of a symbol table but the null one at index 0.
  const auto readSymbols = [&](const Elf64_Shdr &table, const char *what) {
    if (table.sh_entsize != sizeof(Elf64_Sym)) {
      throw std::runtime_error(path.string() + " has a malformed " + what);
    }
    std::vector<DynamicSymbol> symbols;
    const std::uint64_t count = table.sh_size / sizeof(Elf64_Sym);
    for (std::uint64_t i = 1; i < count; ++i) {
      const auto symbol =
          elfdetail::recordAt<Elf64_Sym>(file, table.sh_offset + i * sizeof(Elf64_Sym), what);
      symbols.push_back({textAt(table, symbol.st_name), symbol.st_shndx != SHN_UNDEF,
                         ELF64_ST_BIND(symbol.st_info) == STB_WEAK});
    }
    return symbols;
  };

  DynamicLinking linking;
  bool foundTable = false;
  for (const Elf64_Shdr &table : sections) {
    if (table.sh_type == SHT_DYNSYM) {
      foundTable = true;
      linking.symbols = readSymbols(table, ".dynsym");
    } else if (table.sh_type == SHT_SYMTAB) {
      linking.linkerSymbols = readSymbols(table, ".symtab");
    } else if (table.sh_type == SHT_DYNAMIC) {
      const std::uint64_t count = table.sh_size / sizeof(Elf64_Dyn);
      for (std::uint64_t i = 0; i < count; ++i) {
        const auto entry = elfdetail::recordAt<Elf64_Dyn>(
            file, table.sh_offset + i * sizeof(Elf64_Dyn), "dynamic section");
        if (entry.d_tag == DT_NULL) {
          break;
        }
        if (entry.d_tag == DT_NEEDED) {
          linking.needed.push_back(textAt(table, entry.d_un.d_val));
        }
      }
    }
  }
  if (!foundTable) {
    throw std::runtime_error(path.string() + " has no dynamic symbol table");
  }
  return linking;
}

} // namespace velorim::testing
