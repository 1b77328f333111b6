// The names an ELF shared object defines in its dynamic symbol table, read from the file itself.
#pragma once

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace velorim::moduletest {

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

// Every symbol of .dynsym that the object defines (section index not SHN_UNDEF), by its
// mangled name; the null symbol at index 0 is skipped. Throws
// std::runtime_error for a file that is no 64-bit ELF object or whose tables do not fit in it.
inline std::set<std::string> definedDynamicSymbols(const std::filesystem::path &path) {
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
  for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
    sections.push_back(elfdetail::recordAt<Elf64_Shdr>(
        file, header.e_shoff + i * sizeof(Elf64_Shdr), "section headers"));
  }

  std::set<std::string> names;
  bool foundTable = false;
  for (const Elf64_Shdr &table : sections) {
    if (table.sh_type != SHT_DYNSYM) {
      continue;
    }
    foundTable = true;
    if (table.sh_link >= sections.size() || table.sh_entsize != sizeof(Elf64_Sym)) {
      throw std::runtime_error(path.string() + " has a malformed .dynsym");
    }
    const Elf64_Shdr &strings = sections[table.sh_link];
    if (strings.sh_offset > file.size() || file.size() - strings.sh_offset < strings.sh_size) {
      throw std::runtime_error(path.string() + " has a .dynstr past its end");
    }
    const std::uint64_t count = table.sh_size / sizeof(Elf64_Sym);
    for (std::uint64_t i = 1; i < count; ++i) {
      const auto symbol = elfdetail::recordAt<Elf64_Sym>(
          file, table.sh_offset + i * sizeof(Elf64_Sym), "dynamic symbols");
      if (symbol.st_shndx == SHN_UNDEF) {
        continue;
      }
      if (symbol.st_name >= strings.sh_size) {
        throw std::runtime_error(path.string() + " names a symbol past its .dynstr");
      }
      const char *name = file.data() + strings.sh_offset + symbol.st_name;
      names.emplace(name, strnlen(name, strings.sh_size - symbol.st_name));
    }
  }
  if (!foundTable) {
    throw std::runtime_error(path.string() + " has no dynamic symbol table");
  }
  return names;
}

} // namespace velorim::moduletest
