/*
 * Locates the running program's folder and loads libraries, reporting failure by empty string or
 * null.
 */
#include "platform/posix/shared-library.h"

#include <unistd.h>

namespace zel::platform {

std::string program_folder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink truncates silently, so a result that fills the buffer counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    // For /usr/bin/zel, rfind gives 8, so nine characters stay: /usr/bin/.
    return path.substr(0, path.rfind('/') + 1);
}

void* open_library(const std::string& path, std::string& reason) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* text = dlerror();
        reason = text ? text : "unknown reason";
    }
    return library;
}

}  // namespace zel::platform
