/*
 * Gives the word family its actions: building a word from another value, writing its name,
 * comparing two words and reporting a slot index. make fills a candidate cell from the spec, asks
 * has_literal whether the target kind can be written with that name, and only then gives the cell
 * the target's header. Names not made of plain letters, digits and hyphens are judged by the
 * lexer, so conversion follows what loading accepts. form writes the bare name, and the mold
 * routines put a mark before or after it. The records at the end let the four child types inherit
 * all but mold from word!.
 */
#include "runtime/datatypes/word.h"

#include <string>

#include "runtime/core/raise.h"
#include "runtime/core/type-families.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/lexer/lexer-words.h"
#include "runtime/lexer/lexer.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/name-compare.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-units.h"
#include "runtime/text/utf8.h"

namespace zel::word {


namespace {

// Does not return, and make relies on that: the default case of its switch ends here with the
// candidate cell still unfilled.
[[noreturn]] void bad_to_arg(Type target, const Cell* spec) {
    const Cell type = datatype::of(target);
    raise(ErrorId::script_bad_to_arg, &type, spec);
}

bool is_plain_word_type(Type t) {
    return t == Type::word || t == Type::set_word || t == Type::lit_word || t == Type::get_word;
}

Cell one_char_string(u32 cp) {
    const u32 unit = unicode::unit_for(cp);
    const Node str = memory::alloc_units(1, unit);
    Buffer* b = node::buffer(str);
    unicode::write_unit(b->head_ptr(), unit, cp);
    // The tail advances by the width of the unit, not by 1, since a wide code point takes more
    // than one byte.
    b->tail = b->head + unit;
    return Cell{header_of(Type::string), 0, str, 0};
}

// The word that the text names: one word and nothing else, not even a NUL, at which the
// lexer stops ("a^@b" read as "a"). False for any other text, a syntax fault included,
// which the caller refuses naming the text and the type asked for.
bool word_of_text(const Cell& text, Cell& word) {
    for (u32 i = 0, n = chars_from_position(text); i < n; ++i)
        if (char_at(text, i) == 0) return false;
    // Loading can succeed with a value that is no word, so the type is tested too. Refinements and
    // issues pass here; make decides afterwards whether their names suit the target.
    return lexer::load_exactly_one(text, word) && any_word_type(word.type());
}

bool word_and_lit_word(Type t1, Type t2) {
    return (t1 == Type::word && t2 == Type::lit_word) || (t1 == Type::lit_word && t2 == Type::word);
}

// The prefix uses up one character of the limit before the name is written: with limit 10, `'abc`
// passes 9 to form and returns 6.
i32 mold_with_prefix(const Cell* value, Output& out, const Cell* part, i32 limit, char prefix) {
    out.append_char(static_cast<u8>(prefix));
    return form(value, out, part, limit - 1);
}

i32 mold_lit_word(const Cell* value, Output& out, MoldFlags, const Cell* part, i32 limit, i32) {
    return mold_with_prefix(value, out, part, limit, '\'');
}

i32 mold_get_word(const Cell* value, Output& out, MoldFlags, const Cell* part, i32 limit, i32) {
    return mold_with_prefix(value, out, part, limit, ':');
}

i32 mold_refinement(const Cell* value, Output& out, MoldFlags, const Cell* part, i32 limit, i32) {
    return mold_with_prefix(value, out, part, limit, '/');
}

i32 mold_set_word(const Cell* value, Output& out, MoldFlags, const Cell* part, i32 limit, i32) {
    const i32 left = form(value, out, part, limit);
    out.append_char(':');
    // The colon is taken off after the name: with limit 10, `abc:` leaves 7 from form and 6 here.
    return left - 1;
}

i32 mold_word(const Cell* value, Output& out, MoldFlags, const Cell* part, i32 limit, i32) {
    return form(value, out, part, limit);
}

// Overwrites its argument with the answer. Slots count from 0 but are reported from 1; a word
// without a slot gives none.
Cell* index_of(Cell* value) {
    *value = value->w3 == context::no_index ? none_cell
                                            : Cell{header_of(Type::integer), 0, value->w3 + 1, 0};
    return value;
}

}  // namespace

bool any_word_type(Type t) { return in_family(t, family::all_word); }

namespace {

// A name of letters, then letters, digits and "-": every kind's literal holds it.
bool plain_name(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Setting bit 0x20 turns `A` (0x41) into `a` (0x61), so one range covers both cases. Bytes
        // from 0x80 up fail, which leaves non-ASCII names to the lexer.
        const char c = static_cast<char>(name[i] | 0x20);
        if (!(c >= 'a' && c <= 'z') && !(i > 0 && ((c >= '0' && c <= '9') || name[i] == '-'))) return false;
    }
    return true;
}

}  // namespace

bool has_literal(Type kind, u32 sym) {
    const std::string_view name = symbol::name(sym);
    if (plain_name(name)) return true;
    std::string literal(name);
    switch (kind) {
    case Type::set_word: literal.push_back(':'); break;
    case Type::get_word: literal.insert(0, 1, ':'); break;
    case Type::lit_word: literal.insert(0, 1, '\''); break;
    case Type::refinement: literal.insert(0, 1, '/'); break;
    case Type::issue: literal.insert(0, 1, '#'); break;
    default: break;
    }
    return lexer::scan_name(literal) == kind;
}

bool is_named(const Cell& value, std::string_view name) {
    // The type is tested first, because word 2 of other values need not be a symbol.
    return in_family(value.type(), family::any_word) &&
           compare_names(symbol::name(value.w2), name, compare_code::equal) == 0;
}

Cell make_global(const char* name) { return context::make_global_word(symbol::intern_cstring(name), true); }

