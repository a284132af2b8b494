// Files and folders by UTF-8 path: opening in the modes read and write use, 64-bit sizes
// and positions, whole reads and writes that continue after partial transfers and
// signals, folder listing, removal, renaming and modification times. Failures are
// answered plainly (-1, false) with errno telling why; the caller raises.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zel::platform {

namespace open_mode {
constexpr unsigned read = 1;    // an existing file, for reading
constexpr unsigned write = 2;   // created when missing; truncated unless append or seek
constexpr unsigned append = 4;  // writes go to the end; the file is kept
constexpr unsigned seek = 8;    // the file is kept, to be written at a position
}  // namespace open_mode

// A descriptor, or -1. Opening a folder for writing fails with EISDIR; opening one for
// reading succeeds, so readers check with is_directory_fd.
int open_file(const char* path, unsigned mode);
bool close_file(int fd);
bool is_directory_fd(int fd);

// The size of an open regular file; -1 when it has none to tell (pipes, devices).
std::int64_t file_size(int fd);
bool seek_file(int fd, std::int64_t offset);
// The size of the regular file at `path` if it may be read; -1 for anything else (a folder,
// a pipe, a device, a file that cannot be read). The file is not opened: opening a FIFO
// waits for a writer.
std::int64_t regular_file_size(const char* path);

// Reads up to `count` bytes, continuing until they came or the file ended: the bytes
// read, or -1.
std::int64_t read_bytes(int fd, void* buffer, std::size_t count);
// Where bytes read to an end go: `room` answers a place for the next ones, at least one
// byte and at most `wanted`, growing the store when it is full (it may raise, and the
// reading then ends with it); each room is followed by `took`, told how many of them came
// (0 at the end or on a failure).
class ByteSink {
public:
    virtual std::span<char> room(std::size_t wanted) = 0;
    virtual void took(std::size_t count) = 0;

protected:
    ~ByteSink() = default;
};

// A sink that appends to a string, a chunk of room at a time.
class StringSink final : public ByteSink {
public:
    explicit StringSink(std::string& text) : text_(text) {}
    std::span<char> room(std::size_t wanted) override;
    void took(std::size_t count) override { text_.resize(used_ + count); }

private:
    std::string& text_;
    std::size_t used_ = 0;
};
// Reads from the position until the file ends or `limit` bytes have come, into the sink:
// false when a read failed. A file without end (a device such
// as /dev/zero) is read no further than the limit; a caller that must know whether more was
// left asks for one byte more than it would take.
bool read_to_end(int fd, ByteSink& sink, std::size_t limit);
// Reads and drops up to `count` bytes, the way to a position in a file that tells no size:
// the bytes dropped (fewer when the file ended first), or -1.
std::int64_t skip_bytes(int fd, std::uint64_t count);

// True when the path names a folder (following links).
bool is_directory(const char* path);
// True when `path` names an existing file or folder.
bool path_exists(const char* path);
// True when one new folder was made at `path`.
bool make_dir(const char* path);

struct DirEntry {
    std::string name;
    bool directory = false;
};
// The folder's entries but "." and "..", in the system's order; false when the folder
// cannot be read.
bool list_directory(const char* path, std::vector<DirEntry>& entries);

// Removes a file, or an empty folder with `directory`.
bool remove_path(const char* path, bool directory);
// Renames or moves a file or folder; an existing `to` is never replaced (false, EEXIST).
bool rename_path(const char* from, const char* to);
// Gives the file at `path` the bytes as its whole content in one step: they are written to a
// new file beside it, flushed to the disk, and that file is renamed over it, so that the
// path names either the old content or the new one at every moment, a crash included. The
// file keeps its permissions (a new one gets those of a file made by open_file). False
// when any step failed; the file is then as it was and nothing is left beside it.
bool replace_file(const char* path, const void* data, std::size_t size);

struct FileTime {
    std::int64_t seconds = 0;  // since 1-Jan-1970 UTC
    long nanoseconds = 0;
};
// The last modification time of the path; false when it cannot be read.
bool modified_time(const char* path, FileTime& time);

}  // namespace zel::platform
