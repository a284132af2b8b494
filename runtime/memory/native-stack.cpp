#include "runtime/memory/native-stack.h"

#include "platform/posix/stack.h"

namespace zel::native_stack {
namespace {

// Raising an error forms it and runs the catchers on the way out, deeper with sanitizers'
// bigger frames.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uintptr_t reserve = 2u << 20;
#else
constexpr std::uintptr_t reserve = 512u << 10;
#endif

}  // namespace

std::uintptr_t floor = 0;
volatile std::uintptr_t checked_floor = 0;

void init() {
    const platform::StackBounds bounds = platform::main_stack();
    floor = bounds.low ? bounds.low + reserve : 0;
    checked_floor = floor;
}

void raise_checked_floor() noexcept { checked_floor = UINTPTR_MAX; }
void lower_checked_floor() noexcept { checked_floor = floor; }

}  // namespace zel::native_stack