Cell* init_global(u32 sym, Cell& out) {
    const Cell named{header_of(Type::word), 0, sym, context::no_index};
    const u32 index = context::add_word(context::global, named);
    cell::set_type(&out, Type::word);
    out.w1 = context::global;
    out.w2 = sym;
    out.w3 = index;
    return &out;
}

// The answer is assembled in a local cell and copied to `result` last, so a refused spec leaves
// `result` as it was.
Cell* make(Cell* result, const Cell* spec, Type target) {
    Cell out;
    switch (spec->type()) {
    case Type::word:
    case Type::set_word:
    case Type::lit_word:
    case Type::get_word:
        // The context and slot come along with the symbol, so the new word keeps the binding of
        // the old one.
        out = *spec;
        break;
    case Type::refinement:
    case Type::issue: {
        // The bare name, without its `/` or `#`, must itself scan as one of the four word forms.
        // The copy is then bound in the global context, unlike the forms above.
        const Type token = lexer::scan_name(symbol::name(spec->w2));
        if (!is_plain_word_type(token)) bad_to_arg(target, spec);
        out = *spec;
        context::bind_word(context::global, out);
        break;
    }
    case Type::string:
        if (!word_of_text(*spec, out)) bad_to_arg(target, spec);
        break;
    case Type::char_:
        if (!word_of_text(one_char_string(spec->w2), out)) bad_to_arg(target, spec);
        break;
    case Type::datatype:
        // init_global sets only the type and words 1 to 3, so the cell needs a header beforehand.
        out = Cell{header_of(Type::word), 0, 0, 0};
        init_global(symbol::intern_cstring(type_info(static_cast<Type>(spec->w1)).name), out);
        break;
    case Type::logic:
        out = Cell{header_of(Type::word), 0, 0, 0};
        init_global(spec->w1 ? sym::true_ : sym::false_, out);
        break;
    default:
        bad_to_arg(target, spec);
    }
    // what no literal of the target's kind can hold is refused, as it would load back as
    // other values
    if (spec->type() != target && !has_literal(target, out.w2)) bad_to_arg(target, spec);
    // The kinds share one cell layout, so the header alone turns the candidate into the target
    // kind.
    out.header = header_of(target);
    *result = out;
    return result;
}

// The whole name is appended even when it exceeds the limit, so the return value can be negative:
// `abc` with limit 2 gives -1.
i32 form(const Cell* value, Output& out, const Cell*, i32 limit) {
    const std::string_view name = symbol::name(value->w2);
    const u8* p = reinterpret_cast<const u8*>(name.data());
    const u8* end = p + name.size();
    i32 appended = 0;
    while (p < end) {
        std::size_t available = static_cast<std::size_t>(end - p);
        // `available` goes in as the bytes left and comes back as the bytes used. A byte that does
        // not decode is written as its own code and skipped singly, so the loop always advances.
        const i32 cp = unicode::decode_utf8_char(p, available);
        out.append_char(cp < 0 ? *p : static_cast<u32>(cp));
        p += cp < 0 ? 1 : available;
        ++appended;
    }
    return limit - appended;
}

i32 compare(const Cell* value1, const Cell* value2, i32 code) {
    const Type t1 = value1->type();
    const Type t2 = value2->type();
    if ((t2 == Type::issue && t1 != Type::issue) || !any_word_type(t2)) return not_comparable;
    const u32 s1 = value1->w2;
    const u32 s2 = value2->w2;
    const bool same_name = symbol::canonical_id(s1) == symbol::canonical_id(s2);
    switch (code) {
    case compare_code::equal:
    case compare_code::not_equal:
    case compare_code::find:
        // not_equal also yields 0 for matching names; turning that into a truth value is left to
        // the caller.
        return same_name ? 0 : 1;
    case compare_code::strict_equal:
        // Spelling counts here: `Abc` and `abc` share a canonical id but are different symbols, so
        // they are equal yet not strictly equal.
        return t1 == t2 && s1 == s2 ? 0 : 1;
    case compare_code::same:
        // Two words spelled alike but bound to different contexts are not the same.
        return t1 == t2 && s1 == s2 && value1->w1 == value2->w1 ? 0 : 1;
    case compare_code::equality_10:
        // A word matches a lit-word in this mode and the next; this one demands the same spelling,
        // the next accepts any case.
        return (word_and_lit_word(t1, t2) || t1 == t2) && s1 == s2 ? 0 : 1;
    case compare_code::equality_11:
        return (word_and_lit_word(t1, t2) || t1 == t2) && same_name ? 0 : 1;
    default:
        return compare_names(symbol::name(s1), symbol::name(s2), code);
    }
}

}  // namespace zel::word

namespace zel {

constinit const ActionRecord word_actions = [] {
    ActionRecord r;
    r.on_make = word::make;
    r.on_to = word::make;
    r.on_form = word::form;
    r.on_mold = word::mold_word;
    r.on_compare = word::compare;
    r.on_index_q = word::index_of;
    return r;
}();

namespace {

// A slot marked `inherit` is served by the parent type's routine, so a change to word's routines
// reaches the children as well.
constexpr ActionRecord child_of_word(sig::on_mold mold) {
    ActionRecord r;
    r.on_make = inherit;
    r.on_to = inherit;
    r.on_form = inherit;
    r.on_mold = mold;
    r.on_compare = inherit;
    r.on_index_q = inherit;
    return r;
}

}  // namespace

constinit const ActionRecord lit_word_actions = child_of_word(word::mold_lit_word);
constinit const ActionRecord set_word_actions = child_of_word(word::mold_set_word);
constinit const ActionRecord get_word_actions = child_of_word(word::mold_get_word);
constinit const ActionRecord refinement_actions = child_of_word(word::mold_refinement);

}  // namespace zel
