// The CSV codec's routines. The encoders try the runtime's writing of their records first:
// it writes exactly what to-csv-line and escape-value would have written, or declines and
// leaves the output as it found it, so that the Zel code writes and reports as it always
// has (misaligned records, a float without a number's text). load-csv tries the runtime's
// reading of plain rows the same way.
#include "runtime/natives/csv-routines.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/string-storage.h"
#include "runtime/eval/stack.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/text/case-mapping.h"
#include "runtime/text/string-units.h"

namespace zel::routines {
namespace {

// The writing of records into one output string, with the quoting state of one to-csv.
class RecordWriter {
public:
    RecordWriter(const Cell& output, const Cell& delimiter, u32 quote, const Cell& escaped, const Cell& quotable)
        : out_(output.w2), delimiter_(delimiter), quote_(quote), escaped_(escaped), quotable_(quotable) {
        // The quote character's escaped form makes a field quoted when it changes its
        // length or brings a character that does.
        const u32 count = chars_from_position(escaped_);
        escaping_quotes_ = count != 1;
        for (u32 i = 0; i < count; ++i) escaping_quotes_ = escaping_quotes_ || bitset::has(quotable_, char_at(escaped_, i));
    }

    Output& out() { return out_; }

    // One line: the `count` values of a block from its n-th, each escaped, between
    // delimiters, then a line feed.
    bool line(const Cell& block, u32 n, u32 count) {
        for (u32 i = 0; i < count; ++i) {
            if (i > 0) delimit();
            if (!field(*block::cell_at(block, n + i))) return false;
        }
        out_.append_char('\n');
        return true;
    }

private:
    void delimit() {
        if (delimiter_.is(Type::char_)) out_.append_char(delimiter_.w2);
        else out_.append_text(delimiter_, chars_from_position(delimiter_));
    }

    // A value as escape-value writes it: formed (a float molded, which must give a
    // number's text), each quote character escaped, quoted when that changed its length or
    // when it holds a quotable character.
    bool field(const Cell& value) {
        Cell text = value;
        if (!value.is(Type::string)) {
            if (!scratch_) scratch_.emplace();
            scratch_->limit_length(0);
            if (value.is(Type::float_)) {
                mold_value(value, *scratch_, MoldFlags{}, nullptr, no_limit, 0);
                for (u32 i = 0, n = scratch_->length(); i < n; ++i)
                    if (scratch_->at(i) == '#') return false;
            } else {
                form_value(value, *scratch_, nullptr, no_limit);
            }
            text = scratch_->value();
        }
        const u32 count = chars_from_position(text);
        bool quotes = false;
        bool quotable = false;
        {
            const unicode::Units units = unicode::units_of(text, -1);
            const bitset::Members members = bitset::members_of(quotable_);
            for (u32 i = 0; i < count; ++i) {
                const u32 c = string::unit_at(units, i);
                if (c == quote_) quotes = true;
                else quotable = quotable || members.has(c);
            }
        }
        const bool quoted = quotable || (quotes && escaping_quotes_);
        if (quoted) out_.append_char(quote_);
        if (!quotes) {
            out_.append_text(text, count);
        } else {
            for (u32 i = 0; i < count;) {
                u32 j = i;
                {
                    const unicode::Units units = unicode::units_of(text, -1);
                    while (j < count && string::unit_at(units, j) != quote_) ++j;
                }
                if (j > i) out_.append_text(Cell{text.header, text.w1 + i, text.w2, 0}, j - i);
                if (j == count) break;
                out_.append_text(escaped_, chars_from_position(escaped_));
                i = j + 1;
            }
        }
        if (quoted) out_.append_char(quote_);
        return true;
    }

