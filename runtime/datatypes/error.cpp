/*
 * Builds error values and writes their reports. A code, a block of names, a block of set-words or
 * a string is turned into fields on a copy of the standard prototype, and each way in checks type
 * and id against the catalogue before the error is handed back. The create functions go through
 * the same construction, then add the arguments. Later steps fill in the where field and swap the
 * raw frame position in the stack field for a block of call words, which has to happen while those
 * frames still exist. Reporting resolves the message template first, then writes the lines in a
 * fixed order, passing the remaining character limit from one writer to the next.
 */
#include "runtime/datatypes/error.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"

namespace zel::error {
namespace {

using standard::Field;

// Caps each value substituted into a message, not the message as a whole; the template's own
// strings are written in full.
constexpr i32 message_item_chars = 80;
// Also caps the Files line of the report.
constexpr i32 near_chars = 40;
// The most characters of a call trace: a deep recursion lists thousands of calls.
constexpr i32 trace_chars = 240;
// The first room of a kept call trace: most traces are a few calls deep.
constexpr i32 stack_trace_room = 20;

Cell word_of(const char* name) {
    return Cell{header_of(Type::word), 0, symbol::intern_cstring(name), context::no_index};
}

Cell integer(u32 v) { return Cell{header_of(Type::integer), 0, v, 0}; }

// Counts from the block's position, not its head. A position at or past the tail gives 0, since
// the unsigned subtraction would otherwise wrap to a huge count.
u32 length_of(const Cell& block) {
    const u32 n = node::buffer(block.w2)->cell_count();
    return block.w1 < n ? n - block.w1 : 0;
}

// The index is relative to the block's position and is not checked, so it must be below length_of.
// The cell is returned by copy and stays usable if the buffer moves.
Cell item(const Cell& block, u32 i) {
    return reinterpret_cast<Cell*>(node::buffer(block.w2)->head_ptr())[block.w1 + i];
}

const Cell& catalogue() { return *standard::refs.errors; }

// The catalogue field a word names (any case), or -1; the object it holds, when it is one.
i32 lookup(const Cell& obj, const Cell& word, Cell* found) {
    if (!word.is(Type::word)) return -1;
    const i32 i = object::field_index(obj, word);
    // On a miss the output cell is left untouched, and callers leave theirs uninitialised, so the
    // result must be tested before the cell is read.
    if (i >= 0 && found) *found = *object::select_field(obj, word);
    return i;
}

// A new error! over a copy of the prototype, with nothing set.
Cell blank() {
    // Cloning keeps the shared prototype unchanged when the new error's fields are set.
    const Cell copy = object::clone(*standard::refs.error, false, nullptr, false);
    return object::make_value(copy.w1, standard::class_id::error_value, 0, Type::error);
}

void set_field(const Cell& err, Field f, const Cell& value) { *field(err, f) = value; }

[[noreturn]] void invalid_spec_field(const char* name) {
    const Cell word = word_of(name);
    raise(ErrorId::script_invalid_spec_field, &word);
}

// Checks `type` and `id` against the catalogue and sets `code` from their positions.
void settle_code(const Cell& err) {
    // Fields 0 and 1 of a category are its code and title, so the id in field 2 is number 0.
    // Category 3 with the id in field 5 gives 3 * 100 + 5 - 2 = 303.
    Cell category;
    const i32 c = lookup(catalogue(), *field(err, Field::error_type), &category);
    if (c < 0 || !category.is(Type::object)) invalid_spec_field("type");
    const i32 i = lookup(category, *field(err, Field::error_id), nullptr);
    // Rejects an unknown id (-1) as well as the words `code` and `type`, which are fields of the
    // category but not errors.
    if (i < 2) invalid_spec_field("id");
    set_field(err, Field::error_code, integer(static_cast<u32>(c) * 100 + static_cast<u32>(i) - 2));
}

// The inverse of settle_code: 303 splits into category 3 and field 3 + 2 = 5, whose names become
// the type and id words.
void from_code(const Cell& err, const Cell& spec) {
    const i32 code = static_cast<i32>(spec.w2);
    const Cell errors = catalogue();
    // The sign is tested first because a negative code would slip through the division: -5 / 100
    // is 0, a valid category index.
    if (code < 0 || static_cast<u32>(code / 100) >= object::field_count(errors))
        raise(ErrorId::script_out_of_range, &spec);
    const u32 c = static_cast<u32>(code / 100);
    const Cell category = object::values_head(errors)[c];
    const u32 i = static_cast<u32>(code % 100) + 2;
    if (!category.is(Type::object) || i >= object::field_count(category)) raise(ErrorId::script_out_of_range, &spec);
    const Cell type = *object::node_word_at(errors.w1, c);
    const Cell id = *object::node_word_at(category.w1, i);
    set_field(err, Field::error_code, spec);
    // The word is bound to the catalogue itself, with the context in the first payload cell and
    // the field index in the last. The id word below is bound to its category in the same way.
    set_field(err, Field::error_type, Cell{header_of(Type::word), errors.w1, type.w2, c});
    set_field(err, Field::error_id, Cell{header_of(Type::word), category.w1, id.w2, i});
}

// Reads the first two items only; anything after them in the block is ignored.
void from_names(const Cell& err, const Cell& spec) {
    const Cell type = item(spec, 0);
    Cell category;
    if (lookup(catalogue(), type, &category) < 0 || !category.is(Type::object)) invalid_spec_field("type");
    set_field(err, Field::error_type, type);
    if (length_of(spec) < 2) invalid_spec_field("id");
    const Cell id = item(spec, 1);
    // An id that is not a word is reported as a bad argument, while a word the category does not
    // hold is reported as a bad spec field.
    if (!id.is(Type::word)) raise(ErrorId::script_invalid_arg, &id);
    if (lookup(category, id, nullptr) < 2) invalid_spec_field("id");
    set_field(err, Field::error_id, id);
    settle_code(err);
}

void from_set_words(const Cell& err, const Cell& spec) {
    // Binding the block to the new error's context makes its set-words assign straight into the
    // error's fields when it runs.
    context::bind_block(spec, err.w1, true);
    Cell ignored;
    hooks::run(spec, ignored);
    // Must follow the run: it validates the type and id the block left behind, and replaces any
    // code the block assigned itself.
    settle_code(err);
}

// Reenters make through create with a block of two words, so the recursion stops after one level.
Cell user_message(const Cell& text) {
    return create(word_of("user"), word_of("message"), &text, nullptr, nullptr);
}

}  // namespace

Cell* field(const Cell& err, Field f) { return object::values_head(err) + standard::index_of(f); }

// Goes through make, so the names get the same checks as a block written by hand and an unknown
// one raises. A null argument leaves the prototype's value in that field.
Cell create(const Cell& category, const Cell& id, const Cell* arg1, const Cell* arg2, const Cell* arg3) {
    const Node names = memory::alloc_cells(2);
    const Cell spec{header_of(Type::block), 0, names, 0};
    *series_buffer::append_cell(spec) = category;
    *series_buffer::append_cell(spec) = id;
    const Cell err = make(spec);
    const Field args[3] = {Field::error_arg1, Field::error_arg2, Field::error_arg3};
    const Cell* given[3] = {arg1, arg2, arg3};
    for (u32 i = 0; i < 3; ++i)
        if (given[i]) set_field(err, args[i], *given[i]);
    return err;
}

Cell create(ErrorId id, const Cell* arg1, const Cell* arg2, const Cell* arg3) {
    const ErrorInfo& info = error_info(id);
    const Cell errors = catalogue();
    const u32 c = static_cast<u32>(info.category);
    const Cell category = object::values_head(errors)[c];
    const Cell type = *object::node_word_at(errors.w1, c);
    // The position is used directly as a field index, so it counts the category's two leading
    // fields, as settle_code does.
    const Cell name = *object::node_word_at(category.w1, info.position);
    return create(Cell{header_of(Type::word), errors.w1, type.w2, c},
                  Cell{header_of(Type::word), category.w1, name.w2, info.position}, arg1, arg2, arg3);
}

Cell make(const Cell& spec) {
    const Cell err = blank();
    switch (spec.type()) {
    case Type::integer:
        from_code(err, spec);
        break;
    case Type::block: {
        // An empty block counts as starting with none, and so ends as invalid-error like any other
        // unexpected first item.
        const Type first = length_of(spec) ? item(spec, 0).type() : Type::none;
        if (first == Type::word) from_names(err, spec);
        else if (first == Type::set_word) from_set_words(err, spec);
        else raise(ErrorId::internal_invalid_error);
        break;
    }
    case Type::string:
        return user_message(spec);
    default: {
        const Cell type = datatype::of(Type::error);
        raise(ErrorId::script_bad_make_arg, &type, &spec);
    }
    }
    return object::of_context(err.w1);
}

// The first caller to name a place wins, as only a none value is replaced.
void set_where_default(const Cell& err, const Cell& word) {
    if (field(err, Field::error_where)->is(Type::none)) set_field(err, Field::error_where, word);
}

// Meaningful only while the type field holds a word. The symbol keeps its spelling, so compare
// canonical ids to ignore case.
u32 type_symbol(const Cell& err) { return field(err, Field::error_type)->w2; }

void fill_stack_trace(const Cell& err) {
    if (!err.is(Type::error) || !hooks::collect_call_words) return;
    const Cell position = *field(err, Field::error_stack);
    // An integer here is a frame position still waiting to be expanded. Once the block has
    // replaced it, another call returns at this point, so filling twice does no harm.
    if (!position.is(Type::integer)) return;
    const Cell depth = standard::stack_trace();
    // A missing, zero or negative depth setting still collects at level 1, although report prints
    // no Stack line for such a setting.
    const u32 level = depth.is(Type::integer) && static_cast<i32>(depth.w2) > 0 ? depth.w2 : 1;
    Cell words;
    block::make_at(&words, stack_trace_room);
    // The field and the local cell share one node, so the words collected next show up in the
    // error without storing it again. The frame position was read beforehand because this
    // overwrites it.
    set_field(err, Field::error_stack, words);
    hooks::collect_call_words(level, position.w2, words);
    // The scripts being run when it was kept, outermost first, outlive their runs.
    const Cell* running = standard::system_value({Field::system_state, Field::state_source_files});
    if (!running || !running->is(Type::block) || length_of(*running) == 0) return;
    Cell files = *running;
    block::copy(&files, &files, nullptr, false, nullptr);
    set_field(err, Field::error_files, files);
}

namespace {

// Appends a string's characters from its position as they are.
i32 write_text(Output& out, const Cell& text, i32 limit) {
    // Nothing is cut here: the limit is only counted down, so the result can be negative and later
    // writers must cope with that.
    const u32 n = chars_from_position(text);
    for (u32 i = 0; i < n; ++i) out.append_char(char_at(text, i));
    return limit - static_cast<i32>(n);
}

// Appends the text of `piece`, cut to `max` characters.
i32 append_cut(Output& out, const Output& piece, i32 max, i32 limit) {
    // The maximum must not be negative, since the cast would turn it into a huge count. A piece of
    // 200 characters with a maximum of 80 and a limit of 500 writes 80 and returns 420.
    const u32 n = std::min<u32>(piece.length(), static_cast<u32>(max));
    for (u32 i = 0; i < n; ++i) out.append_char(piece.at(i));
    return limit - static_cast<i32>(n);
}

// The category and message template an error's report is written from, after the
// fallback to internal/invalid-error for names the catalogue does not know, or for a
// template that is neither a string nor a block.
struct Message {
    Cell category;
    Cell templ;
    // Kept apart from the error so that the fallback can show the offending word as arg1 without
    // changing the error being reported.
    Cell arg1;
    bool fallback = false;
};

Message resolve(const Cell& err) {
    const Cell type = *field(err, Field::error_type);
    const Cell id = *field(err, Field::error_id);
    Message m{none_cell, none_cell, *field(err, Field::error_arg1)};
    auto fall_back = [&](const Cell& offending) {
        m.arg1 = offending;
        m.fallback = true;
        m.category = *object::select_field(catalogue(), *words::internal);
        m.templ = *object::select_field(m.category, *words::invalid_error);
    };
    // The lookup may already have stored a category that is not an object; the fallback overwrites
    // it, so later code can rely on an object.
    if (lookup(catalogue(), type, &m.category) < 0 || !m.category.is(Type::object)) {
        fall_back(type);
        return m;
    }
    if (lookup(m.category, id, nullptr) < 2) {
        fall_back(id);
        return m;
    }
    m.templ = *object::select_field(m.category, id);
    // A word as template names a field of the error whose value then serves as the template, which
    // lets an argument supply the message text.
    if (m.templ.is(Type::word)) m.templ = *object::select_field(err, m.templ);
    if (!m.templ.is(Type::string) && !m.templ.is(Type::block)) fall_back(type);
    return m;
}

// The value of the error field a template word names: arg1 as the report sees it.
Cell argument(const Cell& err, const Message& m, const Cell& word) {
    // Rebuilt as a plain unbound word, so a get-word or a word bound elsewhere selects the error's
    // field by its symbol alone.
    const Cell named{header_of(Type::word), 0, word.w2, context::no_index};
    if (symbol::canonical_id(word.w2) == symbol::canonical_id(symbol::intern_cstring("arg1"))) return m.arg1;
    return *object::select_field(err, named);
}

// Forms or molds a value the report shows. A value that cannot be written (its type has
// no text yet) must not lose the report: its type's name stands in for it.
void describe(const Cell& value, Output& piece, bool formed, MoldFlags flags) {
    const u32 start = piece.length();
    try {
        if (formed) form_value(value, piece, nullptr, no_limit);
        else mold_value(value, piece, flags, nullptr, no_limit, 0);
    } catch (const Throw&) {
        piece.limit_length(start);
        // The last character of the type name is dropped, so a name spelled `object!` appears as
        // `?object?`.
        const std::string_view name = type_info(value.type()).name;
        piece.append_ascii("?");
        piece.append_ascii(name.substr(0, name.size() - 1));
        piece.append_ascii("?");
    }
}

// The calls of a trace, outermost first, each followed by a space (the frames of a raised
// error) or between spaces (a kept block of words). A trace longer than trace_chars, or
// than what the limit leaves, keeps as many outermost and innermost calls as fit in that
// room, half of it each, and says how many it left out between them.
i32 write_trace(Output& out, const Cell& calls, bool space_after_each, i32 limit) {
    const u32 n = length_of(calls);
    Output all;
    std::vector<u32> starts;
    starts.reserve(n + 1);
    for (u32 i = 0; i < n; ++i) {
        starts.push_back(all.length());
        form_value(item(calls, i), all, nullptr, no_limit);
        if (space_after_each || i + 1 < n) all.append_char(' ');
    }
    // An extra entry marks the end, so starts[i + 1] is the end of call i even for the last one,
    // and starts[n] is the full length.
    starts.push_back(all.length());
    // Earlier writers can push the limit below zero, so it is raised to 0 before the unsigned
    // cast.
    const u32 room = static_cast<u32>(std::max(0, std::min(limit, trace_chars)));
    if (all.length() <= room) return append_cut(out, all, static_cast<i32>(all.length()), limit);
    // Sized with the full count, the longest the notice can get. With 1000 calls it takes 28
    // characters, so a room of 240 leaves (240 - 28) / 2 = 106 for each end.
    const std::string most_left_out = "... " + std::to_string(n) + " calls left out ... ";
    // With no room for the notice, the outermost calls are simply cut, possibly in the middle of a
    // word.
    if (room <= most_left_out.size()) return append_cut(out, all, static_cast<i32>(room), limit);
    const u32 half = (room - static_cast<u32>(most_left_out.size())) / 2;
    u32 head = 0;
    while (head < n && starts[head + 1] <= half) ++head;
    // Head counts the outermost calls kept and tail is the first innermost one kept. Only whole
    // calls are taken, and stopping at head keeps a call from being written twice.
    u32 tail = n;
    while (tail > head && all.length() - starts[tail - 1] <= half) --tail;
    const u32 before = out.length();
    for (u32 i = 0; i < starts[head]; ++i) out.append_char(all.at(i));
    out.append_ascii("... " + std::to_string(tail - head) + " calls left out ...");
    // The notice is written without its final space, which is added only if calls follow or the
    // style ends each call with one.
    if (tail < n || space_after_each) out.append_char(' ');
    for (u32 i = starts[tail]; i < all.length(); ++i) out.append_char(all.at(i));
    return limit - static_cast<i32>(out.length() - before);
}

// In a block template, strings are written as they are, and words and get-words are replaced by
// the error's values. Parts of other types write nothing themselves but still get the separating
// space.
i32 write_message(const Cell& err, const Message& m, bool syntax, Output& out, i32 limit) {
    if (m.templ.is(Type::string)) return write_text(out, m.templ, limit);
    const u32 n = length_of(m.templ);
    for (u32 i = 0; i < n; ++i) {
        const Cell part = item(m.templ, i);
        if (part.is(Type::string)) {
            limit = write_text(out, part, limit);
        } else if (part.is(Type::word) || part.is(Type::get_word)) {
            const Cell value = argument(err, m, part);
            Output piece;
            // Syntax errors form their values and all others mold them.
            describe(value, piece, syntax, MoldFlags{false, false, true});
            limit = append_cut(out, piece, message_item_chars, limit);
        }
        if (i + 1 < n) limit = append_text(out, " ", limit);
    }
    return limit;
}

}  // namespace

// Returns what is left of the limit, which can be negative. The limit does not stop the report
// early; apart from the trace, parts are held down by their own caps.
i32 report(const Cell& err, Output& out, i32 limit) {
    limit = append_text(out, "*** ", limit);
    const Message m = resolve(err);
    const Cell title = *object::select_field(m.category, *words::type);
    if (title.is(Type::string)) limit = write_text(out, title, limit);
    limit = append_text(out, ": ", limit);
    // The type symbol is read only without a fallback, when resolve has already found the type to
    // be a catalogue word. A fallback message always molds its values.
    const bool syntax = !m.fallback && symbol::canonical_id(type_symbol(err)) == symbol::canonical_id(words::syntax->w2);
    limit = write_message(err, m, syntax, out, limit);

    limit = append_text(out, "\n*** Where: ", limit);
    const Cell where = *field(err, Field::error_where);
    if (where.is(Type::word)) limit = form_value(where, out, nullptr, limit);
    else if (where.is(Type::string)) limit = write_text(out, where, limit);
    else limit = append_text(out, "???", limit);

    limit = append_text(out, "\n*** Near : ", limit);
    // Molded into a separate output so that the cut counts this text alone and not the report
    // before it.
    Output near;
    describe(*field(err, Field::error_near), near, false, MoldFlags{true, false, true});
    limit = append_cut(out, near, near_chars, limit);

    const Cell depth = standard::stack_trace();
    const Cell stack = *field(err, Field::error_stack);
    // A depth of zero or less hides the Stack line even when the error holds a kept trace.
    if (depth.is(Type::integer) && static_cast<i32>(depth.w2) > 0) {
        // An integer means the trace was never kept, so the calls are collected now from the frame
        // position; a block is the trace fill_stack_trace stored. The two differ in spacing, hence
        // the flag passed on.
        if (stack.is(Type::integer) && hooks::collect_call_words) {
            Cell calls;
            block::make_at(&calls, stack_trace_room);
            hooks::collect_call_words(depth.w2, stack.w2, calls);
            limit = append_text(out, "\n*** Stack: ", limit);
            limit = write_trace(out, calls, true, limit);
        } else if (stack.is(Type::block)) {
            limit = append_text(out, "\n*** Stack: ", limit);
            limit = write_trace(out, stack, false, limit);
        }
    }
    // Does not depend on the depth setting, so the files can appear without a Stack line.
    const Cell files = *field(err, Field::error_files);
    if (files.is(Type::block)) {
        limit = append_text(out, "\n*** Files: ", limit);
        Output text;
        describe(files, text, false, MoldFlags{true, false, true});
        limit = append_cut(out, text, near_chars, limit);
    }
    return limit;
}

namespace {

Cell* make_action(Cell* result, const Cell* spec, Type) {
    *result = make(*spec);
    return result;
}

// Forming an error gives the whole report, while molding writes its fields as an object's under a
// `make error!` prefix.
i32 form(const Cell* value, Output& out, const Cell*, i32 limit) { return report(*value, out, limit); }

i32 mold(const Cell* value, Output& out, MoldFlags flags, const Cell* part, i32 limit, i32 indent) {
    return object::mold_as(*value, "make error! [", out, flags, part, limit, indent);
}

}  // namespace
}  // namespace zel::error

namespace zel {

// Only making, forming and molding are specific to errors; the entries set to inherit leave
// reflection, paths, comparison, copying and selection to the inherited behaviour.
constinit const ActionRecord error_actions = [] {
    ActionRecord r;
    r.on_make = error::make_action;
    r.on_reflect = inherit;
    r.on_form = error::form;
    r.on_mold = error::mold;
    r.on_eval_path = inherit;
    r.on_compare = inherit;
    r.on_copy = inherit;
    r.on_select = inherit;
    return r;
}();

}  // namespace zel
