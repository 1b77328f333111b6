// The module boundary: the export record as the host reads it, and the rules of the one plug-in
// instance behind `getPlugin` and `deleteMe`.
#include <cstring>
#include <fstream>

#include "HostChecks.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "hostsim/Host.h"
#include "hostsim/Module.h"
#include "hostsim/platform/Process.h"

namespace hostsim::validate {

namespace {

using BakkesMod::Plugin::BakkesModPlugin;
using BakkesMod::Plugin::CreateFunction;
using BakkesMod::Plugin::DestroyFunction;
using BakkesMod::Plugin::PluginHandle;

// Copies the bytes out instead of casting the address, so the offset need not be aligned for T. T
// has to be trivially copyable, and nothing checks bounds: offset plus the size of T must stay
// inside the record.
template <typename T> T readAt(const unsigned char *bytes, std::size_t offset) {
  T value{};
  // T is a pointer for some reads: what is copied is the pointer's own bytes.
  std::memcpy(static_cast<void *>(&value), bytes + offset, sizeof value);
  return value;
}

// Follows a pointer stored in the record, so it works only on a record in a loaded image, not on
// bytes read from the file. A null pointer comes back as "<null>", which is not empty, so a test
// for emptiness does not catch null.
std::string textAt(const unsigned char *bytes, std::size_t offset) {
  const char *text = readAt<const char *>(bytes, offset);
  return text == nullptr ? std::string("<null>") : std::string(text);
}

// A copy of the module whose export record says `version`. The record's first eight bytes
// (the version and its padding) and bytes 40 to 47 (the kind and its padding) hold no address,
// so they are the same in the file as in memory: the one 8-byte-aligned place in the file where
// both match is the record.
std::filesystem::path copyWithVersion(const CheckContext &context,
                                      const std::filesystem::path &module,
                                      const unsigned char *record, std::int32_t version,
                                      const std::filesystem::path &directory) {
  // Opened at the end, so that tellg gives the file's size before the read starts over from the
  // beginning.
  std::ifstream in(module, std::ios::binary | std::ios::ate);
  context.require(static_cast<bool>(in), "cannot read " + module.string());
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  context.require(static_cast<bool>(in), "cannot read " + module.string());
  std::vector<std::size_t> places;
  // 64 is the record's whole length: the last pointer starts at byte 56 and takes 8. Adding to
  // `at` rather than subtracting from the size keeps a file shorter than 64 bytes from wrapping
  // round; it simply gives no candidates.
  for (std::size_t at = 0; at + 64 <= bytes.size(); at += 8) {
    if (std::memcmp(bytes.data() + at, record, 8) == 0 &&
        std::memcmp(bytes.data() + at + 40, record + 40, 8) == 0) {
      places.push_back(at);
    }
  }
  // With no match there is nothing to patch, and with several a guess could change unrelated bytes
  // of the module.
  context.require(places.size() == 1, [&] {
    return "the export record is not found exactly once in the module file (" +
           std::to_string(places.size()) +
           " candidates), so no copy with another version can be made";
  });
  // Overwrites four bytes only, so the padding after the version and the rest of the module stay
  // as they were.
  std::memcpy(bytes.data() + places.front(), &version, sizeof version);
  auto copy = directory / ("wrong-version-" + module.filename().string());
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  context.require(static_cast<bool>(out), "cannot write " + copy.string());
  return copy;
}

// Step 1 checks the record field by field at fixed offsets in the loaded module. Step 2 reuses
// that same record as the pattern to find it in the file, patches the version in a copy and
// expects the host to refuse it. The library therefore has to stay loaded to the end of the
// copying, since the record points into its image.
void checkExportRecord(CheckContext &context) {
  const std::filesystem::path &module = context.options.module;
  context.at(1, "reading the export record");
  DynamicLibrary library(module);
  const auto *record = static_cast<const unsigned char *>(library.symbol(BAKKESMOD_EXPORTS_SYMBOL));
  context.require(record != nullptr, "the module exports no \"exports\"");
  const auto apiVersion = readAt<std::int32_t>(record, 0);
  context.require(apiVersion == 95,
                  [&] { return "apiVersion is " + std::to_string(apiVersion) + ", not 95"; });
  context.require(readAt<std::uint32_t>(record, 4) == 0, "bytes 4 to 7 are not zero");
  // What the texts say is the plug-in's own business (its profile may check them); that they
  // are there is the host's.
  static constexpr struct {
    std::size_t offset;
    const char *name;
  } Texts[] = {{8, "sourceFileName"},
               {16, "pluginClassName"},
               {24, "pluginDisplayName"},
               {32, "versionString"}};
  // Null is ruled out here first, because textAt below would turn a null class name into "<null>"
  // and let it pass as not empty.
  for (const auto &text : Texts) {
    context.require(readAt<const char *>(record, text.offset) != nullptr,
                    [&] { return std::string(text.name) + " is null"; });
  }
  context.require(!textAt(record, 16).empty(), "pluginClassName is empty");
  const auto kind = readAt<std::uint32_t>(record, 40);
  // Only bit 0 is tested: a kind of 3 passes, a kind of 2 does not.
  context.require((kind & 1U) != 0, [&] {
    return "pluginKind is " + std::to_string(kind) + ": bit 0, an ordinary plug-in, is not set";
  });
  context.require(readAt<std::uint32_t>(record, 44) == 0, "bytes 44 to 47 are not zero");
  const auto create = readAt<CreateFunction>(record, 48);
  const auto destroy = readAt<DestroyFunction>(record, 56);
  void *getPlugin = library.symbol(BAKKESMOD_GET_PLUGIN_SYMBOL);
  void *deleteMe = library.symbol(BAKKESMOD_DELETE_ME_SYMBOL);
  context.require(getPlugin != nullptr && deleteMe != nullptr,
                  "getPlugin or deleteMe is not exported");
  context.require(reinterpret_cast<void *>(create) == getPlugin,
                  "createFunction is not the exported getPlugin");
  context.require(reinterpret_cast<void *>(destroy) == deleteMe,
                  "destroyFunction is not the exported deleteMe");

  context.at(2, "a copy of the module built for interface version 94");
  // The process id keeps two runs with the same seed, which draw the same random number, out of
  // each other's directory.
  const auto directory = std::filesystem::temp_directory_path() /
                         ("hostsim-validate-" + std::to_string(context.options.seed) + "-" +
                          std::to_string(context.random.next() % 1000000) + "-" +
                          std::to_string(hostsim::platform::processId()));
  std::filesystem::create_directories(directory);
  // Declared before the host and the session, so it is destroyed after them and the directory goes
  // last, also when an exception ends the check. The error_code overload reports a failed removal
  // without throwing, which a destructor must not do.
  struct Cleanup {
    std::filesystem::path path;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } cleanup{directory};
  const auto wrong = copyWithVersion(context, module, record, 94, directory);
  Host host;
  // Taken before the load, since the host may hold wrappers of its own; the refused load must
  // leave exactly this count.
  const LiveWrappers before = host.liveWrappers();
  PluginSession session(host, wrong);
  // Stays empty if load returns normally, which is how an accepted module is told from a refused
  // one. Exceptions other than ModuleError pass through.
  std::string refusal;
  try {
    session.load();
  } catch (const ModuleError &error) {
    refusal = error.what();
  }
  context.require(!refusal.empty(), "the host loaded a module whose apiVersion is 94");
  context.require(refusal.find("94") != std::string::npos,
                  [&] { return "the refusal does not name the version 94: " + refusal; });
  context.require(!session.loaded() && host.consoleLog().empty() &&
                      host.registrations() == Registrations{} && host.liveWrappers() == before,
                  "the refused module ran: it logged, registered or holds host wrappers");
}

// Calls the two exported functions directly, without a session. The steps build on each other:
// each starts from the holder as the one before left it, so they cannot be reordered. A console
// handle put into the object serves as the probe, because the host's use count shows when the
// object has let go of it.
void checkInstanceRules(CheckContext &context) {
  // Declared first so that it outlives the objects and the held copy below, whose destructors are
  // code in this module.
  DynamicLibrary library(context.options.module);
  const auto getPlugin =
      reinterpret_cast<CreateFunction>(library.symbol(BAKKESMOD_GET_PLUGIN_SYMBOL));
  const auto deleteMe =
      reinterpret_cast<DestroyFunction>(library.symbol(BAKKESMOD_DELETE_ME_SYMBOL));
  context.require(getPlugin != nullptr && deleteMe != nullptr,
                  "getPlugin or deleteMe is not exported");
  Host host;
  // Later counts are compared with this one, so the host's own uses cancel out.
  const long hostUses = host.consoleHandle().use_count();

  context.at(1, "getPlugin twice");
  PluginHandle *first = getPlugin();
  context.require(first != nullptr && *first, "getPlugin gave no plug-in");
  BakkesModPlugin *object = first->get();
  PluginHandle *second = getPlugin();
  context.require(second == first, "the second getPlugin gave another holder address");
  context.require(second->get() == object, "the second getPlugin made another object");
  // getPlugin hands out the holder's address, not a copy of it, so two calls still leave one use.
  context.require(first->use_count() == 1, [&] {
    return "the holder's use count is " + std::to_string(first->use_count()) +
           " after two getPlugin calls, not 1";
  });

  context.at(2, "deleteMe twice");
  (*first)->consoleHandle = host.consoleHandle();
  context.require(host.consoleHandle().use_count() == hostUses + 1,
                  "filling consoleHandle did not add one use");
  deleteMe();
  // The holder itself is read after deleteMe: its address must stay valid, with only the object in
  // it gone.
  context.require(!*first, "the holder is not empty after deleteMe");
  context.require(host.consoleHandle().use_count() == hostUses,
                  "the object's console handle was not released by deleteMe");
  deleteMe();
  context.require(!*first && host.consoleHandle().use_count() == hostUses,
                  "a second deleteMe changed something");

  context.at(3, "getPlugin after deleteMe");
  PluginHandle *again = getPlugin();
  context.require(again == first, "getPlugin after deleteMe gave another holder address");
  // Freshness is judged by the empty handles and not by the object's address, since the allocator
  // may give a new object the old one's place. Step 2 filled consoleHandle, so a surviving object
  // would show it.
  context.require(*again && !(*again)->consoleHandle && !(*again)->gameHandle,
                  "the object after deleteMe is not fresh: its host handles are filled");

  context.at(4, "a held copy outlives deleteMe");
  (*again)->consoleHandle = host.consoleHandle();
  // The copy raises the object's use count to 2; deleteMe drops the holder's share and leaves 1.
  PluginHandle held = *again;
  BakkesModPlugin *heldObject = held.get();
  deleteMe();
  context.require(held.use_count() == 1 && held.get() == heldObject,
                  "the held copy changed with deleteMe");
  context.require(held->consoleHandle == host.consoleHandle(),
                  "the object behind the held copy lost its console handle at deleteMe");
  PluginHandle *another = getPlugin();
  // Here the addresses can be compared: the held object is still alive, so a separate one cannot
  // share its place.
  context.require(*another && another->get() != heldObject,
                  "getPlugin while a copy is held did not make a second, separate object");
  // Empties the holder of the second object, whose console handle was never filled. The one extra
  // use left is the held object's, and the reset gives it back.
  deleteMe();
  held.reset();
  context.require(host.consoleHandle().use_count() == hostUses,
                  "releasing the held copy did not release the object's console handle");
}

} // namespace

// The 2 and the 4 returned below equal the last step number each check passes to `at`; a step
// added to a check needs its number raised too.
void addModuleChecks(std::vector<Check> &checks) {
  checks.push_back({"export-record",
                    "the export record's layout, version and texts, its functions, and the refusal "
                    "of a copy patched to another version",
                    checkExportRecord, 10, [](const Options &) { return std::int64_t{2}; }});
  checks.push_back({"instance-rules",
                    "getPlugin and deleteMe: one object, released once, fresh after deleteMe, a "
                    "held copy lives on",
                    checkInstanceRules, 20, [](const Options &) { return std::int64_t{4}; }});
}

} // namespace hostsim::validate
