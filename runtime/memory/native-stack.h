// The native stack's floor: recursion (the interpreter's calls, walks over nested values)
// stops once it reaches it, so that the room below is left for raising the error that says
// so and for unwinding.
#pragma once
#include <cstdint>

namespace zel::native_stack {

// 0 until `init`: nothing is refused.
extern std::uintptr_t floor;

// Sets the floor above the low end of the main thread's stack.
void init();

// Whether the calling frame lies below the floor.
inline bool low() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor; }

}  // namespace zel::native_stack
