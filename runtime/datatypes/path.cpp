// The path! family: path!, lit-path!, set-path! and get-path!, blocks whose elements are
// written joined by "/". They take block!'s actions but for their construction and their
// printed forms, which never break lines; they cannot be sorted, trimmed or shuffled.
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/memory/node.h"
#include "runtime/text/cycle.h"

namespace zel::path {
namespace {

// Counts from the head of the buffer, not from the path's own index in w1, so it bounds absolute
// indexes such as those of the loop in write_elements.
u32 cells_in(const Cell& b) { return node::buffer(b.w2)->cell_count(); }

// Narrower than to: only a block-like series or a number is accepted, and the error names the
// target, so a failed set-path! is reported as a set-path!.
Cell* make(Cell* prototype, const Cell* spec, Type target) {
    const Type t = spec->type();
    if (!series::any_block(t) && t != Type::integer && t != Type::float_ && t != Type::percent) {
        const Cell type = datatype::of(target);
        raise(ErrorId::script_bad_make_arg, &type, spec);
    }
    // A copy, so that giving a percent! the type float! leaves the caller's spec alone. The
    // payload needs no change: 300% already holds 3.0.
    Cell number = *spec;
    if (t == Type::percent) cell::set_type(&number, Type::float_);
    return block::make(prototype, &number, target);
}

Cell* to(Cell* prototype, const Cell* spec, Type target) {
    const Type t = spec->type();
    // These three are wrapped whole, as the single element of the new path, instead of going
    // through block::to.
    if (t == Type::object || t == Type::typeset || t == Type::map) {
        // Taken before make_at writes to prototype, so the value survives even if spec is that
        // same cell.
        const Cell value = *spec;
        block::make_at(prototype, 1);
        block::append_value(*prototype, value);
        // The block layout is shared by the whole family, so changing the header is enough to turn
        // the block into the target type.
        prototype->header = header_of(target);
        return prototype;
    }
    return block::to(prototype, spec, target);
}

// Writes the elements joined by "/", molded or formed.
i32 write_elements(const Cell& path, Output& out, bool mold, MoldFlags flags, const Cell* part, i32 limit) {
    // A path met again inside itself ends here, with a marker in place of its elements.
    if (cycle::write_marker_if_seen(path, out.value().w2, &limit, mold)) return limit;
    // Entered only after the check above; the other way round, the path would find itself already
    // seen.
    cycle::Entry guard(path.w2);
    for (u32 i = path.w1; i < cells_in(path); ++i) {
        // Tested between elements, so one that crosses the limit has already been written and
        // limit can drop below zero.
        if (has_part(part) && limit < 1) break;
        // Compared with the path's index, not with 0: a/b/c at its second element is written b/c,
        // without a leading slash.
        if (i != path.w1) {
            out.append_char('/');
            --limit;
        }
        const Cell element = *block::cell_at(path, i);
        if (!mold) limit = form_value(element, out, part, limit);
        // a string in braces would end the path: the lexer reads only a quoted one there
        else if (element.is(Type::string)) limit = mold_string(out, element, part, limit, flags.all, false);
        else limit = mold_value(element, out, MoldFlags{flags.only, flags.all, flags.flat}, part, limit, 0);
    }
    return limit;
}

// Writes no quote or colon for any of the types: those signs are added by the mold functions
// alone.
i32 form(const Cell* value, Output& out, const Cell* part, i32 limit) {
    return write_elements(*value, out, false, {}, part, limit);
}

i32 mold(const Cell* value, Output& out, MoldFlags flags, const Cell* part, i32 limit, i32) {
    return write_elements(*value, out, true, flags, part, limit);
}

// The quote goes out before the cycle check, so a marker carries it as well, and it costs one
// character of the limit.
i32 mold_lit_path(const Cell* value, Output& out, MoldFlags flags, const Cell* part, i32 limit, i32) {
    out.append_char('\'');
    return write_elements(*value, out, true, flags, part, limit - 1);
}

i32 mold_get_path(const Cell* value, Output& out, MoldFlags flags, const Cell* part, i32 limit, i32) {
    out.append_char(':');
    return write_elements(*value, out, true, flags, part, limit - 1);
}

// The colon is written even when the elements have used up the limit; the result then goes one
// lower.
i32 mold_set_path(const Cell* value, Output& out, MoldFlags flags, const Cell* part, i32 limit, i32) {
    limit = write_elements(*value, out, true, flags, part, limit);
    out.append_char(':');
    return limit - 1;
}

// Only the mold differs among the three child types, so it is the one parameter.
constexpr ActionRecord child_of_path(sig::on_mold mold_action) {
    ActionRecord r;
#define ZEL_ACTION(slot, name, text) r.on_##name = inherit;
#include "runtime/core/action-slots.def"
#undef ZEL_ACTION
    r.on_mold = mold_action;
    return r;
}

}  // namespace
}  // namespace zel::path

namespace zel {

constinit const ActionRecord path_actions = [] {
    ActionRecord r;
#define ZEL_ACTION(slot, name, text) r.on_##name = inherit;
#include "runtime/core/action-slots.def"
#undef ZEL_ACTION
    // The overrides must follow the include above, which sets every slot to inherit and would wipe
    // them out.
    r.on_make = path::make;
    r.on_to = path::to;
    r.on_form = path::form;
    r.on_mold = path::mold;
    r.on_copy = block::copy;
    r.on_random = nullptr;
    r.on_sort = nullptr;
    r.on_trim = nullptr;
    return r;
}();

constinit const ActionRecord lit_path_actions = path::child_of_path(path::mold_lit_path);
constinit const ActionRecord set_path_actions = path::child_of_path(path::mold_set_path);
constinit const ActionRecord get_path_actions = path::child_of_path(path::mold_get_path);

}  // namespace zel
