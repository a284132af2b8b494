#include "view/backend/text/rich-text.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/resource.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/faces/colors.h"
#include "view/backend/faces/points.h"
#include "view/backend/text/font.h"
#include "view/backend/text/para.h"
#include "view/backend/text/text-size.h"

namespace zel::gui::rich_text {
namespace {

using display::TextLayout;

// The cells of the `handles` block; the flag is its last.
constexpr u32 layout_slot = 0, render_slot = 1, text_slot = 2, handles_length = 4;

// Paragraph bits of a face without a para! object: rich text wraps from the top left, any
// other face's text is centred on one line.
constexpr u32 rich_text_flags = display::DT_WORDBREAK, other_flags = display::DT_CENTER | display::DT_VCENTER;

u32 layout_kind = 0;

// The entry's data: the layout, shared with whoever is still using it when it is replaced.
using Holder = std::shared_ptr<const Layout>;

void delete_holder(void* data) { delete static_cast<Holder*>(data); }

u32 kind() {
    if (!layout_kind) layout_kind = resource::register_kind("rich-text", delete_holder);
    return layout_kind;
}

bool is_rich_text(const Cell& face) { return is_word_named(object_field(face, face_field::type), "rich-text"); }

// The resource entry of the layout a `handles` block holds, or no_resource.
u32 layout_entry(const Cell& handles) {
    const Cell held = *block::cell_at(handles, as_series(handles).index + layout_slot);
    if (!held.is(Type::handle) || held.w1 != static_cast<u32>(handle::Kind::rich_text)) return handle::no_resource;
    if (held.w3 >= resource::capacity()) return handle::no_resource;
    const resource::Entry& e = resource::entry(held.w3);
    if (e.kind_word == resource::kindword::free || (e.kind_word & resource::kindword::kind_mask) != kind())
        return handle::no_resource;
    return held.w3;
}

// The flag of a `handles` block is its last value.
Cell* flag_cell(const Cell& handles) { return block::cell_at(handles, series::buffer_length(handles) - 1); }

// The face's `handles` block, made of four values when the field holds no block, and at
// least that long; none for a face without the field.
Cell handles_of(const Cell& face) {
    if (field::handles >= object::field_count(face)) return none_cell;
    Cell handles = object_field(face, field::handles);
    if (!handles.is(Type::block)) {
        block::make_at(&handles, handles_length);
        block::append_value(handles, none_cell);
        block::append_value(handles, handle::cell(0, handle::Kind::rich_text));
        block::append_value(handles, none_cell);
        block::append_value(handles, logic::cell(false));
        store_field_quietly(face, field::handles, handles);
    }
    while (block::length(handles) < static_cast<i32>(handles_length)) block::append_value(handles, none_cell);
    return handles;
}

// A number of a face field, or 0 when it holds none.
double number_field(const Cell& face, u32 index) {
    const Cell value = object_field(face, index);
    if (value.is(Type::integer)) return integer::get(value);
    if (value.is(Type::float_)) return float_::get(value);
    return 0;
}


// The characters of a UTF-8 text that end a line: LF, CR, and the line and paragraph
// separators (U+2028, U+2029: E2 80 A8, E2 80 A9).
std::vector<size_t> breaks_of(std::string_view utf8) {
    std::vector<size_t> breaks;
    size_t character = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = [&utf8](size_t k) { return k < utf8.size() ? static_cast<unsigned char>(utf8[k]) : 0u; };
        if ((byte(i) & 0xC0) == 0x80) continue;
        const bool separator = byte(i) == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9);
        if (byte(i) == '\n' || byte(i) == '\r' || separator) breaks.push_back(character);
        ++character;
    }
    return breaks;
}

