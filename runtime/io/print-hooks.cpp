/*
 * Keeps two ordered lists of hooks, one for printed text and one for low-level output, and runs
 * each over a snapshot of itself. Low-level output goes to standard output when its list is empty;
 * printed text has no such fallback, so print_to_stdout must be added as a hook for it to appear
 * there. init_print_hooks empties both lists, so hooks are added after it.
 */
#include "runtime/io/print-hooks.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/write-all.h"
#include "runtime/memory/heap.h"
#include "runtime/text/string-utf8.h"

namespace zel::stdio {
namespace {

constexpr std::size_t growth = 5;

template <class Hook>
struct HookList {
    Hook* entries = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;

    // A repeated call releases the old array and forgets its hooks.
    void init() {
        heap::free(entries);
        entries = static_cast<Hook*>(heap::alloc(sizeof(Hook) * growth));
        count = 0;
        capacity = growth;
    }

    void add(Hook hook) {
        // Room grows by five: the sixth hook moves the list to an array of ten.
        if (count == capacity) {
            auto* larger = static_cast<Hook*>(heap::alloc(sizeof(Hook) * (capacity + growth)));
            // An empty list may still have null entries, which memcpy must not be given.
            if (count) std::memcpy(larger, entries, sizeof(Hook) * count);
            heap::free(entries);
            entries = larger;
            capacity += growth;
        }
        entries[count++] = hook;
    }

    void remove(Hook hook) {
        for (std::size_t i = 0; i < count; ++i) {
            if (entries[i] != hook) continue;
            // Closing the gap keeps the order of the rest. Only the first match goes, so a hook
            // added twice stays once.
            std::memmove(entries + i, entries + i + 1, sizeof(Hook) * (count - i - 1));
            --count;
            return;
        }
    }

    // A hook may change the list while it runs; the calls follow the list as it was.
    template <class... Args>
    void run(const Args&... args) const {
        if (count == 0) return;
        // The destructor releases the copy even when a hook leaves by throwing.
        struct Snapshot {
            std::size_t n;
            Hook* hooks;
            ~Snapshot() { heap::free(hooks); }
        } snapshot{count, static_cast<Hook*>(heap::alloc(sizeof(Hook) * count))};
        std::memcpy(snapshot.hooks, entries, sizeof(Hook) * snapshot.n);
        for (std::size_t i = 0; i < snapshot.n; ++i) snapshot.hooks[i](args...);
    }
};

HookList<PrintHook> print_hooks;
HookList<OutputHook> output_hooks;
bool line_ended = true;

}  // namespace

void init_print_hooks() {
    print_hooks.init();
    output_hooks.init();
    line_ended = true;
}

void add_print_hook(PrintHook print) { print_hooks.add(print); }

void remove_print_hook(PrintHook print) { print_hooks.remove(print); }

// Text read from the system prints as the bytes it was read from.
void print_to_stdout(const Cell& text, bool new_line) {
    const std::string bytes = unicode::system_bytes_of(text);
    platform::write_all(STDOUT_FILENO, bytes.data(), bytes.size());
    if (new_line) platform::write_all(STDOUT_FILENO, "\n", 1);
}

void run_print_hooks(const Cell& text, bool new_line) {
    // Set before the hooks run, so a hook that asks last_line_ended gets the flag of this text.
    line_ended = new_line;
    print_hooks.run(text, new_line);
}

bool last_line_ended() { return line_ended; }

void add_output_hook(OutputHook output) { output_hooks.add(output); }

void write_output(const u8* bytes, i32 length, bool new_line) {
    // Hooks get the length as given, so a negative one reaches them unresolved.
    if (output_hooks.count) return output_hooks.run(bytes, length, new_line);
    const std::size_t size = length < 0 ? std::strlen(reinterpret_cast<const char*>(bytes)) : static_cast<std::size_t>(length);
    // What C's stdio holds goes first, so that the lines keep their order.
    std::fflush(nullptr);
    platform::write_all(STDOUT_FILENO, bytes, size);
    if (new_line) platform::write_all(STDOUT_FILENO, "\n", 1);
}

}  // namespace zel::stdio