    Output out_;
    Cell delimiter_;
    u32 quote_;
    Cell escaped_;
    Cell quotable_;
    bool escaping_quotes_ = false;
    // The formed text of a value that is not a string!, made on first need.
    std::optional<Output> scratch_;
};

// The records of a block of record blocks, each of the first one's length.
bool write_blocks(RecordWriter& writer, const Cell& data) {
    const i32 records = block::length(data);
    if (records <= 0) return false;
    i32 length = -1;
    for (i32 r = 0; r < records; ++r) {
        const Cell record = *block::cell_at(data, data.w1 + static_cast<u32>(r));
        if (!record.is(Type::block)) return false;
        if (length < 0) length = block::length(record);
        if (block::length(record) != length) return false;
    }
    for (i32 r = 0; r < records; ++r) {
        const Cell record = *block::cell_at(data, data.w1 + static_cast<u32>(r));
        if (!writer.line(record, record.w1, static_cast<u32>(length))) return false;
    }
    return true;
}

// The values of a block as records of `size` values each.
bool write_flat(RecordWriter& writer, const Cell& data, i32 size) {
    const i32 values = block::length(data);
    if (size < 1 || values % size != 0) return false;
    for (i32 at = 0; at < values; at += size)
        if (!writer.line(data, data.w1 + static_cast<u32>(at), static_cast<u32>(size))) return false;
    return true;
}

// One reading of a text by load-csv's rules for plain rows:
//   line:    end | values [newline | end]        (newline: CR LF, LF or CR)
//   values:  any [value delimiter] value
//   value:   quoted | normal
//   quoted:  quote any [some (not quote) | quote quote] quote, the doubled quote kept once
//   normal:  any (not LF, CR nor delimiter), quotes among them
// A quoted value that does not close reads again as a normal one. Each field is a new
// string of the text's width; each row, a block of its fields, is appended to the output
// as it ends. A field takes the text's new-line marker as the rules' copies do: a normal
// value is copied from the text, a quoted one from the rules' string, which is the copy of
// the last normal value once there has been one (its fields gather in a block on the evaluation stack, which the collector
// sees, as it sees the output and the text, the routine's arguments).
class RowReader {
public:
    RowReader(const Cell& text, u32 delimiter, u32 quote, const Cell& fields)
        : node_(text.w2), delimiter_(delimiter), quote_(quote), fields_(fields),
          marker_(text.header & cellflag::new_line) {
        const Buffer* b = node::buffer(node_);
        unit_ = b->unit();
        end_ = b->used() / unit_;
        pos_ = std::min(text.w1, end_);
    }

    // The rows into `output`; false at a line the rules refuse, or, while `strict`, at a row
    // whose length differs from the first's.
    bool rows(const Cell& output, bool strict, bool ignore_empty, bool flat) {
        u32 longest = 0;
        while (pos_ < end_) {
            block::set_tail(fields_, 0);
            for (;;) {
                value();
                if (pos_ < end_ && at(pos_) == delimiter_) ++pos_;
                else break;
            }
            if (pos_ < end_) {
                const u32 c = at(pos_);
                if (c == '\r') pos_ += pos_ + 1 < end_ && at(pos_ + 1) == '\n' ? 2u : 1u;
                else if (c == '\n') ++pos_;
                else return false;
            }
            u32 length = static_cast<u32>(block::length(fields_));
            if (ignore_empty && length > 0 && chars_from_position(*block::cell_at(fields_, length - 1)) == 0)
                block::set_tail(fields_, --length);
            if (longest == 0) longest = length;
            if (strict && length != longest) return false;
            longest = std::max(longest, length);
            if (flat) {
                for (u32 i = 0; i < length; ++i) block::append_value(output, *block::cell_at(fields_, i));
            } else {
                Cell* row = stack::push_slot();
                block::clone(fields_, false, false, row);
                block::append_value(output, *row);
                stack::drop(1);
            }
        }
        return true;
    }

private:
    u32 at(u32 i) const { return unicode::read_unit(node::buffer(node_)->head_ptr() + u64{i} * unit_, unit_); }

