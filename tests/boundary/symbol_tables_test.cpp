// The host boundary as the linker sees it: the host library exports the host interface and its
// driver API, with the type information of their classes, and nothing else, and every module built
// here needs from the host library only the host interface, everything else from the C and C++
// run-times.
#include <cxxabi.h>
#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/ElfDynamicSymbols.h"

namespace velorim::testing {
namespace {

// One mangled name a line; '#' starts a comment line.
std::set<std::string> readSymbolList(const char *path) {
  std::ifstream in(path);
  if (!in) {
    throw std::runtime_error(std::string("cannot read ") + path);
  }
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() != '#') {
      names.insert(line);
    }
  }
  return names;
}

const std::set<std::string> &hostInterface() {
  static const std::set<std::string> names = readSymbolList(HOST_INTERFACE_SYMBOLS);
  return names;
}

std::string demangled(const std::string &name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> text(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && text ? std::string(text.get()) : name;
}

std::string listed(const std::set<std::string> &names) {
  std::string text;
  for (const auto &name : names) {
    text += "\n  " + demangled(name) + "   [" + name + "]";
  }
  return text;
}

// The driver API: functions, members, tables and type information in namespace hostsim.
bool isDriverApi(const std::string &name) {
  for (const char *prefix :
       {"_ZN7hostsim", "_ZNK7hostsim", "_ZTVN7hostsim", "_ZTIN7hostsim", "_ZTSN7hostsim"}) {
    if (name.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

TEST(HostLibraryExports, AreExactlyTheHostInterfaceAndTheDriverApi) {
  std::set<std::string> operations;
  std::set<std::string> stray;
  std::set<std::string> internals;
  for (const std::string &name : readDynamicLinking(PLUGINSDK_LIBRARY_PATH).defined()) {
    if (isDriverApi(name)) {
      // The host core and the driver's own implementation stay inside.
      if (demangled(name).find("::Impl") != std::string::npos) {
        internals.insert(name);
      }
    } else if (hostInterface().contains(name)) {
      operations.insert(name);
    } else {
      stray.insert(name);
    }
  }
  std::set<std::string> missing;
  for (const auto &name : hostInterface()) {
    if (!operations.contains(name)) {
      missing.insert(name);
    }
  }
  EXPECT_TRUE(missing.empty()) << "host operations the library does not export:" << listed(missing);
  EXPECT_TRUE(stray.empty()) << "exported beyond the host interface and the driver API:"
                             << listed(stray);
  EXPECT_TRUE(internals.empty()) << "internal names exported:" << listed(internals);
}

// The type information of a class (its typeinfo, the typeinfo's name, its vtable) of the host
// interface or of the driver API, which a driver or a module that throws, catches, casts to or
// derives from the class shares with the library. Not the standard library's or the C++ ABI's,
// not what is local to a function or a file, not the library's internals.
bool isInterfaceTypeInformation(const std::string &name) {
  if (!name.starts_with("_ZTI") && !name.starts_with("_ZTS") && !name.starts_with("_ZTV")) {
    return false;
  }
  const std::string type = name.substr(4);
  if (type.starts_with("N7hostsim")) {
    return demangled(name).find("::Impl") == std::string::npos;
  }
  // The host interface's classes: the wrappers in no namespace, the plug-in base in BakkesMod.
  return type.starts_with("N9BakkesMod") ||
         (!type.empty() && std::isdigit(static_cast<unsigned char>(type.front())) != 0);
}

TEST(HostLibraryExports, IncludeTheTypeInformationOfEveryInterfaceClassTheLibraryHolds) {
  const DynamicLinking library = readDynamicLinking(PLUGINSDK_LIBRARY_PATH);
  ASSERT_FALSE(library.linkerSymbols.empty())
      << PLUGINSDK_LIBRARY_PATH << " is stripped: nothing shows what it keeps to itself";
  const std::set<std::string> exported = library.defined();
  std::set<std::string> held;
  std::set<std::string> kept;
  for (const std::string &name : library.held()) {
    if (isInterfaceTypeInformation(name)) {
      held.insert(name);
      if (!exported.contains(name)) {
        kept.insert(name);
      }
    }
  }
  // It throws ModuleError and ConfigError: a reading that finds no type information at all has
  // lost its way, and would pass whatever the library exports.
  ASSERT_FALSE(held.empty()) << "no type information of an interface class found";
  EXPECT_TRUE(kept.empty())
      << "type information of interface classes that the library keeps to itself (each needs "
         "its line in hostsim/pluginsdk.exports.map): a driver or module that throws, catches or "
         "casts to one does not link where the library holds the only copy, and a run-time that "
         "compares type information by address tells its own copy from the library's:"
      << listed(kept);
}

// A library the module may lean on besides the host library: the C and C++ run-times (and the
// sanitizers' run-times in a sanitized build), as "lib<name>.so" with any version after it, or as
// clang names its shared sanitizer run-time, "libclang_rt.<sanitizer>[-<architecture>].so".
bool isRunTime(const std::string &library) {
  static const std::regex clangSanitizer(
      R"(libclang_rt\.(asan|ubsan_standalone)(-[a-z0-9_]+)?\.so)");
  if (std::regex_match(library, clangSanitizer)) {
    return true;
  }
  for (const std::string name :
       {"c", "m", "dl", "pthread", "rt", "stdc++", "gcc_s", "asan", "ubsan"}) {
    const std::string stem = "lib" + name + ".so";
    if (!library.starts_with(stem)) {
      continue;
    }
    const std::string version = library.substr(stem.size());
    if (version.empty() ||
        (version.front() == '.' && version.find_first_not_of(".0123456789") == std::string::npos)) {
      return true;
    }
  }
  return false;
}

struct BuiltModule {
  const char *name;
  const char *path;
};

class ModuleImports : public ::testing::TestWithParam<BuiltModule> {};

TEST_P(ModuleImports, NeedOnlyTheHostLibraryAndTheRunTimes) {
  for (const std::string &library : readDynamicLinking(GetParam().path).needed) {
    EXPECT_TRUE(library == "libpluginsdk.so" || isRunTime(library))
        << GetParam().name << " needs " << library;
  }
}

TEST_P(ModuleImports, AreHostInterfaceOperationsOrFoundInTheRunTimes) {
  const DynamicLinking linking = readDynamicLinking(GetParam().path);
  std::vector<void *> runTimes;
  for (const std::string &library : linking.needed) {
    if (isRunTime(library)) {
      // The test process has them loaded already; opening them again only counts a use.
      void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
      ASSERT_NE(handle, nullptr) << dlerror();
      runTimes.push_back(handle);
    }
  }
  std::set<std::string> unexplained;
  for (const std::string &name : linking.requiredUndefined()) {
    if (hostInterface().contains(name)) {
      continue;
    }
    bool found = false;
    for (void *runTime : runTimes) {
      found = found || dlsym(runTime, name.c_str()) != nullptr;
    }
    if (!found) {
      unexplained.insert(name);
    }
  }
  for (void *runTime : runTimes) {
    dlclose(runTime);
  }
  EXPECT_TRUE(unexplained.empty())
      << GetParam().name
      << " needs what is neither a host interface operation nor in the run-times:"
      << listed(unexplained);
}

INSTANTIATE_TEST_SUITE_P(
    EveryModuleBuiltHere, ModuleImports,
    ::testing::Values(BuiltModule{"Velorim", VELORIM_MODULE_PATH},
                      BuiltModule{"the_leaking_fault_module", LEAKY_MODULE_PATH},
                      BuiltModule{"the_crashing_fault_module", CRASHING_MODULE_PATH},
                      BuiltModule{"the_hanging_fault_module", HANGING_MODULE_PATH},
                      BuiltModule{"the_growing_fault_module", GROWING_MODULE_PATH},
                      BuiltModule{"the_canvas_keeping_fault_module", CANVAS_KEEPING_MODULE_PATH},
                      BuiltModule{"the_frame_keeping_fault_module", FRAME_KEEPING_MODULE_PATH},
                      BuiltModule{"the_validators_baseline_module", BASELINE_MODULE_PATH}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
} // namespace velorim::testing
