// The boundary of a small module that holds one plug-in object and does nothing else there: the
// export record, `getPlugin` making the object through a handle made for the concrete class, and
// `deleteMe` emptying that handle before it releases it. The validator's baseline and the modules
// that tests load for one behaviour each share it, so that they differ only in their plug-in
// class. A plug-in's author reads the same code written out in a ModuleEntry.cpp of its own
// (the example plug-in under examples/plugins).
#pragma once

#include <memory>
#include <utility>

#include "bakkesmod/plugin/bakkesmodplugin.h"

// [once per module, at global scope, after `PluginClass` is complete] Defines `exports`,
// `getPlugin` and `deleteMe`. The record names the source this stands in as the module's main
// source; `className` is what picks the validator's profile for the module.
#define HOSTSIM_PLUGIN_MODULE(PluginClass, className, displayName, version)                        \
  namespace {                                                                                      \
  BakkesMod::Plugin::PluginHandle pluginInstance;                                                  \
  }                                                                                                \
  extern "C" {                                                                                     \
  BAKKESMOD_PLUGIN_API BakkesMod::Plugin::PluginHandle *getPlugin() {                              \
    if (!pluginInstance) {                                                                         \
      pluginInstance = std::make_shared<PluginClass>();                                            \
    }                                                                                              \
    return &pluginInstance;                                                                        \
  }                                                                                                \
  BAKKESMOD_PLUGIN_API void deleteMe() {                                                           \
    BakkesMod::Plugin::PluginHandle taken = std::move(pluginInstance);                             \
    taken.reset();                                                                                 \
  }                                                                                                \
  BAKKESMOD_PLUGIN_API extern const BakkesMod::Plugin::PluginExportRecord exports;                 \
  constinit const BakkesMod::Plugin::PluginExportRecord exports = {                                \
      .apiVersion = BAKKESMOD_PLUGIN_API_VERSION,                                                  \
      .reserved0 = 0,                                                                              \
      .sourceFileName = __FILE__,                                                                  \
      .pluginClassName = (className),                                                              \
      .pluginDisplayName = (displayName),                                                          \
      .versionString = (version),                                                                  \
      .pluginKind = 1,                                                                             \
      .reserved1 = 0,                                                                              \
      .createFunction = &getPlugin,                                                                \
      .destroyFunction = &deleteMe,                                                                \
  };                                                                                               \
  }
