/*
 * Wraps the POSIX file calls so that callers get a whole result or a plain failure. Opening and
 * the reading loops start again after a signal; read_to_end fills a ByteSink by pairing each room
 * with one took, and skip_bytes is built on read_bytes. replace_file writes a temporary file
 * through write_all, renames it over the target and has flush_folder_of make the rename last.
 */
#include "platform/posix/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/write-all.h"

namespace zel::platform {

int open_file(const char* path, unsigned mode) {
    int flags = O_CLOEXEC;
    // Read wins over the other bits when they are combined; without it the file is opened for
    // writing only.
    if (mode & open_mode::read) {
        flags |= O_RDONLY;
    } else {
        flags |= O_WRONLY | O_CREAT;
        if (mode & open_mode::append) flags |= O_APPEND;
        if (!(mode & (open_mode::append | open_mode::seek))) flags |= O_TRUNC;
    }
    for (;;) {
        const int fd = ::open(path, flags, 0666);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

bool close_file(int fd) { return ::close(fd) == 0; }

bool is_directory_fd(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t file_size(int fd) {
    struct stat st;
    // Only a regular file's st_size counts its readable bytes, so other kinds answer -1.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t regular_file_size(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || ::access(path, R_OK) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool seek_file(int fd, std::int64_t offset) { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }

// A failure after some bytes came still answers -1, though the buffer and the file position have
// moved on.
std::int64_t read_bytes(int fd, void* buffer, std::size_t count) {
    auto* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, at + done, count - done);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::span<char> StringSink::room(std::size_t wanted) {
    // Remembers where the real text ends, so that took can cut off the part of the room left
    // unfilled.
    used_ = text_.size();
    text_.resize(used_ + std::min<std::size_t>(wanted, 65536));
    return {text_.data() + used_, text_.size() - used_};
}

bool read_to_end(int fd, ByteSink& sink, std::size_t limit) {
    for (std::size_t done = 0; done < limit;) {
        const std::span<char> room = sink.room(limit - done);
        const ssize_t n = ::read(fd, room.data(), room.size());
        // Told before the result is tested, so the sink drops its unused room at the end, on a
        // failure and on an interrupted read alike.
        sink.took(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t skip_bytes(int fd, std::uint64_t count) {
    char chunk[65536];
    std::uint64_t done = 0;
    while (done < count) {
        // Skipping 150000 bytes takes reads of 65536, 65536 and 18928.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, count - done));
        const std::int64_t n = read_bytes(fd, chunk, wanted);
        if (n < 0) return -1;
        done += static_cast<std::uint64_t>(n);
        // read_bytes comes back short only at the end of the file.
        if (static_cast<std::size_t>(n) < wanted) break;
    }
    return static_cast<std::int64_t>(done);
}

bool is_directory(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_exists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

bool make_dir(const char* path) { return ::mkdir(path, 0777) == 0; }

bool list_directory(const char* path, std::vector<DirEntry>& entries) {
    DIR* dir = ::opendir(path);
    if (!dir) return false;
    const int dir_fd = ::dirfd(dir);
    for (;;) {
        // readdir answers null both at the end and on a failure; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool folder = e->d_type == DT_DIR;
        // Some file systems leave the type unknown, and a link's type says nothing of its target,
        // so both need a stat.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            // A link to a folder lists as a folder, as it opens as one.
            struct stat st;
            folder = ::fstatat(dir_fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({name, folder});
    }
    // Taken before closedir, which may change errno.
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

bool remove_path(const char* path, bool directory) { return (directory ? ::rmdir(path) : ::unlink(path)) == 0; }

bool rename_path(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    // Just these two errors mean the flag or the call is unsupported; others, such as EEXIST, are
    // the real answer.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: test first (a file made in between
    // is the one case left to chance).
    struct stat st;
    // lstat, not stat: a link whose target is gone still occupies the name.
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from, to) == 0;
}

namespace {

// The permissions a file made by open_file gets: 0666 less the process's umask.
mode_t new_file_mode() {
    // The mask can be read only by setting one, so the old value is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The 0666 must match the one in open_file; with a mask of 022 this gives 0644.
    return 0666 & ~mask;
}

// Makes a rename inside the folder of `path` last: its entry is flushed too.
void flush_folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool replace_file(const char* path, const void* data, std::size_t size) {
    // Beside the target because rename cannot cross file systems.
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // mkostemp creates the file for its owner alone, so the mode has to be set explicitly.
    const mode_t mode = ::stat(path, &st) == 0 ? st.st_mode & 07777 : new_file_mode();
    // The content is flushed before the rename, or a crash could leave the name on a file whose
    // bytes never reached the disk.
    bool done = ::fchmod(fd, mode) == 0 && write_all(fd, data, size) && ::fsync(fd) == 0;
    // close stands first so that it runs even when an earlier step failed.
    done = ::close(fd) == 0 && done;
    if (done && ::rename(temporary.c_str(), path) == 0) {
        flush_folder_of(path);
        return true;
    }
    // Kept for the caller, since unlink may overwrite it.
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

bool modified_time(const char* path, FileTime& time) {
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    time.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    time.nanoseconds = st.st_mtim.tv_nsec;
    return true;
}

}  // namespace zel::platform
