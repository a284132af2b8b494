// The JSON codec's routines. load-json tries the runtime's reading first: it does exactly
// what the grammar would have done, or declines and leaves everything as it found it, so
// that the grammar runs and reports as it always has (errors, positions, deep nesting).
// to-json's writing is the runtime's alone: a walk of values through the cycle guard, as
// every other walk goes.
#include "runtime/natives/json-routines.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/core/type-families.h"
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/string-storage.h"
#include "runtime/datatypes/word.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/stack.h"
#include "runtime/lexer/lexer.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/symbol.h"
#include "runtime/text/cycle.h"
#include "runtime/text/decimal-parse.h"
#include "runtime/text/string-units.h"
#include "runtime/text/utf8.h"

namespace zel::routines {
namespace {

// Nesting that the runtime reads; a deeper text goes to the grammar, whose parse stack sets
// the limit.
constexpr u32 deepest = 128;

// ---- escapes ------------------------------------------------------------------------

// The four hexadecimal digits at unit `at` of a string's units as a number, or -1.
i32 hex4(const u8* head, u32 unit, u32 at) {
    i32 value = 0;
    for (u32 i = 0; i < 4; ++i) {
        const u32 c = unicode::read_unit(head + (at + i) * unit, unit);
        i32 digit;
        if (c >= '0' && c <= '9') digit = static_cast<i32>(c - '0');
        else if (c >= 'A' && c <= 'F') digit = static_cast<i32>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') digit = static_cast<i32>(c - 'a' + 10);
        else return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Resolves JSON escapes in place from the string's index: each character is read at a
// read index and written back at a write index that never passes it, so the text only
// shrinks. A character wider than the string's units widens them first; indexes count
// characters, so they hold across the change. A high surrogate escape followed by a low
// one is one character; a lone surrogate of either half is that character, as to-json
// writes it; a bad escape or a cut one is refused (false), the text being left as far as
// it got.
bool resolve_escapes(const Cell& str) {
    Buffer* b = node::buffer(str.w2);
    u32 unit = b->unit();
    const u32 count = b->used() / unit;
    u32 read = std::min(str.w1, count);
    u32 write = read;
    while (read < count) {
        const u8* head = b->head_ptr();
        u32 c = unicode::read_unit(head + read * unit, unit);
        ++read;
        if (c == '\\') {
            if (read == count) return false;
            const u32 e = unicode::read_unit(head + read * unit, unit);
            ++read;
            switch (e) {
            case '"':
            case '\\':
            case '/': c = e; break;
            case 'b': c = 8; break;
            case 'f': c = 12; break;
            case 'n': c = 10; break;
            case 'r': c = 13; break;
            case 't': c = 9; break;
            case 'u': {
                const i32 v = count - read >= 4 ? hex4(head, unit, read) : -1;
                if (v < 0) return false;
                read += 4;
                c = static_cast<u32>(v);
                if (c >= 0xD800 && c <= 0xDBFF && count - read >= 6 &&
                    unicode::read_unit(head + read * unit, unit) == '\\' &&
                    unicode::read_unit(head + (read + 1) * unit, unit) == 'u') {
                    const i32 low = hex4(head, unit, read + 2);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        read += 6;
                        c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<u32>(low) - 0xDC00);
                    }
                }
                break;
            }
            default: return false;
            }
        }
        if (unicode::unit_for(c) > unit) {
            unit = unicode::unit_for(c);
            b = unicode::widen(b, unit, 0);
        }
        unicode::write_unit(b->head_ptr() + write * unit, unit, c);
        ++write;
    }
    b->tail = b->head + write * unit;
    return true;
}

// ---- reading ------------------------------------------------------------------------

bool blank(u32 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool digit(u32 c) { return c >= '0' && c <= '9'; }

// One reading of a text as the decoder's grammar reads it. Every value is appended to the
// block gathering its container as soon as it is made; those blocks are held by one block
// on the evaluation stack, so the collector sees all of them. Any step that fails answers
// false.
class Reader {
public:
    // `scratch` and `known` are empty blocks that the collector sees: the first holds the
    // scratch blocks, the second what the names became.
    Reader(const Cell& input, const Cell& first_chars, const Cell& word_chars, const Cell& scratch,
           const Cell& known)
        : node_(input.w2), first_chars_(first_chars), word_chars_(word_chars), scratch_(scratch), known_(known) {
        const Buffer* b = node::buffer(node_);
        unit_ = b->unit();
        end_ = b->used() / unit_;
        pos_ = std::min(input.w1, end_);
    }

    // The whole text, blanks around one value.
    bool document(const Cell& holder) {
        if (!value_into(holder)) return false;
        blanks();
        return pos_ == end_;
    }

private:
    u32 at(u32 i) const { return unicode::read_unit(node::buffer(node_)->head_ptr() + u64{i} * unit_, unit_); }
    // The next character, or 0 at the end (0 starts nothing the grammar takes).
    u32 next() const { return pos_ < end_ ? at(pos_) : 0; }

    void blanks() {
        const u8* head = node::buffer(node_)->head_ptr();
        while (pos_ < end_ && blank(unicode::read_unit(head + u64{pos_} * unit_, unit_))) ++pos_;
    }

    bool value_into(const Cell& holder) {
        blanks();
        switch (next()) {
        case '{': return container_into(holder, true);
        case '[': return container_into(holder, false);
        case '"': {
            u32 from = 0;
            bool escaped = false;
            if (!string_extent(from, escaped)) return false;
            const Cell text = *block::append_value(holder, string_of(from, pos_ - 1));
            return !escaped || resolve_escapes(text);
        }
        case 't': return keyword("true", true_cell, holder);
        case 'f': return keyword("false", false_cell, holder);
        case 'n': return keyword("null", none_cell, holder);
        default: return number_into(holder);
        }
    }

    bool keyword(std::string_view name, const Cell& value, const Cell& holder) {
        if (end_ - pos_ < name.size()) return false;
        for (const char c : name)
            if (at(pos_++) != static_cast<u8>(c)) return false;
        block::append_value(holder, value);
        return true;
    }

    // From an opening quote to behind the closing one: `from` is the first character of
    // the content; false when a character below 32 or a bad escape comes first, or the
    // end. The escapes are checked as the grammar checks them, not resolved.
    bool string_extent(u32& from, bool& escaped) {
        const u8* head = node::buffer(node_)->head_ptr();
        const auto read = [&](u32 i) { return unicode::read_unit(head + u64{i} * unit_, unit_); };
        from = ++pos_;
        while (pos_ < end_) {
            const u32 c = read(pos_++);
            if (c == '"') return true;
            if (c < 32) return false;
            if (c != '\\') continue;
            if (pos_ == end_) return false;
            escaped = true;
            const u32 e = read(pos_++);
            if (e == 'u') {
                if (end_ - pos_ < 4) return false;
                for (u32 i = 0; i < 4; ++i, ++pos_) {
                    const u32 h = read(pos_);
                    if (!digit(h) && !(h >= 'A' && h <= 'F') && !(h >= 'a' && h <= 'f')) return false;
                }
            } else if (std::u32string_view(U"\"t\\/nrbf").find(static_cast<char32_t>(e)) == std::u32string_view::npos) {
                return false;
            }
        }
        return false;
    }

    // A new string! of the units from `from` to `to`, at the text's width.
    Cell string_of(u32 from, u32 to) const { return string::copy_units(node_, from, to); }

    bool number_into(const Cell& holder) {
        const u32 start = pos_;
        if (next() == '-') ++pos_;
        if (next() == '0') ++pos_;
        else if (next() >= '1' && next() <= '9')
            while (digit(next())) ++pos_;
        else return false;
        bool fraction = false;
        if (next() == '.' && pos_ + 1 < end_ && digit(at(pos_ + 1))) {
            fraction = true;
            ++pos_;
            while (digit(next())) ++pos_;
        }
        if (next() == 'e' || next() == 'E') {
            u32 p = pos_ + 1;
            if (p < end_ && (at(p) == '+' || at(p) == '-')) ++p;
            if (p < end_ && digit(at(p))) {
                fraction = true;
                pos_ = p;
                while (digit(next())) ++pos_;
            }
        }
        std::string text(pos_ - start, '\0');
        for (u32 i = start; i < pos_; ++i) text[i - start] = static_cast<char>(at(i));
        Cell value;
        if (fraction) {
            // to float! of the text
            int left = 0;
            const double d = decimal::parse_double(text.data(), text.data() + text.size(), 0, left);
            if (left != 0) return false;
            value = float_::cell(d);
        } else if (text.size() < 10) {
            // to integer! of at most nine characters, sign included: always in range
            i32 n = 0;
            for (const char c : text)
                if (c != '-') n = n * 10 + (c - '0');
            value = integer::cell(text[0] == '-' ? -n : n);
        } else {
            // A longer one is left to `do` of its text (the lexer's integer or float).
            return false;
        }
        block::append_value(holder, value);
        return true;
    }

    // An array's values, or an object's names and values (a map made of them at the end),
    // gathered in the scratch block of their depth and then copied to a block of their
    // size, which is appended to the holder. A map with fewer pairs than the names (names
    // equal but for case, or repeated) is the grammar's to make.
    bool container_into(const Cell& holder, bool object) {
        if (++depth_ > deepest) return false;
        ++pos_;
        if (block::length(scratch_) < static_cast<i32>(depth_)) block::make_in(scratch_, 8);
        const Cell items = *block::cell_at(scratch_, depth_ - 1);
        block::set_tail(items, 0);
        const u32 close = object ? '}' : ']';
        blanks();
        if (next() == close) {
            ++pos_;
        } else {
            for (;;) {
                if (object && !name_into(items)) return false;
                if (!value_into(items)) return false;
                blanks();
                const u32 c = next();
                ++pos_;
                if (c == close) break;
                if (c != ',') return false;
            }
        }
        Cell* made = stack::push_slot();
        block::clone(items, false, false, made);
        if (object) {
            const u32 names = static_cast<u32>(block::length(items)) / 2;
            map::from_pairs(made, made->w2);
            if (map::entry_count(*made) < names) return false;
        }
        block::append_value(holder, *made);
        stack::drop(1);
        --depth_;
        return true;
    }

    // A member's name and its colon. The name is the word of its text when the text has a
    // word's form and the word keeps it, else the string; names without escapes are judged
    // once per reading.
    bool name_into(const Cell& pairs) {
        blanks();
        u32 from = 0;
        bool escaped = false;
        if (next() != '"' || !string_extent(from, escaped)) return false;
        const u32 to = pos_ - 1;
        blanks();
        if (next() != ':') return false;
        ++pos_;
        if (!escaped) {
            text_.clear();
            for (u32 i = from; i < to; ++i) text_.push_back(static_cast<char32_t>(at(i)));
            const auto known = names_.find(text_);
            if (known != names_.end()) {
                const Cell word = *block::cell_at(known_, known->second);
                block::append_value(pairs, word.is(Type::none) ? string_of(from, to) : word);
                return true;
            }
        }
        const Cell name = *block::append_value(pairs, string_of(from, to));
        if (escaped) {
            if (!resolve_escapes(name)) return false;
            text_.clear();
            for (u32 i = 0, n = chars_from_position(name); i < n; ++i)
                text_.push_back(static_cast<char32_t>(char_at(name, i)));
        }
        const Cell word = word_of(name);
        if (!word.is(Type::none)) *block::cell_at(pairs, static_cast<u32>(block::length(pairs)) - 1) = word;
        if (!escaped) {
            names_.emplace(text_, static_cast<u32>(block::length(known_)));
            block::append_value(known_, word);
        }
        return true;
    }

    // The word that `to word!` makes of the name in text_ (held in `name`) when its first
    // character is in the first set, the others in the word set, the conversion succeeds
    // and the word's text is the name's, unchanged; none otherwise.
    Cell word_of(const Cell& name) {
        if (text_.empty()) return none_cell;
        const bitset::Members first = bitset::members_of(first_chars_);
        const bitset::Members rest = bitset::members_of(word_chars_);
        if (!first.has(text_[0])) return none_cell;
        for (std::size_t i = 1; i < text_.size(); ++i)
            if (!rest.has(text_[i])) return none_cell;
        Cell word;
        const exits::Mark mark = exits::mark();
        try {
            word::make(&word, &name, Type::word);
        } catch (const ErrorThrow&) {
            exits::restore(mark);
            return none_cell;
        }
        std::u32string spelled;
        const std::string_view utf8 = symbol::name(word.w2);
        const u8* p = reinterpret_cast<const u8*>(utf8.data());
        for (std::size_t i = 0; i < utf8.size();) {
            std::size_t available = utf8.size() - i;
            const i32 c = unicode::decode_utf8_char(p + i, available);
            if (c < 0) return none_cell;
            spelled.push_back(static_cast<char32_t>(c));
            i += available;
        }
        return spelled == text_ ? word : none_cell;
    }

    Node node_;
    u32 unit_ = 1;
    u32 end_ = 0;
    u32 pos_ = 0;
    u32 depth_ = 0;
    Cell first_chars_;
    Cell word_chars_;
    // The blocks in which containers are gathered, one for each depth.
    Cell scratch_;
    // What each name without escapes became: its word, or none for the string.
    Cell known_;
    std::u32string text_;
    // A name's text and the index of what it became in known_.
    std::unordered_map<std::u32string, u32> names_;
};

// ---- writing ------------------------------------------------------------------------

// One writing of a value as to-json writes it, into its output string.
class Writer {
public:
    Writer(const Cell& output, const Cell& indent, const Cell& normal_chars)
        : out_(output.w2), indent_(indent), normal_chars_(normal_chars) {
        const bitset::Members normal = bitset::members_of(normal_chars_);
        for (u32 c = 0; c < 128; ++c) ascii_normal_[c] = normal.has(c);
    }

    // The value: none, logic values and numbers as JSON's literals; a string, another
    // string formed, anything else molded, as a JSON string; a block, map or object (any
    // other block as the block of its values) as an array or an object.
    void value(const Cell& v) {
        switch (v.type()) {
        case Type::none: out_.append_ascii("null"); return;
        case Type::logic: out_.append_ascii(as_logic(v).value ? "true" : "false"); return;
        case Type::integer: out_.append_ascii(integer::to_decimal_text(integer::get(v)).view()); return;
        case Type::float_:
        case Type::percent: return number(v);
        case Type::string: return string_text(v);
        case Type::map:
        case Type::object: return container(v);
        default: break;
        }
        if (in_family(v.type(), family::any_block)) return container(v);
        Output text;
        if (in_family(v.type(), family::any_string)) form_value(v, text, nullptr, no_limit);
        else mold_value(v, text, MoldFlags{}, nullptr, no_limit, 0);
        string_text(text.value());
    }

private:
    bool normal(u32 c) const { return c < 128 ? ascii_normal_[c] : bitset::members_of(normal_chars_).has(c); }

    // The mold of the value as a float!, which must be a number's text: an infinity or
    // NaN raises script/invalid-data naming that text.
    void number(const Cell& v) {
        const u32 start = out_.length();
        mold_value(float_::cell(float_::get(v)), out_, MoldFlags{}, nullptr, no_limit, 0);
        const u32 end = out_.length();
        for (u32 i = start; i < end; ++i) {
            if (out_.at(i) != '#') continue;
            Output text;
            for (u32 j = start; j < end; ++j) text.append_char(out_.at(j));
            out_.limit_length(start);
            raise(ErrorId::script_invalid_data, &text.value());
        }
    }

    // The text from its position between double quotes, runs of normal characters as they
    // are, the others escaped.
    void string_text(const Cell& s) {
        out_.append_char('"');
        const u32 count = chars_from_position(s);
        for (u32 i = 0; i < count;) {
            u32 j = i;
            {
                const unicode::Units units = unicode::units_of(s, -1);
                while (j < count && normal(string::unit_at(units, j))) ++j;
            }
            if (j > i) out_.append_text(Cell{s.header, s.w1 + i, s.w2, 0}, j - i);
            if (j == count) break;
            escape(char_at(s, j));
            i = j + 1;
        }
        out_.append_char('"');
    }

    void escape(u32 c) {
        switch (c) {
        case '"': out_.append_ascii("\\\""); return;
        case '\\': out_.append_ascii("\\\\"); return;
        case 8: out_.append_ascii("\\b"); return;
        case 12: out_.append_ascii("\\f"); return;
        case 10: out_.append_ascii("\\n"); return;
        case 13: out_.append_ascii("\\r"); return;
        case 9: out_.append_ascii("\\t"); return;
        default: break;
        }
        if (c <= 0xFFFF) {
            hex_escape(c);
        } else {
            hex_escape(0xD800 + ((c - 0x10000) >> 10));
            hex_escape(0xDC00 + ((c - 0x10000) & 1023));
        }
    }

    void hex_escape(u32 c) {
        static constexpr char digits[] = "0123456789ABCDEF";
        const char text[6] = {'\\', 'u', digits[(c >> 12) & 15], digits[(c >> 8) & 15], digits[(c >> 4) & 15],
                              digits[c & 15]};
        out_.append_ascii(std::string_view(text, 6));
    }

    bool pretty() const { return !indent_.is(Type::none); }

    // A line feed, then the indentation once per level.
    void new_line() {
        out_.append_char('\n');
        for (u32 i = 0; i < level_; ++i) out_.append_text(indent_, static_cast<u32>(no_limit));
    }

    // An array of a block's values from its position, an object of a map's pairs or of an
    // object's fields: the elements between brackets or braces, separated by commas; in
    // pretty output one a line, indented one level deeper than the brackets. Empty, the two
    // characters alone. A container met again inside itself raises internal/no-cycle, one
    // nested deeper than the walks of values go internal/too-deep.
    void container(const Cell& v) {
        const bool fields = v.is(Type::object);
        const Node node = fields ? as_object(v).context : v.w2;
        cycle::refuse_cycle(node);
        const cycle::Entry inside(node);
        const bool object = fields || v.is(Type::map);
        const i32 count = fields ? static_cast<i32>(object::field_count(v))
                          : object ? static_cast<i32>(map::entry_count(v))
                                   : block::length(v);
        if (count <= 0) {
            out_.append_ascii(object ? "{}" : "[]");
            return;
        }
        out_.append_char(object ? '{' : '[');
        if (pretty()) {
            ++level_;
            new_line();
        }
        u32 index = 0;
        Cell key;
        Cell item;
        for (i32 i = 0; i < count; ++i) {
            if (i > 0) {
                out_.append_char(',');
                if (pretty()) new_line();
            }
            if (fields) {
                key = *object::node_word_at(node, static_cast<u32>(i));
                item = object::values_head(v)[i];
            } else if (object) {
                map::next_pair(v, index, key, item);
                index += 2;
            } else {
                item = *block::cell_at(v, v.w1 + static_cast<u32>(i));
            }
            if (object) {
                name(key);
                out_.append_ascii(pretty() ? ": " : ":");
            }
            value(item);
        }
        if (pretty()) {
            --level_;
            new_line();
        }
        out_.append_char(object ? '}' : ']');
    }

    // A member's name as a JSON string: a word formed, a string as it is, anything else
    // molded.
    void name(const Cell& key) {
        if (key.is(Type::string)) return string_text(key);
        if (word::any_word_type(key.type())) {
            // Most words are spelled in ASCII characters that need no escape: as they are.
            const std::string_view spelled = symbol::name(key.w2);
            bool plain = true;
            for (const char c : spelled) plain = plain && static_cast<u8>(c) < 128 && ascii_normal_[static_cast<u8>(c)];
            if (plain) {
                out_.append_char('"');
                out_.append_ascii(spelled);
                out_.append_char('"');
                return;
            }
        }
        Output text;
        if (word::any_word_type(key.type())) word::form(&key, text, nullptr, no_limit);
        else mold_value(key, text, MoldFlags{}, nullptr, no_limit, 0);
        string_text(text.value());
    }

    Output out_;
    Cell indent_;
    u32 level_ = 0;
    Cell normal_chars_;
    bool ascii_normal_[128]{};
};

}  // namespace

void unescape(const Cell&, const Cell* args, Cell& result) {
    const Cell str = args[0];
    if (!resolve_escapes(str)) raise(ErrorId::script_invalid_data, &str);
    result = str;
}

void json_decoded(const Cell&, const Cell* args, Cell& result) {
    Cell* const top = stack::top;
    Cell* scratch = stack::push_slot();
    block::make_at(scratch, 8);
    Cell* known = stack::push_slot();
    block::make_at(known, 16);
    Reader reader(args[0], args[2], args[3], *scratch, *known);
    Cell* holder = stack::push_slot();
    block::make_at(holder, 1);
    const bool read = reader.document(*holder);
    if (read) block::append_value(args[1], *block::cell_at(*holder, 0));
    stack::top = top;
    result = read ? true_cell : false_cell;
}

void json_written(const Cell&, const Cell* args, Cell& result) {
    Writer writer(args[0], args[2], args[3]);
    writer.value(args[1]);
    result = args[0];
}

}  // namespace zel::routines
