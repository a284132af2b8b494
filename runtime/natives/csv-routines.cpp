// The CSV codec's routine. The encoders try the runtime's writing of their records first:
// it writes exactly what to-csv-line and escape-value would have written, or declines and
// leaves the output as it found it, so that the Zel code writes and reports as it always
// has (misaligned records, a float without a number's text).
#include "runtime/natives/csv-routines.h"

#include <optional>

#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/string-storage.h"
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

}  // namespace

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
