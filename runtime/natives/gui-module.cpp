/*
 * Starts the GUI module at most once and turns a failure into text or a raised error. The first
 * attempt, through the shared library or a linked entry, sets the flag and the failure text that
 * later calls reuse. An empty text means success, which still does not prove that a display
 * opened; the wait hook tells that.
 */
#include "runtime/natives/gui-module.h"

#include <cstdlib>

#include "platform/posix/shared-library.h"
#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/text/string-utf8.h"

namespace zel::gui_module {
namespace {

// The module's entry: chooses and opens the display, installs the hooks; null when it
// started, else why not.
using Start = const char* (*)();
constexpr char start_symbol[] = "zel_gui_start";

bool tried = false;
std::string failure;

bool set(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as not set.
    return value && *value;
}

std::string open_and_start() {
    const std::string path = platform::program_folder() + file_name;
    std::string reason;
    void* library = platform::open_library(path, reason);
    // The loader's text usually starts with the file's path already.
    if (!library) return reason.find(path) == std::string::npos ? path + ": " + reason : reason;
    Start start = nullptr;
    if (!platform::find_entry(library, start_symbol, start)) return path + ": no entry " + start_symbol;
    if (const char* refused = start()) return refused;
    return {};
}

}  // namespace

bool display_asked() { return set("ZEL_DISPLAY"); }

bool display_named() { return display_asked() || set("DISPLAY"); }

// The module installs the display's wait only when a display opened.
bool display_open() { return hooks::display_wait != nullptr; }

bool attempted() { return tried; }

std::string load_at_start_up() {
    if (!tried) {
        // Set before the attempt, so a failed start is remembered and not tried again.
        tried = true;
        failure = open_and_start();
    }
    return failure;
}

void start_linked(Start start) {
    if (tried) return;
    tried = true;
    const char* refused = start();
    failure = refused ? refused : "";
}

std::string display_refusal() {
    // Tested before loading, so that without a named display the module is not opened.
    if (!display_named()) return "no display (DISPLAY and ZEL_DISPLAY are not set)";
    const std::string refused = load_at_start_up();
    if (!refused.empty()) return refused;
    if (display_open()) return {};
    const char* named = std::getenv("DISPLAY");
    // With only ZEL_DISPLAY set, `named` can be null, which must not reach the string; the quotes
    // then stay empty.
    return std::string("the X server that DISPLAY names does not answer: \"") + (named ? named : "") + "\"";
}

void require_display() {
    const std::string refusal = display_refusal();
    if (refusal.empty()) return;
    const Cell reason = unicode::string_of_system_bytes(refusal);
    raise(ErrorId::access_cannot_open, &reason);
}

// Unlike require_display, this passes when the module started without a display.
void load() {
    if (load_at_start_up().empty()) return;
    const Cell reason = unicode::string_of_system_bytes(failure);
    raise(ErrorId::access_cannot_open, &reason);
}

}  // namespace zel::gui_module
