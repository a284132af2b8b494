// File lists as the language takes them: the system's paths (a clipboard's file list, the
// files a requester chose) made file! values by the library's own to-zel-file.
#pragma once
#include <string>
#include <vector>

#include "runtime/core/cell.h"

namespace zel::gui {

// The system's paths as file! values, each through the library's to-zel-file, in a new block.
Cell zel_files(const std::vector<std::u16string>& paths);

}  // namespace zel::gui