// What a layout is made from when the face gives no style runs.
struct Recipe {
    std::string utf8;
    display::HFONT font = 0;
    u32 flags = 0;
    Extent box;
    double tabs = 0, spacing = 0;
    std::optional<u32> color;
    bool rich = false;
    bool operator==(const Recipe& other) const {
        return utf8 == other.utf8 && font == other.font && flags == other.flags && box.width == other.box.width &&
               box.height == other.box.height && tabs == other.tabs && spacing == other.spacing &&
               color == other.color && rich == other.rich;
    }
    size_t hash() const {
        size_t h = std::hash<std::string>()(utf8);
        for (const size_t part : {size_t{font}, size_t{flags}, std::hash<double>()(box.width),
                                  std::hash<double>()(box.height), std::hash<double>()(tabs),
                                  std::hash<double>()(spacing), size_t{color.value_or(0)} + (color ? 1u : 0u),
                                  size_t{rich}})
            h = h * 31 + part;
        return h;
    }
};

// Layouts made without style runs, kept by their recipe, the most recently used first, so
// that the same text in the same settings is laid out once: the console lays out each line
// it prints to count its rows and again each time it paints it, and a repaint shows mostly
// the lines the one before it showed. Texts longer than a console line are not kept.
class LayoutCache {
public:
    static constexpr size_t capacity = 256, longest = 512;

    std::shared_ptr<const Layout> find(const Recipe& recipe) {
        const auto [first, last] = index_.equal_range(recipe.hash());
        for (auto at = first; at != last; ++at) {
            if (!(at->second->first == recipe)) continue;
            order_.splice(order_.begin(), order_, at->second);
            return order_.front().second;
        }
        return nullptr;
    }
    void keep(Recipe recipe, std::shared_ptr<const Layout> layout) {
        if (recipe.utf8.size() > longest) return;
        if (order_.size() == capacity) {
            const auto [first, last] = index_.equal_range(order_.back().first.hash());
            for (auto at = first; at != last; ++at)
                if (at->second == std::prev(order_.end())) {
                    index_.erase(at);
                    break;
                }
            order_.pop_back();
        }
        const size_t hash = recipe.hash();
        order_.emplace_front(std::move(recipe), std::move(layout));
        index_.emplace(hash, order_.begin());
    }

private:
    using Entry = std::pair<Recipe, std::shared_ptr<const Layout>>;
    std::list<Entry> order_;
    std::unordered_multimap<size_t, std::list<Entry>::iterator> index_;
};

// Never destroyed: layouts are let go with the process, not unmade at its exit.
LayoutCache& cache() {
    static LayoutCache* kept = new LayoutCache;
    return *kept;
}

std::shared_ptr<const Layout> make_layout(const Cell& face, const Cell& text, display::HFONT font, bool rich,
                                          bool catch_mode) {
    Recipe recipe;
    recipe.utf8 = text.is(Type::string) ? unicode::utf8_of(text) : std::string();
    recipe.font = font;
    recipe.rich = rich;
    const Cell para = object_field(face, face_field::para);
    const Cell type = rich ? object_field(face, face_field::type)
                           : word_cell(Type::word, 0, symbol::intern_cstring("base"), context::no_index);
    recipe.flags = para.is(Type::object) ? para::style_bits(type, para) : rich ? rich_text_flags : other_flags;
    // The face's size when it is a point, else 0x0 (no box).
    recipe.box = extent_of(object_field(face, face_field::size)).value_or(Extent{});
    if (rich) {
        recipe.tabs = number_field(face, field::tabs);
        recipe.spacing = number_field(face, field::line_spacing);
    }
    const Cell font_object = object_field(face, face_field::font);
    const Cell color = font::is_font(font_object) ? object_field(font_object, font_field::color) : none_cell;
    if (color.is(Type::tuple)) recipe.color = tuple_to_argb(color);
    const Cell data = object_field(face, face_field::data);
    const bool styled = rich && data.is(Type::block) && block::length(data) >= 2;
    if (!styled)
        if (std::shared_ptr<const Layout> kept = cache().find(recipe)) return kept;

    auto layout = std::make_shared<Layout>(recipe.utf8, font);
    TextLayout& laid = layout->text;
    apply_paragraph(laid, paragraph_settings(recipe.flags), recipe.box.width, recipe.box.height);
    // One stop: the layer repeats it along the line.
    if (recipe.tabs > 0) laid.set_tabs({recipe.tabs});
    if (recipe.spacing > 0) set_line_spacing(laid, font, recipe.spacing);
    if (recipe.color) {
        TextLayout::Run run;
        run.end = laid.length();
        run.color = *recipe.color;
        laid.add_run(run);
    }
    if (styled) layout->styles_read = parse_text_styles(laid, layout->backdrops, data, catch_mode);
    else cache().keep(std::move(recipe), layout);
    return layout;
}

}  // namespace

