// Entries of a library opened at run time (dlopen) rather than linked, so that a program
// pays for loading it only when it is first used.
#pragma once
#include <dlfcn.h>

#include <string>

namespace zel::platform {

// True with `entry` pointing at the library's symbol `name`.
template <class Entry>
bool find_entry(void* library, const char* name, Entry& entry) {
    entry = reinterpret_cast<Entry>(dlsym(library, name));
    return entry != nullptr;
}

// The folder of the running program (/proc/self/exe's), ending in '/'; empty when the
// system does not tell it.
std::string program_folder();

// Opens the library at `path`, resolving all its symbols at once (so that a missing one
// fails here, not at a later call); null with the loader's reason in `reason`.
void* open_library(const std::string& path, std::string& reason);

}  // namespace zel::platform
