// Pausing the process.
#pragma once

namespace zel::platform {

// Sleeps the given seconds, at least one millisecond, resuming after signals until the
// time has passed, unless the console's interrupt asked to halt.
void sleep_seconds(double seconds);

}  // namespace zel::platform
