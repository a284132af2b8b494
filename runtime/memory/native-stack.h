// The native stack's floor: recursion (the interpreter's calls, walks over nested values)
// stops once it reaches it, so that the room below is left for raising the error that says
// so and for unwinding.
#pragma once
#include <cstdint>

namespace zel::native_stack {

// 0 until `init`: nothing is refused.
extern std::uintptr_t floor;
// The floor, or above every frame while the console's interrupt waits to be taken: the
// evaluator tests it at every call, which costs no more than testing the floor, and
// looks for the interrupt once it is reached.
extern volatile std::uintptr_t checked_floor;

// Sets the floor above the low end of the main thread's stack.
void init();

// Whether the calling frame lies below the floor.
inline bool low() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor; }
// Whether it lies below the checked floor: below the floor, or an interrupt waits.
inline bool reached() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < checked_floor; }

// From the signal handler: every frame reaches the checked floor. And back.
void raise_checked_floor() noexcept;
void lower_checked_floor() noexcept;

}  // namespace zel::native_stack
