// The host's console: variables, commands and the console log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/HostApi.h"
#include "bakkesmod/wrappers/WrapperHandle.h"

// The host hands a plug-in one of these, inside a shared handle, before `onLoad`. Every
// operation runs on the host's thread, inside a call from the host; the host never runs two
// plug-in callables at once.
class CVarManagerWrapper {
public:
  // Runs with the words of a console line whose first word is the command's name.
  using NotifierHandler = std::function<void(std::vector<std::string>)>;

  // [any time]
  PLUGINSDK_API CVarManagerWrapper(const CVarManagerWrapper &other) noexcept;
  PLUGINSDK_API CVarManagerWrapper(CVarManagerWrapper &&other) noexcept;
  PLUGINSDK_API CVarManagerWrapper &operator=(const CVarManagerWrapper &other) noexcept;
  PLUGINSDK_API CVarManagerWrapper &operator=(CVarManagerWrapper &&other) noexcept;
  PLUGINSDK_API ~CVarManagerWrapper();

  // [before onUnload returns] Registers a console variable and returns a wrapper that refers to
  // it. A value the host saved in its configuration replaces `defaultValue` before the call
  // returns; a variable registered in an earlier load keeps its current value. A refused
  // registration gives a wrapper whose `IsNull` is true.
  // A name is registered once per load: registering a variable again while this plug-in holds
  // it is a breach the host counts, and gives a wrapper to the variable as it is (its default and
  // bounds unused); a name a command holds, or the host's own "writeconfig", is refused.
  // `hasMin`/`min` and `hasMax`/`max` bound the variable: every value it is given (at the
  // console, through `setValue`, restored from the configuration) must be a whole finite number
  // ("60", "-2.5", "1e3", an optional "+"); one past a bound becomes that bound ("60"), one in
  // range keeps its text, and a text that is no number is refused: the variable keeps its value,
  // the console says why, and a saved text gives way to `defaultValue`.
  // `searchable` false leaves the variable out of the console's search (hostsim's completion);
  // it is still set and shown by its full name.
  PLUGINSDK_API CVarWrapper registerCvar(std::string name, std::string defaultValue,
                                         std::string description, bool searchable, bool hasMin,
                                         float min, bool hasMax, float max, bool saveToConfig);
  // [before onUnload returns] Registers a console command; `handler` runs each time a line
  // naming it is entered, until the host unloads the plug-in. A name already taken (a command
  // or variable this plug-in registered, or the host's own "writeconfig") is a breach the host
  // counts, and the first registration stays. `permissions` (where the command may run: a
  // game's online and offline modes) is accepted and traced, and has no effect in the simulated
  // host, which has one mode only.
  PLUGINSDK_API void registerNotifier(std::string name, NotifierHandler handler,
                                      std::string description, std::uint8_t permissions);
  // [any host callback] Runs a line at the console as if typed; "writeconfig" stores every
  // saved variable. `log` asks a host to echo the line in its console window; the simulated
  // host shows it in the trace only (with the flag) and never in the console log, so accepting
  // it changes nothing a plug-in reads.
  PLUGINSDK_API void executeCommand(std::string command, bool log);
  // [any host callback] Appends one line to the console log.
  PLUGINSDK_API void log(std::string text);

private:
  friend struct hostimpl::WrapperFactory;
  explicit CVarManagerWrapper(hostimpl::WrapperHandle handle) noexcept
      : handle_(std::move(handle)) {}

  hostimpl::WrapperHandle handle_;
};
