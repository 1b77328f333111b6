// What the host library exports for its drivers (tests, the command-line host, the validator):
// the `hostsim::` API, marked class by class and function by function. Everything else in the
// library stays inside it, and a plug-in, which links the library for the host operations alone,
// never compiles against this folder.
#pragma once

#if defined(_WIN32)
#if defined(PLUGINSDK_BUILDING)
#define HOSTSIM_API __declspec(dllexport)
#else
#define HOSTSIM_API __declspec(dllimport)
#endif
#else
#define HOSTSIM_API __attribute__((visibility("default")))
#endif
