/*
 * Gives handle! values their text, their order and the names of their kinds. form writes the
 * handle word in hex, mold wraps that text in a construction form when flags.all is set, and
 * compare orders by the same word; handle_actions collects the three.
 */
#include "runtime/datatypes/handle.h"

#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"

namespace zel::handle {
namespace {

// Indexed by Kind, so the names must keep the enum's order: kind_named casts a position back to a
// Kind.
constexpr const char* kind_names[] = {"null", "fd", "monitor", "window", "font", "rich-text"};

i32 form(const Cell* value, Output& out, const Cell*, i32 limit) {
    out.append_ascii(int_to_hex(value->w2, false));
    out.append_char('h');
    return limit - 9;
}

i32 mold(const Cell* value, Output& out, MoldFlags flags, const Cell* part, i32 limit, i32) {
    const u32 start = out.length();
    if (!flags.all) {
        out.append_ascii("handle!");
        return limit - 7;
    }
    out.append_ascii("#[handle! ");
    form(value, out, part, limit);
    const u32 kind = value->w1;
    // A null handle, or a kind past the table, gets no name after the hex.
    if (kind > 0 && kind < std::size(kind_names)) {
        out.append_char(' ');
        out.append_ascii(kind_names[kind]);
    }
    out.append_char(']');
    return limit - static_cast<i32>(out.length() - start);
}

// By handle value only: the same object seen as two kinds is still the same object.
i32 compare(const Cell* value1, const Cell* value2, i32) {
    if (!value2->is(Type::handle)) return 1;
    // Compared as signed: 0xFFFFFFFF counts as -1 and sorts below 0.
    const i32 a = static_cast<i32>(value1->w2), b = static_cast<i32>(value2->w2);
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

// Leaves `kind` untouched when no name matches.
bool kind_named(u32 symbol, Kind& kind) {
    const u32 wanted = symbol::canonical_id(symbol);
    for (u32 i = 0; i < std::size(kind_names); ++i) {
        if (symbol::canonical_id(symbol::intern(kind_names[i])) != wanted) continue;
        kind = static_cast<Kind>(i);
        return true;
    }
    return false;
}

void set_null_word() {
    Cell word = context::make_global_word(symbol::intern_cstring("null-handle"));
    context::set_word(word, cell(0, Kind::null));
}

}  // namespace zel::handle

namespace zel {

constinit const ActionRecord handle_actions = [] {
    ActionRecord r;
    r.on_form = handle::form;
    r.on_mold = handle::mold;
    r.on_compare = handle::compare;
    return r;
}();

}  // namespace zel