Layout::Layout(std::string_view utf8, display::HFONT font) : text(utf8, font), breaks(breaks_of(utf8)) {}

std::shared_ptr<const Layout> layout_face(const Cell& face_value, bool catch_mode) {
    const Cell face = face_value;
    const bool rich = is_rich_text(face);
    // What allocates comes first: the block, the text's copy and the font; then the layout,
    // whose entry is stored at once.
    const Cell handles = rich ? handles_of(face) : none_cell;
    const Cell text = object_field(face, face_field::text);
    if (handles.is(Type::block)) {
        Cell copy = none_cell;
        if (text.is(Type::string)) {
            Cell source = text;
            series::copy(&source, &copy, nullptr, false, nullptr);
        }
        *block::cell_at(handles, as_series(handles).index + text_slot) = copy;
    }
    const Cell font_object = object_field(face, face_field::font);
    const display::HFONT font =
        font::is_font(font_object) ? font::base_of_face(face, font_object) : display::GetStockFont();
    std::shared_ptr<const Layout> layout = make_layout(face, text, font, rich, catch_mode);
    if (!handles.is(Type::block)) return layout;

    const u32 existing = layout_entry(handles);
    u32 entry = existing;
    if (existing == handle::no_resource) entry = resource::add(new Holder(layout), kind());
    else resource::replace_data(existing, new Holder(layout));
    const u32 head = as_series(handles).index;
    *block::cell_at(handles, head + layout_slot) = handle::cell(entry + 1, handle::Kind::rich_text, entry);
    *block::cell_at(handles, head + render_slot) = handle::cell(0, handle::Kind::rich_text);
    *flag_cell(handles) = logic::cell(false);
    return layout;
}

std::shared_ptr<const Layout> current_layout(const Cell& face, bool catch_mode) {
    const Cell handles = object_field(face, field::handles);
    if (handles.is(Type::block) && block::length(handles) >= static_cast<i32>(handles_length)) {
        const Cell flag = *flag_cell(handles);
        const u32 entry = layout_entry(handles);
        if (entry != handle::no_resource && !(flag.is(Type::logic) && as_logic(flag).value))
            return *static_cast<Holder*>(resource::entry(entry).data);
    }
    return layout_face(face, catch_mode);
}

void mark_stale(const Cell& face) {
    if (field::handles >= object::field_count(face)) return;
    const Cell handles = object_field(face, field::handles);
    if (handles.is(Type::block) && series::buffer_length(handles) > as_series(handles).index)
        *flag_cell(handles) = logic::cell(true);
}

namespace {

[[noreturn]] void bad_argument(const Cell& argument) { raise(ErrorId::script_invalid_arg, &argument); }

i64 index_argument(const Cell& argument) {
    if (!argument.is(Type::integer)) bad_argument(argument);
    return integer::get(argument);
}

// The line that holds a character: a character that ends its line (LF, CR...) belongs to
// the next one, where the caret goes after it.
size_t line_of(const Layout& layout, const std::vector<TextLayout::Line>& lines, i64 index) {
    const size_t at = static_cast<size_t>(std::max<i64>(index, 0));
    const bool ends_line = std::binary_search(layout.breaks.begin(), layout.breaks.end(), at);
    for (size_t k = 0; k < lines.size(); ++k)
        if (at < lines[k].start + lines[k].length) return ends_line && k + 1 < lines.size() ? k + 1 : k;
    return lines.empty() ? 0 : lines.size() - 1;
}

}  // namespace

