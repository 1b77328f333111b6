// The edge between a plug-in and the host that loads it.
//
// Every wrapper in this folder is a small value that refers to an object the host owns. The
// plug-in never sees that object: copying, assigning and destroying a wrapper, and every
// operation on it, are host operations implemented in the host library (`pluginsdk`) and
// reached through the symbols this header marks.
#pragma once

#if defined(_WIN32)
#if defined(PLUGINSDK_BUILDING)
#define PLUGINSDK_API __declspec(dllexport)
#else
#define PLUGINSDK_API __declspec(dllimport)
#endif
#else
#define PLUGINSDK_API __attribute__((visibility("default")))
#endif

namespace hostimpl {
// The host's own state behind the wrappers. Each host backend defines it; a plug-in only passes
// pointers to it around inside wrappers.
struct HostCore;
// A drawing target that lives for one frame.
struct CanvasTarget;
} // namespace hostimpl
