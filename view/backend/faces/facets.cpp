/*
 * Gives the backend its access to object fields, words and flags. Reads are lenient: a missing
 * field gives none and an unbound word unset. Stores are not: both go through set_field, which
 * expects an object that has the field, so callers check the count first.
 */
#include "view/backend/faces/facets.h"

#include <unordered_map>

#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/core/type-families.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"

namespace zel::gui {

namespace {

struct FlagRow {
    u32 bit;
    const char* word;
};

// Expanded from the same list as the face_flag enum, so each flag's constant and its word carry
// the same bit.
constexpr FlagRow flag_rows[] = {
#define ZEL_FACE_FLAG(bit, name, text) {bit, text},
#include "view/backend/faces/face-flags.def"
#undef ZEL_FACE_FLAG
};

u32 flag_bit(const Cell& item) {
    for (const FlagRow& row : flag_rows)
        if (word::is_named(item, row.word)) return row.bit;
    raise(ErrorId::script_invalid_arg, &item);
}

}  // namespace

u32 get_flags(const Cell& flags) {
    if (in_family(flags.type(), family::any_word)) return flag_bit(flags);
    if (!flags.is(Type::block)) return 0;
    u32 bits = 0;
    const u32 n = series::buffer_length(flags);
    // Bits are ORed, so a repeated flag changes nothing and an empty block gives 0.
    for (u32 i = as_series(flags).index; i < n; ++i) bits |= flag_bit(*block::cell_at(flags, i));
    return bits;
}

Cell object_field(const Cell& obj, u32 index) {
    return obj.is(Type::object) && index < object::field_count(obj) ? object::values_head(obj)[index] : none_cell;
}

bool is_word_named(const Cell& value, const char* name) {
    if (!in_family(value.type(), family::any_word)) return false;
    // Each update of a face asks types and field names many times: the names asked
    // (literals, a few dozen) are interned once, and compare by canonical symbol.
    static std::unordered_map<const char*, u32> canonical;
    // The key is the pointer, not the text: a buffer reused for another name would get the first
    // name's symbol. Equal literals at different addresses merely take an entry each.
    auto [at, fresh] = canonical.try_emplace(name, 0);
    if (fresh) at->second = symbol::canonical_id(symbol::intern_cstring(name));
    return symbol::canonical_id(value.w2) == at->second;
}

bool face_type_is(const Cell& face, const char* name) {
    const Cell type = object_field(face, face_field::type);
    // Stricter than is_word_named, which takes every kind of word: here the type must be a plain
    // word!.
    return type.is(Type::word) && is_word_named(type, name);
}

// Zero and empty series count as on.
bool logic_on(const Cell& value) { return !(value.is(Type::none) || (value.is(Type::logic) && !as_logic(value).value)); }

Cell value_of_word(const Cell& word) {
    // The binding is tested before the lookup, so get_word is not called for an unbound word.
    if (!as_word(word).context || as_word(word).index == context::no_index) return unset_cell;
    const Cell* value = context::get_word(word);
    return value ? *value : unset_cell;
}

namespace {

void set_field(const Cell& obj, u32 index, const Cell& value, bool notify) {
    const Node ctx = as_object(obj).context;
    Cell word = *context::word_at(ctx, index);
    // The word is a copy, so giving it the field's index directs the store to that slot without
    // altering the context's own word.
    as_word(word).index = index;
    context::set_in(word, value, ctx, notify);
}

}  // namespace

void store_field_quietly(const Cell& obj, u32 index, const Cell& value) { set_field(obj, index, value, false); }

void store_field(const Cell& obj, u32 index, const Cell& value) { set_field(obj, index, value, true); }

}  // namespace zel::gui
