// The edge between a plug-in and the host that loads it.
//
// Every wrapper in this folder is a small value that refers to an object the host owns. The
// plug-in never sees that object: copying, assigning and destroying a wrapper, and every
// operation on it, are host operations implemented in the host library (`pluginsdk`) and
// reached through the symbols this header marks. A plug-in cannot make a wrapper itself; it gets
// each one from the host.
//
// Each operation carries a tag saying when a plug-in may call it:
//   [any time]                  also after the host is gone: copying, assigning and destroying
//                               a wrapper only moves a reference, so a wrapper kept past the
//                               host's end (a module-wide console handle) stays safe to drop;
//   [any host callback]         inside `onLoad`, `onUnload` or a callable the host runs, while
//                               the host that handed the wrapper out is alive;
//   [before onUnload returns]   a registration: the host drops every one after `onUnload`;
//   [inside a drawable only]    during the drawable call the canvas was handed to;
//   [the call that got it]      a game object, valid only in the call that obtained it.
// A host is free to check these; the simulated host checks every one, counts each breach with
// the operation and the call it came from, and lets none do harm:
//   [any host callback]         called from the plug-in's destructor or a static destructor as
//                               the module unloads: refused (reaches nothing, returns empty or
//                               zero); after the host is gone: reaches nothing;
//   [before onUnload returns]   a registration from there is refused too: a timeout set from a
//                               destructor never runs, in this load or the next;
//   [inside a drawable only]    a canvas past its frame draws nothing;
//   [the call that got it]      a game object kept past its call is no object any more: false,
//                               zero velocity, no ball, whatever the game has now.
// A console name registered twice, and a timeout that sets itself again with no delay from its
// own run, are breaches as well (see cvarmanagerwrapper.h and GameWrapper.h).
//
// What a host backend defines, and nothing else: `hostimpl::HostCore` and
// `hostimpl::WrapperFactory` (its own types, never seen by a plug-in), the members of
// `hostimpl::WrapperHandle` declared in WrapperHandle.h, and every operation marked
// PLUGINSDK_API in this folder. Build the backend with PLUGINSDK_BUILDING defined.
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
