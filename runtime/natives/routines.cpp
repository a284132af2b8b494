// The routine table's code: small entries into runtime state that the natives do not
// name (quiet stores, the current directory, the evaluation and frame stacks, standard
// output), and the type and typeset predicates. The library makes each routine! with
// `make routine! [spec code]`, a constructor open only while it loads.
#include "runtime/natives/routines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "generated/refinements.h"
#include "platform/posix/directory.h"
#include "platform/posix/files.h"
#include "platform/posix/system-info.h"
#include "platform/posix/write-all.h"
#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/core/type-families.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/file.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string-concatenate.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/string-storage.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/datatypes/error.h"
#include "runtime/eval/action.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/frame.h"
#include "runtime/eval/routine-code.h"
#include "runtime/eval/stack.h"
#include "runtime/eval/trace.h"
#include "runtime/io/print-hooks.h"
#include "runtime/natives/parse/parse-input.h"
#include "runtime/memory/heap.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/names/word-table.h"
#include "runtime/natives/codec-routines.h"
#include "runtime/natives/console-routines.h"
#include "runtime/natives/gui-module.h"
#include "runtime/natives/csv-routines.h"
#include "runtime/natives/json-routines.h"
#include "runtime/natives/natives.h"
#include "runtime/text/string-units.h"
#include "runtime/text/string-utf8.h"
#include "runtime/text/utf8.h"

