#include "view/backend/text/text-styles.h"

#include <algorithm>

#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/io/print-hooks.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/cycle.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/faces/colors.h"
#include "view/backend/faces/dialect-faults.h"
#include "view/backend/faces/facets.h"

namespace zel::gui {
namespace {

using display::TextLayout;

// Points to pixels of 96 DPI.
constexpr double pixels_per_point = 96.0 / 72.0;

u32 canonical(const char* name) { return symbol::canonical_id(symbol::intern_cstring(name)); }

// The style words by canonical symbol, so that case does not matter.
struct Keywords {
    u32 backdrop = canonical("backdrop"), bold = canonical("bold"), italic = canonical("italic"),
        underline = canonical("underline"), strike = canonical("strike"), border = canonical("border");
};
const Keywords& kw() {
    static const Keywords keywords;
    return keywords;
}

// A colour after `backdrop`: a tuple, or a word bound to one.
bool backdrop_color(const Cell& c, u32& argb) {
    const Cell value = c.is(Type::word) ? value_of_word(c) : c;
    if (!is_color_tuple(value)) return false;
    argb = tuple_to_argb(value);
    return true;
}

// A fault at cell `at` of the style block, as the draw dialect reports one: raised, or
// printed in catch mode, or nothing at all under silent?; the reader then leaves the block.
void report(const Cell& styles, u32 at, bool catch_mode) {
    cycle::reset();
    if (silent()) return;
    const Cell argument = block_cell(as_series(styles).node, at);
    if (!catch_mode) raise(ErrorId::script_draw_invalid, &argument);
    print_error(ErrorId::script_draw_invalid, argument);
}

// The styles of one range, added to the layout as one run once the range's styles are read.
class Reader {
public:
    Reader(TextLayout& layout, std::vector<Backdrop>& backdrops) : layout_(layout), backdrops_(backdrops) {}

    // A pair!: 1-based start x length, clipped to the text.
    void start_range(const Cell& pair) {
        flush();
        const i64 length = static_cast<i64>(layout_.length());
        const i64 start = std::clamp<i64>(i64{as_pair(pair).x} - 1, 0, length);
        const i64 end = std::clamp<i64>(start + as_pair(pair).y, start, length);
        run_ = {};
        run_.start = static_cast<size_t>(start);
        run_.end = static_cast<size_t>(end);
    }
    TextLayout::Run& run() { return run_; }
    void add_backdrop(u32 argb) {
        if (run_.end > run_.start) backdrops_.push_back({run_.start, run_.end - run_.start, argb});
    }
    void flush() {
        const bool styled = run_.color || run_.bold || run_.italic || run_.underline || run_.strike || run_.family ||
                            run_.size;
        if (styled && run_.end > run_.start) layout_.add_run(run_);
        run_ = {};
    }
    // The styles read so far are kept; then the fault is reported.
    void fault(const Cell& styles, u32 at, bool catch_mode) {
        flush();
        report(styles, at, catch_mode);
    }

private:
    TextLayout& layout_;
    std::vector<Backdrop>& backdrops_;
    TextLayout::Run run_;  // before the first range: characters 0 to 0
};

}  // namespace

bool parse_text_styles(TextLayout& layout, std::vector<Backdrop>& backdrops, const Cell& styles_value,
                       bool catch_mode) {
    const Cell styles = styles_value;
    const u32 n = series::buffer_length(styles);
    Reader reader(layout, backdrops);
    // Each cell is copied out before use: reporting allocates, which may move the block.
    auto at = [&styles, n](u32 i) { return i < n ? *block::cell_at(styles, i) : unset_cell; };
    auto fail = [&](u32 i) {
        reader.fault(styles, i, catch_mode);
        return false;
    };
    for (u32 i = as_series(styles).index; i < n;) {
        const Cell c = at(i);
        if (c.is(Type::pair)) {
            reader.start_range(c);
        } else if (is_color_tuple(c)) {
            reader.run().color = tuple_to_argb(c);
        } else if (c.is(Type::string)) {
            reader.run().family = unicode::utf8_of(c);
        } else if (c.is(Type::integer) || c.is(Type::float_)) {
            const double points = c.is(Type::integer) ? integer::get(c) : float_::get(c);
            // A size of 0 or below is left out: no text can be laid out at it.
            if (points > 0) reader.run().size = points * pixels_per_point;
        } else if (c.is(Type::word)) {
            const u32 id = symbol::canonical_id(as_word(c).symbol);
            if (id == kw().backdrop) {
                u32 argb = 0;
                if (!backdrop_color(at(i + 1), argb)) return fail(i + 1);
                reader.add_backdrop(argb);
                ++i;
            } else if (id == kw().bold) {
                reader.run().bold = true;
            } else if (id == kw().italic) {
                reader.run().italic = true;
            } else if (id == kw().underline || id == kw().strike || id == kw().border) {
                if (id == kw().underline) reader.run().underline = true;
                if (id == kw().strike) reader.run().strike = true;
                // Their colour and line style are taken and not applied.
                if (is_color_tuple(at(i + 1))) ++i;
                if (at(i + 1).is(Type::lit_word)) ++i;
            } else {
                return fail(i);
            }
        } else {
            return fail(i);
        }
        ++i;
    }
    reader.flush();
    return true;
}

}  // namespace zel::gui
