// The console interrupt (Ctrl+C). Scripts end at it; the console asks for it to halt the
// evaluation instead: the signal handler then only records the request, which the
// evaluator takes at its next check, and waits end early.
#pragma once
#include <csignal>

namespace zel::platform {

// Set by the console while it reads and evaluates: an interrupt halts the evaluation.
extern volatile std::sig_atomic_t interrupt_halts;
// An interrupt not yet taken by the evaluator.
extern volatile std::sig_atomic_t halt_requested;

// Interrupts as Ctrl+C does at a terminal that is not raw: by the signal, so that its
// handler decides (a script ends, the console records a halt request).
void interrupt();

}  // namespace zel::platform
