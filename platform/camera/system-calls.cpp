/*
 * Fills the table of system calls, built on first use and shared by reference, so a replaced entry
 * serves later calls.
 */
#include "platform/camera/system-calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zel::camera {
namespace {

// Fixed-argument wrappers, since the C library's open and ioctl are variadic and don't fit the
// table's pointer types.
int open_path(const char* path, int flags) { return ::open(path, flags | O_CLOEXEC); }
int control(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }

}  // namespace

SystemCalls real_system_calls() { return SystemCalls{open_path, control, ::mmap, ::munmap, ::poll, ::close}; }

SystemCalls& system_calls() {
  static SystemCalls table = real_system_calls();
  return table;
}

}  // namespace zel::camera
