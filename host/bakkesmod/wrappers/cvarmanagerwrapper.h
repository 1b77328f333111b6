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
  // returns; a variable that is already registered keeps its current value. A refused
  // registration gives a wrapper whose `IsNull` is true.
  PLUGINSDK_API CVarWrapper registerCvar(std::string name, std::string defaultValue,
                                         std::string description, bool searchable, bool hasMin,
                                         float min, bool hasMax, float max, bool saveToConfig);
  // [before onUnload returns] Registers a console command; `handler` runs each time a line
  // naming it is entered, until the host unloads the plug-in.
  PLUGINSDK_API void registerNotifier(std::string name, NotifierHandler handler,
                                      std::string description, std::uint8_t permissions);
  // [any host callback] Runs a line at the console as if typed; "writeconfig" stores every
  // saved variable.
  PLUGINSDK_API void executeCommand(std::string command, bool log);
  // [any host callback] Appends one line to the console log.
  PLUGINSDK_API void log(std::string text);

private:
  friend struct hostimpl::WrapperFactory;
  explicit CVarManagerWrapper(hostimpl::WrapperHandle handle) noexcept
      : handle_(std::move(handle)) {}

  hostimpl::WrapperHandle handle_;
};
