// The phases of a collection, run in this order by gc.cpp: reading the buffers kept by
// the last collection into the cache, marking from the roots (the
// pending cells are walked by drain), the conservative scan of native memory, the
// resolution of the pointers it found to buffers (which pins them), and compaction, which
// slides the unpinned live buffers down; the sweep of the node frames then marks the nodes
// marking did not reach as dead, to be freed when their slots are needed.
#pragma once
#include <cstddef>

#include "runtime/memory/buffer.h"

namespace zel::gc {

// Lists the series frames for marking, which finds the frame of each buffer it reaches.
void list_frames();
// Reads into the cache the buffers the last collection kept, where most of what marking
// reaches lies, up to what the caches hold.
void warm_kept_buffers();
// Marks the cells of every buffer of cells marked since the last drain.
void drain();
// The working tables are emptied at the end of each collection and keep their room for the
// next one, which then takes no memory unless it needs more.
void clear_mark_tables();

// Bounds of the series frames and big buffers, taken before the scan.
void prepare_scan();
// Scans the native stack from `from` to its base. `from` lies in the collector's entry
// frame, below the callee-saved registers spilled there: the collector's own frames
// further down hold nothing of the program's, only stale words.
void scan_native_stack(const void* from);
void scan_native(const void* begin, std::size_t bytes);
// Marks and pins the buffers the scanned words point into.
void resolve_pointers();
// The pinned buffers, ascending.
const Buffer* const* pins_begin();
const Buffer* const* pins_end();
void clear_scan_tables();

void compact();

}  // namespace zel::gc