namespace zel::routines {
namespace {

using Args = const Cell*;


// script/expect-arg naming the running routine, the datatype given and its first parameter.
[[noreturn]] void refuse_first(const Cell& given) {
    const Cell name = frame::current_call_word();
    const Cell type = datatype::of(given.type());
    const Cell param = frame::current_param_word(0);
    raise(ErrorId::script_expect_arg, &name, &type, &param);
}

// Runs the shift native on the routine's own arguments, which sit where it reads them.
void shifted(i32 refinement, Cell& result) {
    std::array<i32, natives::shift_ref::count> refinements;
    refinements.fill(-1);
    if (refinement >= 0) refinements[static_cast<std::size_t>(refinement)] = 0;
    const Cell data = stack::base[0];
    natives::shift(refinements.data());
    result = stack::base[0];
    stack::base[0] = data;
}

i32 non_negative(const Cell& value) {
    const i32 n = integer::get(value);
    if (n < 0) raise(ErrorId::script_invalid_arg, &value);
    return n;
}

void quit_return(const Cell&, Args args, Cell&) {
    const int status = integer::get(args[0]);
    std::fflush(nullptr);
    heap::free_all();
    std::_Exit(status);
}

void set_quiet(const Cell&, Args args, Cell& result) {
    Cell word = args[0];
    switch (word.type()) {
    case Type::word:
    case Type::set_word:
    case Type::get_word:
    case Type::lit_word: break;
    default: refuse_first(word);
    }
    const Cell value = args[1];
    context::set_in(word, value, word.w1, false);
    result = value;
}

void set_slot_quiet(const Cell&, Args args, Cell&) {
    const Cell series = args[0];
    switch (series.type()) {
    case Type::block:
    case Type::paren:
    case Type::path:
    case Type::lit_path:
    case Type::set_path:
    case Type::get_path: break;
    default: refuse_first(series);
    }
    if (series::at_tail(series)) return;
    *block::cell_at(series, series.w1) = args[1];
}

void shift_right(const Cell&, Args, Cell& result) { shifted(-1, result); }
void shift_left(const Cell&, Args, Cell& result) { shifted(natives::shift_ref::left, result); }
void shift_logical(const Cell&, Args, Cell& result) { shifted(natives::shift_ref::logical, result); }

void last_lf_q(const Cell&, Args, Cell& result) { result = logic::cell(stdio::last_line_ended()); }

void get_current_dir(const Cell&, Args, Cell& result) { result = unicode::string_of_system_bytes(platform::current_dir(), Type::string); }

void set_current_dir(const Cell&, Args args, Cell&) {
    if (!platform::set_cwd(file::os_path(args[0]).c_str())) raise(ErrorId::access_cannot_open, &args[0]);
}

void create_dir(const Cell&, Args args, Cell&) {
    if (!platform::make_dir(file::os_path(args[0]).c_str())) raise(ErrorId::access_no_create, &args[0]);
}

void exists_q(const Cell&, Args args, Cell& result) {
    result = logic::cell(platform::path_exists(file::os_path(args[0]).c_str()));
}

// The architecture word of a machine name that uname gives.
const char* arch_of(const std::string& machine) {
    if (machine == "x86_64" || machine == "amd64") return "x86-64";
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "x86-32";
    if (machine == "aarch64" || machine == "arm64") return "ARM64";
    if (machine.rfind("arm", 0) == 0) return "ARM";
    if (machine == "ia64") return "IA-64";
    return "Unknown";
}

// From a release such as "6.1.0-18-amd64": its first three numbers, then the number that
// follows them (the distribution's build of that release), each 0 when missing.
std::array<u32, 4> release_numbers(const std::string& release) {
    std::array<u32, 4> numbers{};
    std::size_t i = 0;
    for (u32& n : numbers) {
        while (i < release.size() && !(release[i] >= '0' && release[i] <= '9')) ++i;
        if (i == release.size()) break;
        u64 value = 0;
        for (; i < release.size() && release[i] >= '0' && release[i] <= '9'; ++i)
            value = std::min<u64>(value * 10 + static_cast<u64>(release[i] - '0'), 0x7FFFFFFF);
        n = static_cast<u32>(value);
    }
    return numbers;
}

void os_info(const Cell&, Args, Cell& result) {
    const platform::SystemInfo info = platform::system_info();
    const std::array<u32, 4> numbers = release_numbers(info.release);
    const u8 version[3] = {static_cast<u8>(std::min<u32>(numbers[0], 255)),
                           static_cast<u8>(std::min<u32>(numbers[1], 255)),
                           static_cast<u8>(std::min<u32>(numbers[2], 255))};
    Cell* spec = stack::push_slot();
    block::make_at(spec, 8);
    const auto field = [&](const char* name, const Cell& value) {
        block::append_value(*spec, word_cell(Type::set_word, 0, symbol::intern_cstring(name), context::no_index));
        block::append_value(*spec, value);
    };
    field("name", unicode::string_of_system_bytes(info.name, Type::string));
    field("arch", word_cell(Type::word, 0, symbol::intern_cstring(arch_of(info.machine)), context::no_index));
    field("version", tuple::cell(version, 3));
    field("build", integer::cell(static_cast<i32>(numbers[3])));
    result = object::construct(*spec, nullptr, true);
    stack::drop(1);
}

void as_color(const Cell&, Args args, Cell& result) {
    u8 rgb[3];
    for (u32 i = 0; i < 3; ++i) rgb[i] = static_cast<u8>(non_negative(args[i]) & 0xFF);
    result = tuple::cell(rgb, 3);
}

// The four components as one 32-bit word, a first, each shifted a byte further: a
// component above 255 spills into those after it.
void as_ipv4(const Cell&, Args args, Cell& result) {
    u32 word = 0;
    for (u32 i = 0; i < 4; ++i) word |= static_cast<u32>(non_negative(args[i])) << (8 * i);
    const u8 bytes[4] = {static_cast<u8>(word), static_cast<u8>(word >> 8), static_cast<u8>(word >> 16),
                         static_cast<u8>(word >> 24)};
    result = tuple::cell(bytes, 4);
}

void as_rgba(const Cell& routine, Args args, Cell& result) { as_ipv4(routine, args, result); }

// replace/all's pass over a string!: the text from the series' position with each match of
// the pattern (a string-like text, sought as find seeks it: letter case aside without
// `case`) replaced by the piece, the matches taken from left to right without overlapping,
// as the loop of find and append it stands for takes them; none when the pattern is
// nowhere. The matches are all found before the result is allocated, at the width of the
// wider of its two sources, so that no copy into it moves it.
void replaced_text(const Cell&, Args args, Cell& result) {
    const Cell series = args[0];
    const Cell piece = args[2];
    const bool fold = !as_logic(args[3]).value;
    std::vector<u32> matches;
    const unicode::Units units = unicode::units_of(Cell{series.header, 0, series.w2, 0}, -1);
    const u32 start = std::min(series.w1, units.count);
    const unicode::Units text = string::units_from_position(args[1]);
    const u32 length = text.count;
    string::find_all_units(units, start, units.count, text, fold, matches);
    if (matches.empty()) {
        result = none_cell;
        return;
    }
    const unicode::Units with = string::units_from_position(piece);
    const u64 count = u64{units.count - start} + u64{matches.size()} * with.count - u64{matches.size()} * length;
    const u32 width = std::max(units.unit, with.unit);
    if (count * width > max_series_bytes) memory::raise_no_memory();
    string::make_at_width(result, static_cast<u32>(count), width);
    if (units.unit == width && with.unit == width) {
        // Both at the result's width: the pieces and the replacements are copied as they are,
        // read only now that the allocation may have moved the series and the piece.
        Buffer* const out = node::buffer(result.w2);
        const u8* const from = node::buffer(series.w2)->head_ptr();
        const u8* const piece_units = node::buffer(piece.w2)->head_ptr() + (u64{piece.w1} << out->shift());
        const u64 piece_bytes = u64{with.count} * width;
        u8* to = out->head_ptr();
        u32 gap = start;
        for (const u32 at : matches) {
            series_buffer::copy_bytes(to, from + u64{gap} * width, u64{at - gap} * width);
            to += u64{at - gap} * width;
            series_buffer::copy_bytes(to, piece_units, piece_bytes);
            to += piece_bytes;
            gap = at + length;
        }
        series_buffer::copy_bytes(to, from + u64{gap} * width, u64{units.count - gap} * width);
        to += u64{units.count - gap} * width;
        out->tail = out->head + static_cast<u32>(to - out->head_ptr());
        return;
    }
    Cell source = series;
    for (const u32 at : matches) {
        string::concatenate(result, source, static_cast<i32>(at - source.w1), 0, true, string::Concat::append);
        string::concatenate(result, piece, -1, 0, true, string::Concat::append);
        source.w1 = at + length;
    }
    string::concatenate(result, source, -1, 0, true, string::Concat::append);
}

// Runs an action as a call by its word without refinements does: its arguments pushed in
// a frame named after it, so that an error it raises names it; its value is left on the
// stack, where the collector sees it, and a pointer to it is returned.
template <auto Member>
const Cell& action_word() {
    static const Cell word = action::word_of(action::slot_number<Member>);  // a symbol's word: nothing to collect
    return word;
}

template <auto Member>
Cell* run_action(std::initializer_list<Cell> args) {
    constexpr u32 slot = action::slot_number<Member>;
    frame::open_native(action_word<Member>());
    for (const Cell& a : args) stack::push(a);
    constexpr i32 unused[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    action::call(slot, unused);
    frame::close();
    return stack::top_cell();
}

// The value that receives rejoin's values: a copy of the first when it is a series, else
// its formed text. `rest` counts the values still to come.
Cell join_target(const Cell& first, u64 rest) {
    if (first.is(Type::string)) {
        // Copied as the copy action copies it (from its position, its line break mark
        // kept), with room for the rest at a few characters each, so that appending them
        // does not grow the exact copy at once.
        const u32 length = series::buffer_length(first);
        const u32 from = std::min(first.w1, length);
        const u32 room = static_cast<u32>(std::min<u64>(rest * 8, 4096) << node::buffer(first.w2)->shift());
        Cell copy{header_of(Type::string), 0, series_buffer::copy_slice(first.w2, from, length - from, room), 0};
        copy.header |= first.header & cellflag::new_line;
        return copy;
    }
    if (in_family(first.type(), family::series)) return *run_action<&ActionRow::on_copy>({first});
    Output out;
    zel::form(first, nullptr, out);
    return out.value();
}

// A rejoin of more values than this gathers them in a block, as reduce does, rather than
// on the evaluation stack.
constexpr u32 stacked_values = 64;

// rejoin's reduce and join, as the Zel lines `if empty? block: reduce block [return block]`
// and `append either series? first block [copy first block] [form first block] next block`
// make them, without the calls of those lines' functions: every value is reduced first, then
// a copy of the first value when it is a series, else its formed text, receives the rest by
// its own append action. The common string! receiving few values takes their formed texts
// one after another, as that append forms a block's values, while they wait on the
// evaluation stack: no block of them is made.
void reduce_join(const Cell&, Args args, Cell& result) {
    const Cell block = args[0];
    Cell* const start = stack::top;
    const u32 length = series::buffer_length(block);
    const u32 count = block.w1 < length ? length - block.w1 : 0;
    if (count > stacked_values || static_cast<u32>(stack::end - start) < count + stacked_values) {
        Cell values;
        block::make_at(&values, std::max<i32>(static_cast<i32>(count), 1));
        for (u32 i = block.w1; i < series::buffer_length(block);) {
            const Cell item = natives::reduce_next(block, i);
            if (exits::exiting) return;
            block::append_value(values, item);
        }
        if (series::buffer_length(values) == 0) {
            result = values;
            return;
        }
        const Cell target = join_target(*block::cell_at(values, 0), series::buffer_length(values) - 1);
        ++values.w1;
        result = *run_action<&ActionRow::on_append>({target, values});
        stack::top = start;
        return;
    }
    // The block's length read again after each value: its code may change it.
    for (u32 i = block.w1; i < node::buffer(block.w2)->cell_count();) {
        const Cell item = natives::reduce_next(block, i);
        if (exits::exiting) {
            stack::top = start;
            return;
        }
        stack::push(item);
    }
    const u32 taken = static_cast<u32>(stack::top - start);
    if (taken == 0) {
        block::make_at(&result, 1);
        return;
    }
    Cell* const target = stack::push(join_target(start[0], taken - 1));
    if (target->is(Type::string)) {
        // Each value formed where append forms a block's values, in a frame named as its.
        frame::open_native(action_word<&ActionRow::on_append>());
        Output out(target->w2);
        for (u32 k = 1; k < taken; ++k) form_value(start[k], out, nullptr, no_limit);
        frame::close();
        result = *target;
    } else {
        Cell rest;
        block::make_at(&rest, static_cast<i32>(taken));
        for (u32 k = 1; k < taken; ++k) block::append_value(rest, start[k]);
        result = *run_action<&ActionRow::on_append>({*target, rest});
    }
    stack::top = start;
}

// split's empty piece at a text's end (or of an empty text): a string! whatever the text.
void append_empty_piece(const Cell& pieces) {
    Cell empty;
    string::make_at_width(empty, 0, 1);
    block::append_value(pieces, empty);
}

// split's pieces of a text whose delimiter, `skip` units long, stands at `places`, found
// before: the units between them, each copied as parse's copy takes a text's (a series of
// the text's type and width, of the exact size, the text's line break mark kept) straight
// into the block, which was made to hold every piece. The text's width is read once for
// all of them: a piece is most often a few characters, and its copy little more than its
// allocation.
void pieces_between(const Cell& series, const std::vector<u32>& places, u32 skip, const Cell& pieces) {
    const u32 header = (series.header & cellflag::new_line) | header_of(series.type());
    const u32 shift = node::buffer(series.w2)->shift();
    const auto take = [&](u32 from, u32 to) {
        const u32 bytes = (to - from) << shift;
        const Node piece = memory::alloc_units(to - from, 1u << shift);
        Buffer* const copy = node::buffer(piece);
        series_buffer::copy_bytes(copy->data(), node::buffer(series.w2)->head_ptr() + (u64{from} << shift), bytes);
        copy->tail = bytes;
        *series_buffer::append_cell(node::buffer(pieces.w2)) = Cell{header, 0, piece, 0};
    };
    const u32 end = parse::tail_of(series);
    u32 at = series.w1;
    for (const u32 place : places) {
        if (at >= end) break;
        take(at, place);
        at = place + skip;
    }
    if (at >= end) append_empty_piece(pieces);
    else take(at, end);
}

// split's pass over a text: the pieces between the delimiters, as its parse rule takes
// them, `any [end keep (copy "") break | copy s [to dlm | to end] keep (s) [num skip |
// break]]`: each piece is a copy of the text's type, the delimiter is sought as `to` seeks it
// (letter case aside), a text ending in a delimiter gives an empty string! last, and one
// ending otherwise gives its last piece. An empty delimiter gives the text whole, a copy
// from its position, as `reduce [copy series]` does.
void split_text(const Cell&, Args args, Cell& result) {
    const Cell series = args[0];
    const Cell delimiter = args[1];
    const bool text = delimiter.is(Type::string);
    const u32 skip = text ? string::units_from_position(delimiter).count : 1;
    if (text && skip == 0) {
        result = block_cell(memory::alloc_cells(1));
        block::append_value(result, parse::copy_range(series, series.w1, parse::tail_of(series)));
        return;
    }
    // The delimiter's places, each sought after the one before it, all found in one pass
    // before any piece is copied, so that the pieces are counted first: a character is
    // sought as a text of one. The list is kept from call to call, which spares an
    // allocation per call; nothing in the pass calls back into split.
    static std::vector<u32> places;
    places.clear();
    const unicode::Units units = unicode::units_of(Cell{series.header, 0, series.w2, 0}, -1);
    if (delimiter.is(Type::bitset)) {
        parse::find_all_members(units, series.w1, units.count, bitset::members_of(delimiter), places);
    } else {
        u8 one[4];
        unicode::Units sought{one, 1, unicode::unit_for(as_char(delimiter).code_point)};
        if (text) sought = string::units_from_position(delimiter);
        else unicode::write_unit(one, sought.unit, as_char(delimiter).code_point);
        string::find_all_units(units, series.w1, units.count, sought, true, places);
    }
    result = block_cell(memory::alloc_cells(static_cast<u32>(places.size()) + 1));
    pieces_between(series, places, skip, result);
}

// The characters decoded from start's position up to pos's index, both in start's buffer:
// an index past the tail stops at the tail, one before start counts nothing.
void count_chars(const Cell&, Args args, Cell& result) {
    const Cell start = args[0];
    const u32 size = series::buffer_length(start);
    const u32 from = std::min(start.w1, size);
    const u32 to = std::min(args[1].w1, size);
    i32 count = 0;
    const u8* bytes = node::buffer(start.w2)->head_ptr();
    for (u32 i = from; i < to; ++count) {
        std::size_t available = to - i;
        const i32 c = unicode::decode_utf8_char(bytes + i, available);
        if (c == unicode::utf8_truncated) available = to - i;
        i += static_cast<u32>(std::max<std::size_t>(available, 1));
    }
    result = integer::cell(count);
}

void stack_size_q(const Cell&, Args, Cell& result) {
    result = integer::cell(static_cast<i32>(stack::top - stack::bottom));
}

// Only a cell whose type byte names a datatype leaves the stack: a slot being built may
// hold anything.
void pick_stack(const Cell&, Args args, Cell& result) {
    const i32 index = integer::get(args[0]);
    result = none_cell;
    if (index <= 0 || index >= stack::top - stack::bottom) return;
    const Cell c = stack::bottom[index - 1];
    const u32 id = c.header & 0xFF;
    if (id >= static_cast<u32>(Type::datatype) && id <= static_cast<u32>(Type::event)) result = c;
}

// The argument base of the call that runs this routine: the base its frame saved.
void frame_index_q(const Cell&, Args, Cell& result) {
    const Cell* base = frame::depth() == 0 ? stack::base : frame::top()->saved_base;
    result = integer::cell(static_cast<i32>(stack::index_of(base)));
}

void collect_calls(const Cell&, Args args, Cell&) { frame::backtrace_block(frame::depth() - 1, args[0]); }

// The restoring code of do-restoring, run with the stacks as they were when the routine
// began. What the code left in flight (`kept`: its value and a throw's name) waits on the
// evaluation stack meanwhile, as the restoring code may raise and catch its own, which take
// the root cells; the value goes back to its root cell after.
void run_restoring(const Cell& restore, const exits::Mark& mark, const Cell& name) {
    exits::restore(mark);
    Cell* const kept = stack::top;
    stack::push(*exits::pending);
    stack::push(name);
    interp::eval_block(restore, false);
    *exits::pending = kept[0];
    exits::restore(mark);
}

// code [block!] restore [block!]: the code's value, the restoring code run after the code
// however it ends. An error or exit of the code goes on from there as it came, to where it
// was aimed (a return or exit of the code passes over the body of the routine's caller,
// which runs the code for its own caller); an error keeps its calls and scripts as they
// were when it was raised, before the restoring code changes them.
void do_restoring(const Cell&, Args args, Cell& result) {
    const Cell code = args[0];
    const Cell restore = args[1];
    frame::top()->header |= frame::callers_code_flag;
    const exits::Mark mark = exits::mark();
    const exits::Opaque opaque;
    try {
        interp::eval_block(code, false);
    } catch (const ErrorThrow& e) {
        error::fill_stack_trace(e.value);
        run_restoring(restore, mark, none_cell);
        throw;
    } catch (const ExitThrow& t) {
        run_restoring(restore, mark, t.name_value);
        throw;
    } catch (const Throw&) {
        run_restoring(restore, mark, none_cell);
        throw;
    }
    result = *stack::top_cell();
    run_restoring(restore, mark, none_cell);
}

void tracing_q(const Cell&, Args, Cell& result) { result = trace::user_visible() ? true_cell : false_cell; }

// The clipboard is the display's, in the GUI module. With no display named the module is
// not loaded for it, and with none open it installs no clipboard: nothing to read, and
// writing fails.
void read_clipboard(const Cell&, Args, Cell& result) {
    if (gui_module::display_named()) gui_module::load();
    if (hooks::read_clipboard) hooks::read_clipboard(result);
    else result = none_cell;
}

void write_clipboard(const Cell&, Args args, Cell& result) {
    const Cell data = args[0];
    if (gui_module::display_named()) gui_module::load();
    if (hooks::write_clipboard) return hooks::write_clipboard(data, result);
    check_clipboard_value(data);
    result = false_cell;
}

constexpr const char* view_entry_names[] = {
#define ZEL_VIEW_ENTRY(cpp_name, text) text,
#include "runtime/core/view-entries.def"
#undef ZEL_VIEW_ENTRY
};

// A routine of system/view/platform: loads the GUI module, then runs the backend's entry.
template <hooks::ViewEntry entry>
void forward_view(const Cell& routine, Args args, Cell& result) {
    // Before the module opens, no face has a native view or a laid-out text: a change of a
    // face has nothing to update, and faces are made (the library's own as it loads)
    // without opening the GUI.
    if constexpr (entry == hooks::ViewEntry::update_view) {
        if (!gui_module::attempted()) {
            result = none_cell;
            return;
        }
    }
    gui_module::load();
    // A native view, and a dialog, are made only where a user sees them: the display made
    // up without one stays for drawing and measuring.
    if constexpr (entry == hooks::ViewEntry::make_view || entry == hooks::ViewEntry::request_file ||
                  entry == hooks::ViewEntry::request_dir || entry == hooks::ViewEntry::request_font)
        gui_module::require_display();
    const u32 index = static_cast<u32>(entry);
    const hooks::ViewRoutine code = hooks::view_entries[index];
    if (!code) {
        const Cell name = word_cell(Type::word, 0, symbol::intern_cstring(view_entry_names[index]), context::no_index);
        raise(ErrorId::internal_not_done, &name);
    }
    code(routine, args, result);
}

// Bytes as a file takes them: text as its UTF-8, a binary! as its bytes, any other value formed.
void write_stdout(const Cell&, Args args, Cell&) {
    const std::string bytes = file::bytes_of(args[0], -1);
    platform::write_all(1, bytes.data(), bytes.size());
}

// A single-type predicate keeps its datatype! in its record.
void type_test(const Cell& routine, Args args, Cell& result) {
    const Cell type = *function::record_cell(routine, function::record::second);
    result = logic::cell((args[0].header & 0xFF) == type.w1);
}

// A typeset predicate keeps its typeset's global word, read at every call, so that a
// redefined typeset counts from then on; a word holding anything else is refused.
void typeset_test(const Cell& routine, Args args, Cell& result) {
    const Cell word = *function::record_cell(routine, function::record::second);
    const Cell* set = context::get_word(word);
    if (!set || !set->is(Type::typeset)) {
        const Cell value = set ? *set : unset_cell;
        raise(ErrorId::script_invalid_arg, &value);
    }
    result = logic::cell(typeset::has(*set, args[0].header & 0xFF));
}

// make-test-handle kind value: a handle! of the kind the word names, holding the value, for
// tests that stand in for the backend and hand out its handles.
void make_test_handle(const Cell&, Args args, Cell& result) {
    handle::Kind kind;
    if (!handle::kind_named(args[0].w2, kind)) raise(ErrorId::script_invalid_arg, &args[0]);
    result = handle::cell(static_cast<u32>(integer::get(args[1])), kind);
}

struct Entry {
    const char* name;
    routine_code::Code code;
    bool test_only;
};

constexpr Entry entries[] = {
#define ZEL_ROUTINE(cpp_name, text) {text, cpp_name, false},
#define ZEL_TEST_ROUTINE(cpp_name, text) {text, cpp_name, true},
#include "runtime/natives/routines.def"
#undef ZEL_TEST_ROUTINE
#undef ZEL_ROUTINE
};

// Index in the routine-code table of the first entry; the table outlives runtime restarts.
u32 first_index = 0;

// `make routine! [spec code]` or `[spec code second]`: the code word names an entry of the
// table; the optional third value (a datatype or a typeset word) goes into the record.
Cell make_routine(const Cell& arg) {
    const Cell routine_type = datatype::of(Type::routine);
    const i32 n = arg.is(Type::block) ? block::length(arg) : 0;
    if (n != 2 && n != 3) raise(ErrorId::script_bad_make_arg, &routine_type, &arg);
    const Cell spec = *block::cell_at(arg, arg.w1);
    const Cell code = *block::cell_at(arg, arg.w1 + 1);
    const Cell second = n == 3 ? *block::cell_at(arg, arg.w1 + 2) : none_cell;
    if (!spec.is(Type::block) || !code.is(Type::word)) raise(ErrorId::script_bad_make_arg, &routine_type, &arg);
    function::validate_spec(spec);
    // The code word names an entry in any case of its letters, as symbols match; the
    // names are compared as text, not interned one by one at every routine made.
    const std::string_view wanted = symbol::name(code.w2);
    for (u32 i = 0; i < std::size(entries); ++i) {
        const std::string_view name = entries[i].name;
        if (name.size() == wanted.size() &&
            word_table::name_equal(reinterpret_cast<const u8*>(name.data()),
                                   reinterpret_cast<const u8*>(wanted.data()), static_cast<u32>(name.size()), false)) {
            if (entries[i].test_only && !test_routines_on()) break;
            return function::make_routine_value(spec, first_index + i, second);
        }
    }
    raise(ErrorId::script_bad_make_arg, &routine_type, &arg);
}

}  // namespace

void check_clipboard_value(const Cell& data) {
    switch (data.type()) {
    case Type::string:
    case Type::block:
    case Type::image:
    case Type::none: return;
    default: raise(ErrorId::script_invalid_arg, &data);
    }
}

void open_constructor() {
    if (first_index == 0) {
        first_index = routine_code::add_code(entries[0].code);
        for (u32 i = 1; i < std::size(entries); ++i) routine_code::add_code(entries[i].code);
    }
    hooks::make_routine = make_routine;
}

void close_constructor() { hooks::make_routine = nullptr; }

bool test_routines_on() {
    const char* value = std::getenv("ZEL_TEST_ROUTINES");
    return value && std::string_view(value) == "1";
}

}  // namespace zel::routines