    // One value, appended to the fields.
    void value() {
        if (pos_ < end_ && at(pos_) == quote_ && quoted()) return;
        const u32 from = pos_;
        const u8* head = node::buffer(node_)->head_ptr();
        while (pos_ < end_) {
            const u32 c = unicode::read_unit(head + u64{pos_} * unit_, unit_);
            if (c == '\n' || c == '\r' || c == delimiter_) break;
            ++pos_;
        }
        Cell text = string_of(from, pos_);
        text.header |= marker_;
        block::append_value(fields_, text);
        normal_seen_ = true;
    }

    // A quoted value from its opening quote, appended to the fields, pos_ behind its closing
    // quote; false, nothing appended and pos_ unchanged, when it does not close.
    bool quoted() {
        u32 q = pos_ + 1;
        u32 doubled = 0;
        for (;;) {
            while (q < end_ && at(q) != quote_) ++q;
            if (q + 1 < end_ && at(q + 1) == quote_) {
                q += 2;
                ++doubled;
                continue;
            }
            break;
        }
        if (q >= end_) return false;
        Cell made = string_of(pos_ + 1, q);
        if (normal_seen_) made.header |= marker_;
        const Cell text = *block::append_value(fields_, made);
        pos_ = q + 1;
        if (doubled) undouble(text);
        return true;
    }

    // Keeps one quote of each doubled pair, in place: the string only shrinks. Its quotes
    // come only in such pairs.
    void undouble(const Cell& text) const {
        Buffer* const b = node::buffer(text.w2);
        u8* const head = b->head_ptr();
        const u32 n = b->used() / unit_;
        u32 w = 0;
        for (u32 r = 0; r < n; ++r, ++w) {
            if (unicode::read_unit(head + u64{r} * unit_, unit_) == quote_) ++r;
            if (w != r) std::memmove(head + u64{w} * unit_, head + u64{r} * unit_, unit_);
        }
        b->tail = b->head + w * unit_;
    }

    // A new string! of the units from `from` to `to`, at the text's width.
    Cell string_of(u32 from, u32 to) const { return string::copy_units(node_, from, to); }

    Node node_;
    u32 delimiter_;
    u32 quote_;
    Cell fields_;
    u32 marker_;
    bool normal_seen_ = false;
    u32 unit_ = 1;
    u32 end_ = 0;
    u32 pos_ = 0;
};

// Whether a character reads as itself in load-csv's rules: no other case (the rules match
// characters without regard to case), and no line end.
bool plain_char(u32 c) {
    return c != '\n' && c != '\r' && unicode::to_upper(c) == c && unicode::to_lower(c) == c;
}

}  // namespace

void csv_decoded(const Cell&, const Cell* args, Cell& result) {
    result = false_cell;
    const u32 quote = args[3].w2;
    if (!args[2].is(Type::char_) || !plain_char(args[2].w2) || !plain_char(quote) || args[2].w2 == quote) return;
    Cell* const top = stack::top;
    Cell* fields = stack::push_slot();
    block::make_at(fields, 16);
    const Cell output = args[0];
    const i32 start = block::length(output);
    RowReader reader(args[1], args[2].w2, quote, *fields);
    const bool read = reader.rows(output, logic::truthy(args[4]), logic::truthy(args[5]), logic::truthy(args[6]));
    if (!read) block::set_tail(output, output.w1 + static_cast<u32>(start));
    stack::top = top;
    if (read) result = true_cell;
}

void csv_written(const Cell&, const Cell* args, Cell& result) {
    const u32 quote = args[4].w2;
    // A quote character is found and replaced in either case by the Zel code.
    if (unicode::to_upper(quote) != quote || unicode::to_lower(quote) != quote) {
        result = false_cell;
        return;
    }
    RecordWriter writer(args[0], args[3], quote, args[5], args[6]);
    const u32 start = writer.out().length();
    const bool written = args[2].is(Type::none) ? write_blocks(writer, args[1])
                                                : write_flat(writer, args[1], integer::get(args[2]));
    if (!written) writer.out().limit_length(start);
    result = written ? true_cell : false_cell;
}

}  // namespace zel::routines
