// The system calls that reach a video device, through a table that tests replace with a
// scripted driver.
#pragma once
#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace zel::camera {

struct SystemCalls {
  int (*open)(const char* path, int flags);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
  int (*munmap)(void* address, size_t length);
  int (*poll)(pollfd* fds, nfds_t count, int timeout);
  int (*close)(int fd);
};

// The table in use: the system's own until a test replaces its entries.
SystemCalls& system_calls();
// The system's own calls.
SystemCalls real_system_calls();

}  // namespace zel::camera
