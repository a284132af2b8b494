// The natives of GUI events: sending an event to the backend, the flag test of face
// facets, and the readings of shown faces that the event loop and `show` make each time.
#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/face-fields.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/word.h"
#include "runtime/names/symbol.h"
#include "runtime/natives/frame-args.h"
#include "runtime/natives/natives.h"

namespace zel::natives {

// Without a backend nothing is sent.
void send_event_os(const i32*) {
    const Cell event = arg(0);
    const bool queued = logic::get(arg(1));
    set_result(logic::cell(hooks::send_event && hooks::send_event(event, queued)));
}

namespace {

bool same_spelling(const Cell& word, const Cell& flag) {
    return symbol::canonical_id(as_word(word).symbol) == symbol::canonical_id(as_word(flag).symbol);
}

}  // namespace

// A word facet is the flag or not; a block holds it as a word or lit-word, from its
// position on.
void find_flag_q(const i32*) {
    const Cell facet = arg(0);
    const Cell flag = arg(1);
    bool found = false;
    if (facet.is(Type::word)) {
        found = same_spelling(facet, flag);
    } else if (facet.is(Type::block)) {
        const u32 n = series::buffer_length(facet);
        for (u32 i = as_series(facet).index; i < n && !found; ++i) {
            const Cell item = *block::cell_at(facet, i);
            found = (item.is(Type::word) || item.is(Type::lit_word)) && same_spelling(item, flag);
        }
    }
    set_result(logic::cell(found));
}

namespace {

// A face made from the GUI engine's prototype has the prototype's class and its fields at the
// prototype's places, which the backend reads too. An object of another class in a face's
// place is read by its names, in the language.
const Cell* face_fields_of(const Cell& value) {
    if (!value.is(Type::object) || as_object(value).class_id != standard::class_id::face) return nullptr;
    if (object::field_count(value) < face_field::count) return nullptr;
    return object::values_head(value);
}

// The last value of a block from its head, none when it is empty.
Cell last_of(const Cell& b) {
    const u32 n = series::buffer_length(b);
    return n == 0 ? none_cell : *block::cell_at(b, n - 1);
}

}  // namespace

// The window whose loop do-events runs: on the first screen whose pane's last face is a
// window with a state block, that window; none when no screen has one; false when a screen
// or such a last value is an object not of the face class, which the caller reads itself.
void loop_window(const i32*) {
    const Cell screens = arg(0);
    const u32 n = series::buffer_length(screens);
    for (u32 i = as_series(screens).index; i < n; ++i) {
        const Cell* screen = face_fields_of(*block::cell_at(screens, i));
        if (!screen) {
            set_result(logic::cell(false));
            return;
        }
        if (!screen[face_field::pane].is(Type::block)) continue;
        const Cell window = last_of(screen[face_field::pane]);
        if (!window.is(Type::object)) continue;
        const Cell* fields = face_fields_of(window);
        if (!fields) {
            set_result(logic::cell(false));
            return;
        }
        if (fields[face_field::state].is(Type::block)) {
            set_result(window);
            return;
        }
    }
    set_result(none_cell);
}

// Whether a face is shown and stands alone, so that showing it only hands its changes to
// the backend: an object with no pane block, not a window, whose state block holds a
// handle and no deferred deep change. None when a reading of the language could raise or
// decide otherwise: an object not of the face class, a type word of another kind, a state
// whose first value is unset or whose third is neither none nor a series.
void face_alone_q(const i32*) {
    const Cell face = arg(0);
    if (!face.is(Type::object)) {
        set_result(logic::cell(false));
        return;
    }
    const Cell* fields = face_fields_of(face);
    if (!fields) {
        set_result(none_cell);
        return;
    }
    static const u32 window = symbol::canonical_id(symbol::intern_cstring("window"));
    const Cell& type = fields[face_field::type];
    const Cell& state = fields[face_field::state];
    if (type.is(Type::word)) {
        if (symbol::canonical_id(as_word(type).symbol) == window) {
            set_result(logic::cell(false));
            return;
        }
    } else if (word::any_word_type(type.type())) {
        set_result(none_cell);
        return;
    }
    if (fields[face_field::pane].is(Type::block) || !state.is(Type::block)) {
        set_result(logic::cell(false));
        return;
    }
    const u32 length = series::buffer_length(state), at = as_series(state).index;
    const Cell handle = at < length ? *block::cell_at(state, at) : none_cell;
    const Cell pending = at + 2 < length ? *block::cell_at(state, at + 2) : none_cell;
    if (handle.is(Type::unset) || !(pending.is(Type::none) || series::any_series(pending.type()))) {
        set_result(none_cell);
        return;
    }
    set_result(logic::cell(logic::truthy(handle) && (pending.is(Type::none) || series::at_tail(pending))));
}

// Marks the change of a face's field in its state block: the field's change bit (bit n - 1
// for the field at position n, none past the 31st) is ORed into the state's second value
// through the block's own poke, as `state/2: state/2 or bit` does. False, marking nothing,
// when the reading of the language could differ: an object not of the face class, a state
// that is no block or whose second value is no integer.
void mark_face_change(const i32*) {
    const Cell face = arg(0);
    const Cell word = arg(1);
    const Cell* fields = face_fields_of(face);
    if (!fields || !fields[face_field::state].is(Type::block)) {
        set_result(logic::cell(false));
        return;
    }
    Cell state = fields[face_field::state];
    const u32 at = as_series(state).index;
    if (at + 1 >= series::buffer_length(state) || !block::cell_at(state, at + 1)->is(Type::integer)) {
        set_result(logic::cell(false));
        return;
    }
    const i32 position = object::field_index(face, word) + 1;
    if (position >= 1 && position <= 31) {
        const i32 bits = as_integer(*block::cell_at(state, at + 1)).value | static_cast<i32>(1u << (position - 1));
        const Cell second = integer::cell(2);
        const Cell value = integer::cell(bits);
        actions_of(state).on_poke(&state, &second, &value);
    }
    set_result(logic::cell(true));
}

}  // namespace zel::natives
