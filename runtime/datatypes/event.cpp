#include "runtime/datatypes/event.h"

#include <array>
#include <string_view>

#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/word.h"
#include "runtime/names/context.h"

namespace zel::event {
namespace {

constexpr u32 type_count = 0
#define ZEL_EVENT_TYPE(code, name, text) +1
#include "runtime/datatypes/event-tables.def"
#undef ZEL_EVENT_TYPE
    ;
constexpr u32 field_count = 0
#define ZEL_EVENT_FIELD(number, name, text, tested) +1
#include "runtime/datatypes/event-tables.def"
#undef ZEL_EVENT_FIELD
    ;

// The type words by code (index 0 unused).
constexpr auto type_names = [] {
    std::array<const char*, type_count + 1> names{};
#define ZEL_EVENT_TYPE(code, name, text) names[code] = text;
#include "runtime/datatypes/event-tables.def"
#undef ZEL_EVENT_TYPE
    return names;
}();

struct FlagRow {
    u32 bit;
    const char* word;
    bool listed;
};

constexpr FlagRow flag_rows[] = {
#define ZEL_EVENT_FLAG(bit, name, text, listed) {bit, text, listed},
#include "runtime/datatypes/event-tables.def"
#undef ZEL_EVENT_FLAG
};

struct FieldRow {
    const char* word;
    u32 tested;  // the flag a flag test reads, else 0
};

// The fields by number (index 0 unused).
constexpr auto field_rows = [] {
    std::array<FieldRow, field_count + 1> rows{};
#define ZEL_EVENT_FIELD(number, name, text, tested) rows[number] = {text, flag::tested};
#include "runtime/datatypes/event-tables.def"
#undef ZEL_EVENT_FIELD
    return rows;
}();

// The synthetic event's block: face, window, offset, picked.
constexpr u32 stored_face = 0;
constexpr u32 stored_window = 1;
constexpr u32 stored_offset = 2;
constexpr u32 stored_picked = 3;
constexpr u32 stored_count = 4;

// The field a word names (any case), 0 for none.
u32 field_named(const Cell& word) {
    for (u32 n = 1; n <= field_count; ++n)
        if (word::is_named(word, field_rows[n].word)) return n;
    return 0;
}

bool synthetic(const Cell& e) { return (e.header & cellflag::event_from_values) != 0; }

u32 last_dispatch = 0;
u32 open_dispatch = 0;

}  // namespace

Code code_of(const Cell& word) {
    for (u32 code = 1; code <= type_count; ++code)
        if (word::is_named(word, type_names[code])) return static_cast<Code>(code);
    return Code::none;
}

u32 flag_of(const Cell& word) {
    for (const FlagRow& row : flag_rows)
        if (word::is_named(word, row.word)) return row.bit;
    return 0;
}

Cell flag_words(u32 bits) {
    Cell words;
    block::make_at(&words, 8);
    for (const FlagRow& row : flag_rows)
        if (row.listed && (bits & row.bit)) block::append_value(words, word::make_global(row.word));
    return words;
}

Dispatch::Dispatch() : outer_(open_dispatch) {
    // 0 stands for no dispatch, so the count skips it when it wraps.
    if (++last_dispatch == 0) ++last_dispatch;
    id_ = open_dispatch = last_dispatch;
}

Dispatch::~Dispatch() { open_dispatch = outer_; }

u32 current_dispatch() { return open_dispatch; }

Cell native(Code code, u32 data) { return Cell{header_of(Type::event), static_cast<u32>(code), open_dispatch, data}; }

namespace {

// A value of the synthetic event's block, or `otherwise` when it has none.
Cell stored(const Cell& e, u32 slot, const Cell& otherwise) {
    if (!e.w2) return otherwise;
    const Cell values = block_cell(e.w2);
    return slot < series::buffer_length(values) ? *block::cell_at(values, slot) : otherwise;
}

// A native event is read through the backend only while its own dispatch is the current
// one: the backend's record then describes it. Kept past that, it reads none.
Cell native_field(const Cell& e, Field f) {
    if (e.w2 == 0 || e.w2 != open_dispatch || !hooks::native_event_field) return none_cell;
    Cell result = none_cell;
    return hooks::native_event_field(e, static_cast<u32>(f), result) ? result : none_cell;
}

}  // namespace

Cell field(const Cell& e, Field f) {
    if (f == Field::type) {
        const u32 code = e.w1;
        return code >= 1 && code <= type_count ? word::make_global(type_names[code]) : none_cell;
    }
    if (!synthetic(e)) return native_field(e, f);
    switch (f) {
    case Field::face: return stored(e, stored_face, none_cell);
    case Field::window: return stored(e, stored_window, none_cell);
    case Field::offset: return stored(e, stored_offset, pair::cell(0, 0));
    case Field::picked: return stored(e, stored_picked, integer::cell(0));
    case Field::key: {
        const u32 key = e.w3 & key_mask;
        return key ? char_::cell(key) : none_cell;
    }
    case Field::flags: return flag_words(e.w3);
    case Field::orientation: return none_cell;
    default: return logic::cell((e.w3 & field_rows[static_cast<u32>(f)].tested) != 0);
    }
}

namespace {

// Sets the type code from a word or lit-word; any other word raises not-event-type.
void set_type(Cell& e, const Cell& word) {
    const Code code = code_of(word);
    if (code == Code::none) raise(ErrorId::script_not_event_type, &word);
    e.w1 = static_cast<u32>(code);
}

bool type_word(const Cell& value) { return value.is(Type::word) || value.is(Type::lit_word); }

// The synthetic event's block, made on first need with the defaults of its four values.
Cell values_of(Cell& e) {
    if (!e.w2) {
        Cell values;
        block::make_at(&values, stored_count);
        block::append_value(values, none_cell);
        block::append_value(values, none_cell);
        block::append_value(values, pair::cell(0, 0));
        block::append_value(values, integer::cell(0));
        e.w2 = as_series(values).node;
    }
    return block_cell(e.w2);
}

void store(Cell& e, u32 slot, const Cell& value) {
    const Cell kept = value;
    const Cell values = values_of(e);
    *block::cell_at(values, slot) = kept;
}

// A word or get-word bound to a context stands for its value.
Cell resolved(const Cell& value) {
    if ((value.is(Type::word) || value.is(Type::get_word)) && as_word(value).context) return *context::get_word(value);
    return value;
}

// One set-word and value pair of `make`'s spec; pairs it does not take are ignored.
void take_pair(Cell& e, const Cell& name, const Cell& value) {
    switch (field_named(name)) {
    case static_cast<u32>(Field::type):
        if (type_word(value)) set_type(e, value);
        break;
    case static_cast<u32>(Field::key):
        // The whole code point, replacing any key given before.
        if (value.is(Type::char_)) e.w3 = (e.w3 & ~key_mask) | (as_char(value).code_point & key_mask);
        break;
    case static_cast<u32>(Field::flags):
        if (value.is(Type::block)) {
            const u32 n = series::buffer_length(value);
            for (u32 i = as_series(value).index; i < n; ++i) e.w3 |= flag_of(*block::cell_at(value, i));
        }
        break;
    case static_cast<u32>(Field::face):
        if (value.is(Type::object)) store(e, stored_face, value);
        break;
    case static_cast<u32>(Field::window):
        if (value.is(Type::object)) store(e, stored_window, value);
        break;
    case static_cast<u32>(Field::offset):
        if (value.is(Type::pair) || value.is(Type::point2d)) store(e, stored_offset, value);
        break;
    case static_cast<u32>(Field::picked):
        if (value.is(Type::integer)) store(e, stored_picked, value);
        break;
    default: break;
    }
}

// The event is made in the result slot, where the collector finds its block as soon as
// it has one.
Cell* make(Cell* prototype, const Cell* spec, Type) {
    const Cell given = *spec;
    *prototype = Cell{header_of(Type::event) | cellflag::event_from_values, 0, 0, 0};
    if (!given.is(Type::block)) return prototype;
    const u32 n = series::buffer_length(given);
    for (u32 i = as_series(given).index; i + 1 < n; i += 2) {
        const Cell name = *block::cell_at(given, i);
        if (!name.is(Type::set_word)) continue;
        const Cell value = resolved(*block::cell_at(given, i + 1));
        take_pair(*prototype, name, value);
    }
    return prototype;
}

i32 form(const Cell*, Output& out, const Cell*, i32 limit) {
    constexpr std::string_view text = "event";
    out.append_ascii(text);
    return limit - static_cast<i32>(text.size());
}

i32 mold(const Cell* value, Output& out, MoldFlags, const Cell* part, i32 limit, i32) {
    return form(value, out, part, limit);
}

// Events relate only by equality, and any two are equal: their contents are not compared.
i32 compare(const Cell*, const Cell* value2, i32 code) {
    if (!value2->is(Type::event) || !compare_code::asks_equality_or_sort(code)) return not_comparable;
    return 0;
}

Cell* eval_path(Cell* parent, const Cell* element, const Cell* value_to_set, const PathStep& step) {
    const Cell path = step.path ? *step.path : none_cell;
    const u32 n = element->is(Type::word) ? field_named(*element) : 0;
    if (!value_to_set) {
        if (n == 0) raise(ErrorId::script_invalid_path, &path, element);
        *parent = field(*parent, static_cast<Field>(n));
        return parent;
    }
    if (n != static_cast<u32>(Field::type) || !type_word(*value_to_set)) raise(ErrorId::script_bad_path_set, &path, element);
    set_type(*parent, *value_to_set);
    return parent;
}

Cell* pick(Cell* value, const Cell* index) {
    u32 n = 0;
    if (index->is(Type::integer)) {
        const i32 i = integer::get(*index);
        if (i < 1 || i > static_cast<i32>(field_count)) raise(ErrorId::script_out_of_range, index);
        n = static_cast<u32>(i);
    } else {
        n = index->is(Type::word) ? field_named(*index) : 0;
        if (n == 0) raise(ErrorId::script_cannot_use, index, value);
    }
    *value = field(*value, static_cast<Field>(n));
    return value;
}

}  // namespace
}  // namespace zel::event

namespace zel {

constinit const ActionRecord event_actions = [] {
    ActionRecord r;
    r.on_make = event::make;
    r.on_form = event::form;
    r.on_mold = event::mold;
    r.on_eval_path = event::eval_path;
    r.on_compare = event::compare;
    r.on_pick = event::pick;
    return r;
}();

}  // namespace zel
