// The library's trace collector (`system/tools/tracers/data/collector`) done natively while
// it is the trace callback: it runs once per interpreter event, and its body, with the
// molding of every fetched and pushed value and the inspector it calls, made a traced loop
// thousands of times slower than a plain one.
// Its state stays in the collector object's fields and blocks (the saved levels, the pool
// of free blocks, the inspector's last path), written as its body writes them, so that the
// body, the inspector and any script read and change it as before, at any moment. An event
// that finds a part of the machinery its handling uses replaced or reshaped (a field holding
// another kind of value, a helper function put in place of the library's, `debug?` on) runs
// the body, and one whose report ran code that changed them runs the body's own steps
// after its report; the library's inspector prints natively the lines it prints without a
// header, and runs its body for the others.
#pragma once
#include "runtime/core/cell.h"

namespace zel::trace_collector {

// Makes the root cells that keep the adopted objects and functions, and registers the
// collector with the tracer (trace::add_handler).
void init();
// Takes the library's collector, its objects and helpers once the library is loaded.
void adopt();

}  // namespace zel::trace_collector
