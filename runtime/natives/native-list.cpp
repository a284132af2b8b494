/*
 * Turns the native list in natives.def into the run-time table of entry points, and checks the
 * library's global words against the same list. The list is included several times, each time with
 * ZEL_NATIVE defined to take out what that step needs. Its indexes count from 1, while table
 * positions and the numbers held in cells count from 0.
 */
#include <algorithm>
#include <array>
#include <cstdio>

#include "runtime/core/action-slots.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/native.h"
#include "runtime/eval/spec-cache.h"
#include "runtime/memory/fatal.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/natives/natives.h"

namespace zel::natives {
namespace {

constexpr u32 indexes[] = {
#define ZEL_NATIVE(index, name, text, exits) index,
#include "runtime/natives/natives.def"
#undef ZEL_NATIVE
};
// The highest index, not the number of entries, sizes the table, so the list may be unordered or
// have gaps.
constexpr u32 highest_index = *std::max_element(std::begin(indexes), std::end(indexes));
static_assert(highest_index <= native::table_capacity);

namespace numbered {
#define ZEL_NATIVE(index, name, text, exits) constexpr u32 name = index;
#include "runtime/natives/natives.def"
#undef ZEL_NATIVE
}  // namespace numbered
// The constants in native:: count from 0, hence the + 1; renumbering one side alone stops the
// build here.
static_assert(numbered::if_ == native::branching::if_ + 1 && numbered::unless == native::branching::unless + 1 &&
              numbered::either == native::branching::either + 1);
static_assert(numbered::return_ == native::return_index + 1 && numbered::exit == native::exit_index + 1 &&
              numbered::break_ == native::break_index + 1 && numbered::continue_ == native::continue_index + 1);
static_assert(numbered::any == native::choosing::any + 1 && numbered::all == native::choosing::all + 1);

[[noreturn]] void misdefined(const char* name, const char* what, u32 number) {
    std::fprintf(stderr, "*** Start-up Error: the library does not define %s as the %s %u\n", name, what, number);
    std::fflush(stderr);
    fatal::exit_with_error(fatal::assertion_failed);
}

const Cell* global_value(const char* name) { return context::global_value_cell(symbol::intern_cstring(name)); }

// A word without a global cell counts as undefined, just like one whose cell holds unset.
bool undefined(const char* name) {
    const Cell* value = global_value(name);
    return !value || value->is(Type::unset);
}

}  // namespace

void init_table() {
    // The list's exits column is expanded inside this function, so these two names must be in
    // scope before the include.
    constexpr bool transparent = true;
    constexpr bool opaque = false;
    // Value-initialised, so an index the list skips keeps a null entry and false.
    std::array<native::Entry, highest_index> entries{};
    std::array<bool, highest_index> passes_exits{};
#define ZEL_NATIVE(index, name, text, exits) \
    entries[index - 1] = name;                \
    passes_exits[index - 1] = exits;
#include "runtime/natives/natives.def"
#undef ZEL_NATIVE
    native::append_entries(entries.data(), passes_exits.data(), highest_index);
    spec_cache::forget_first_makes();
    hooks::entry_serves = spec_cache::serves_entry;
}

// The cell's w1 counts from 0: the native listed as 1 must hold 0 there.
bool defines(Type type, const char* name, u32 index) {
    const Cell* value = global_value(name);
    return value && value->is(type) && value->w1 + 1 == index;
}

// Needs the library's words already set; the first mismatch ends the process.
void check_library_definitions() {
#define ZEL_NATIVE(index, name, text, exits) \
    if (!defines(Type::native, text, index)) misdefined(text, "native! of index", index);
#include "runtime/natives/natives.def"
#undef ZEL_NATIVE
    // The slots the library gives no action (paths, comparison) leave their word unset.
#define ZEL_ACTION(slot, name, text) \
    if (*text && !undefined(text) && !defines(Type::action, text, slot)) misdefined(text, "action! of slot", slot);
#include "runtime/core/action-slots.def"
#undef ZEL_ACTION
}

}  // namespace zel::natives