Cell metrics(const Layout& layout, const Cell& argument, i32 code) {
    const TextLayout& text = layout.text;
    switch (code) {
        case 0:
        case 6: {
            // The caret before the character at the 1-based index; index 0 counts as 1.
            const size_t index = static_cast<size_t>(std::max<i64>(index_argument(argument) - 1, 0));
            const TextLayout::Caret caret = text.caret_position(index);
            double x = caret.x, y = std::max(caret.y, 0.0);
            if (code == 6) {
                const std::vector<TextLayout::Box> boxes = text.range_boxes(index, 1);
                x += boxes.empty() ? 0 : boxes.front().width;
                y += caret.height;
            }
            return point::cell2(x, y);
        }
        case 1:
        case 5: {
            double x = 0, y = 0;
            if (argument.is(Type::pair)) x = as_pair(argument).x, y = as_pair(argument).y;
            else if (argument.is(Type::point2d)) x = point::get(argument, 1), y = point::get(argument, 2);
            else bad_argument(argument);
            const TextLayout::Hit hit = text.hit_test_point(x, y);
            const size_t caret = hit.index + (code == 1 && hit.trailing ? 1 : 0);
            return integer::cell(static_cast<i32>(caret + 1));
        }
        case 2: {
            const std::vector<TextLayout::Line> lines = text.lines();
            const size_t line = line_of(layout, lines, index_argument(argument) - 1);
            return float_::cell(lines.empty() ? 0 : lines[line].height);
        }
        case 3: {
            const TextLayout::Box extent = text.extent();
            return point::cell2(extent.width, extent.height);
        }
        case 4:
            return integer::cell(static_cast<i32>(text.lines().size()));
        default: {
            const Cell given = integer::cell(code);
            bad_argument(given);
        }
    }
}

void paint(cairo_t* cr, const Layout& layout, double x, double y) {
    if (!layout.backdrops.empty()) {
        cairo_save(cr);
        for (const Backdrop& backdrop : layout.backdrops) {
            const auto channel = [&backdrop](int shift) { return ((backdrop.argb >> shift) & 0xFF) / 255.0; };
            cairo_set_source_rgba(cr, channel(16), channel(8), channel(0), channel(24));
            // Whole pixels, so that the backdrops of neighbouring runs neither overlap nor part.
            for (const TextLayout::Box& box : layout.text.range_boxes(backdrop.start, backdrop.length))
                cairo_rectangle(cr, std::floor(x + box.x + 0.5), std::floor(y + box.y + 0.5),
                                std::trunc(box.width + 0.5), std::trunc(box.height + 0.99));
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
    layout.text.draw(cr, x, y);
}

bool paint_face(cairo_t* cr, const Cell& face, double x, double y, bool catch_mode) {
    const std::shared_ptr<const Layout> layout = layout_face(face, catch_mode);
    if (!layout->styles_read) return false;
    paint(cr, *layout, x, y);
    return true;
}

}  // namespace zel::gui::rich_text

namespace zel::gui {

void text_box_metrics(const Cell&, const Cell* args, Cell& result) {
    const Cell face = args[0], argument = args[1];
    const i32 code = integer::get(args[2]);
    if (!rich_text::is_rich_text(face)) {
        const Cell type = object_field(face, face_field::type);
        raise(ErrorId::script_face_type, &type);
    }
    if (!object_field(face, face_field::text).is(Type::string)) {
        result = none_cell;
        return;
    }
    const std::shared_ptr<const rich_text::Layout> layout = rich_text::current_layout(face, false);
    result = rich_text::metrics(*layout, argument, code);
}

}  // namespace zel::gui
