#pragma once
// The order in which the interface's libraries are loaded.
//
// The dynamic loader resolves each symbol a library binds by walking the
// libraries in its lookup scope from the front, and WebKit's dependency tree
// holds some 170 of them. A library loaded deep in that tree whose own
// relocations bind many symbols to itself pays a long walk for each: one of
// the speech synthesizer's voices binds about 31,000, a fifth of the time
// WebKit takes to load. Loaded first, on its own, its scope is its few
// dependencies. WebKit's own processes (network, web) load the same tree
// when they start: for them the library goes into LD_PRELOAD, which puts it
// at the front of their global scope.

#include <initializer_list>
#include <string>
#include <vector>

namespace veilora::shell::gtk {

// The libraries of WebKitGTK 4.1's tree worth loading first, by soname.
extern const std::initializer_list<const char*> SELF_BINDING_LIBRARIES;

// Loads each library that is there, each in a scope of its own, and appends
// the full paths of those loaded to LD_PRELOAD (after what it holds already)
// for the processes started from now on. A library missing on this system is
// skipped. Returns the paths loaded. Call it while this is the process's only
// thread.
std::vector<std::string> load_first(std::initializer_list<const char*> sonames);

}  // namespace veilora::shell::gtk
