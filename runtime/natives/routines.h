// The routine table: the code of the library's routine! values, and the constructor
// `make routine! [spec code]`, which exists only while the library loads.
#pragma once
#include "runtime/core/cell.h"

namespace zel::routines {

// Raises script/invalid-arg for a value that write-clipboard cannot hold (anything but a
// string!, a block! of files, an image! or none).
void check_clipboard_value(const Cell& data);

// Fills the routine table (once per process) and opens the constructor.
void open_constructor();
// Closes it: `make routine!` is refused from then on.
void close_constructor();
// Whether the tests' own routines may be made: ZEL_TEST_ROUTINES is 1 in the environment.
bool test_routines_on();

}  // namespace zel::routines
