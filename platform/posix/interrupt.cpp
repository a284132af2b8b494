/*
 * Holds the two flags, both initially clear, and raises SIGINT on the calling thread.
 */
#include "platform/posix/interrupt.h"

#include <csignal>

namespace zel::platform {

volatile std::sig_atomic_t interrupt_halts = 0;
volatile std::sig_atomic_t halt_requested = 0;

void interrupt() { std::raise(SIGINT); }

}  // namespace zel::platform
