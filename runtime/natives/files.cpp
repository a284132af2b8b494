// The natives about files outside the file! actions: to-local-file (a path in the
// system's notation), size? and browse (the desktop's program for a URL or file).
#include <string>

#include "generated/refinements.h"
#include "platform/posix/files.h"
#include "platform/posix/open-with.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/file.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/natives/frame-args.h"
#include "runtime/natives/natives.h"
#include "runtime/text/string-utf8.h"

namespace zel::natives {

void to_local_file(const i32* refinements) {
    set_result(file::local_path(arg(0), used(refinements, to_local_file_ref::full)));
}

// The size in bytes, a float! when it exceeds an integer!; none for a folder, anything
// else that is not a regular file (a FIFO, a device) or a file that cannot be read. The file
// is never opened, so a FIFO without a writer does not hold the caller.
void size_q(const i32*) {
    const Cell target = arg(0);
    set_result(none_cell);
    if (file::dir_path(target)) return;
    const std::string path = file::os_path(target);
    const i64 size = platform::regular_file_size(path.c_str());
    if (size < 0) return;
    if (size <= 0x7FFFFFFF) set_result(integer::cell(static_cast<i32>(size)));
    else set_result(float_::cell(static_cast<double>(size)));
}

void browse(const i32*) {
    const Cell target = arg(0);
    const std::string local = file::os_path(target);
    switch (platform::open_with_desktop(local.c_str())) {
    case platform::OpenWith::started:
        set_result(unset_cell);
        return;
    case platform::OpenWith::no_opener: {
        const Cell message = unicode::string_of_utf8("browse (xdg-open is not installed)");
        raise(ErrorId::internal_not_here, &message);
    }
    case platform::OpenWith::failed:
        break;
    }
    raise(ErrorId::access_cannot_open, &target);
}

}  // namespace zel::natives
