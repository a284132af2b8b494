// The backend's conversions: colours, points in place, face flags, and the two face-tree
// updates it makes quietly.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/tuple.h"
#include "tests/unit/objects-fixture.h"
#include "view/backend/faces/facets.h"
#include "view/backend/faces/colors.h"
#include "view/backend/faces/points.h"
#include "view/backend/faces/face-tree.h"

using namespace zel;

// Checks the backend's conversions of colours, pairs, points and flag words, and then its updates
// of the face tree when a window changes screen or a font gains a face. The fixture builds
// stand-alone face and font objects from the field lists, with change handlers whose calls land in
// the shared `calls` record. Building an object clears that record, so objects must be made before
// the update whose silence is being checked. Screens count only once adopt_screens has put them
// under `system/view/screens`.
class ViewConvertTest : public ObjectsFixture {
protected:
    static Cell tuple_of(std::initializer_list<u8> components) {
        return tuple::cell(components.begin(), static_cast<u32>(components.size()));
    }

    // An object with the fields of a face! (or a font!) in their order, none but those given,
    // and change handlers that the stub evaluator records when they are called.
    static Cell make_record(const std::vector<const char*>& names, std::initializer_list<std::pair<u32, Cell>> given) {
        Cell spec;
        // Each field takes two cells, its set-word and its value.
        block::make_at(&spec, static_cast<i32>(2 * names.size()));
        for (u32 k = 0; k < names.size(); ++k) {
            Cell value = none_cell;
            for (const auto& [index, v] : given)
                if (index == k) value = v;
            // The handlers are set after the given values, so they replace any value given for
            // those two fields.
            if (std::string_view(names[k]) == "on-change*") value = func_of({w("word"), w("old"), w("new")}, {});
            if (std::string_view(names[k]) == "on-deep-change*")
                value = func_of({w("owner"), w("word"), w("target"), w("action"), w("new"), w("index"), w("part")}, {});
            block::append_value(spec, sw(names[k]));
            block::append_value(spec, value);
        }
        const Cell made = make_object(spec);
        // Cleared after the object is made, so that a later check of `calls` sees only what
        // happened since.
        calls.clear();
        return made;
    }
    static Cell make_face(std::initializer_list<std::pair<u32, Cell>> given) {
        // The include expands to the field names in the order of the definition file, and the
        // indexes in `given` count along that order.
        return make_record({
#define ZEL_FACE_FIELD(name, text) text,
#include "runtime/datatypes/face-fields.def"
#undef ZEL_FACE_FIELD
                           },
                           given);
    }
    static Cell make_font(std::initializer_list<std::pair<u32, Cell>> given) {
        return make_record({
#define ZEL_FONT_FIELD(name, text) text,
#include "runtime/datatypes/face-fields.def"
#undef ZEL_FONT_FIELD
                           },
                           given);
    }
    static Cell screen_of(u32 display, const Cell& pane) {
        // The display number sits in a monitor handle, the first cell of the screen's `state`
        // block.
        return make_face({{gui::face_field::pane, pane},
                          {gui::face_field::state, block_of({handle::cell(display, handle::Kind::monitor)})}});
    }
    // Makes `system/view/screens` the block of these screens.
    static void adopt_screens(const Cell& screens) {
        const Cell view = make_object(block_of({sw("screens"), screens}));
        standard::adopt_system(make_object(block_of({sw("view"), view})));
    }
    static Cell pane_of(const Cell& face) { return field(face, "pane"); }
    // Compares identity, not content: the faces made here from an empty list have the same field
    // values, so a comparison by content could not tell them apart.
    static bool same(const Cell& a, const Cell& b) { return compare_values(a, b, compare_code::same); }
};

TEST_F(ViewConvertTest, ColourWordsAndBackendColours) {
    struct Case { Cell tuple; u32 color, argb, argb_254; } const cases[] = {
        {tuple_of({255, 0, 0}), 0x000000FFu, 0xFFFF0000u, 0xFEFF0000u},
        {tuple_of({255, 0, 0, 255}), 0xFF0000FFu, 0x00FF0000u, 0x00FF0000u},
        {tuple_of({1, 2, 3}), 0x00030201u, 0xFF010203u, 0xFE010203u},
        {tuple_of({0, 0, 0, 128}), 0x80000000u, 0x7F000000u, 0x7F000000u},
        {tuple_of({10, 20, 30, 0}), 0x001E140Au, 0xFF0A141Eu, 0xFE0A141Eu},
        {tuple_of({1, 2, 3, 4, 5}), 0x04030201u, 0xFB010203u, 0xFB010203u},
    };
    for (const Case& c : cases) {
        const u32 color = gui::tuple_to_color(c.tuple);
        EXPECT_EQ(color, c.color) << mold(c.tuple);
        EXPECT_EQ(gui::color_to_argb(color), c.argb) << mold(c.tuple);
        EXPECT_EQ(gui::color_to_argb_254(color), c.argb_254) << mold(c.tuple);
    }
}

TEST_F(ViewConvertTest, ColoursAsDrawingTakesThem) {
    // Each component is divided by 255, and alpha is inverted first: 51 gives 0.2, and a
    // transparency of 204 gives (255 - 204) / 255 = 0.2.
    struct Case { Cell tuple; double red, green, blue, alpha; } const cases[] = {
        {tuple_of({255, 0, 0}), 1, 0, 0, 1},
        {tuple_of({255, 0, 0, 255}), 1, 0, 0, 0},
        {tuple_of({0, 51, 255, 0}), 0, 0.2, 1, 1},
        {tuple_of({0, 0, 0, 204}), 0, 0, 0, 0.2},
    };
    for (const Case& c : cases) {
        const gui::ColorFloats f = gui::color_to_floats(gui::tuple_to_color(c.tuple));
        EXPECT_DOUBLE_EQ(f.red, c.red) << mold(c.tuple);
        EXPECT_DOUBLE_EQ(f.green, c.green) << mold(c.tuple);
        EXPECT_DOUBLE_EQ(f.blue, c.blue) << mold(c.tuple);
        EXPECT_DOUBLE_EQ(f.alpha, c.alpha) << mold(c.tuple);
    }
}

TEST_F(ViewConvertTest, PairsAndPointsTurnInTheirCell) {
    // The cell is changed in place, and its new-line mark has to survive the change of type.
    Cell value = on_new_line(pair::cell(3, -4));
    gui::pair_to_point2d(value);
    EXPECT_EQ(mold(value), "(3, -4)");
    EXPECT_TRUE(value.header & cellflag::new_line);

    // Fractions are cut towards zero, not rounded: -1.7 becomes -1, 2.9 becomes 2 and -0.5 becomes
    // 0. The last case uses the lowest 32-bit integer, which still fits.
    struct Case { double x, y; const char* pair; } const cases[] = {
        {-1.7, 2.9, "-1x2"}, {2.5, -0.5, "2x0"}, {0, 0, "0x0"}, {-2147483648.0, 7.99, "-2147483648x7"},
    };
    for (const Case& c : cases) {
        Cell point = point::cell2(c.x, c.y);
        gui::point2d_to_pair(point);
        EXPECT_EQ(mold(point), c.pair);
    }
    // 1e10 does not fit a 32-bit integer, so it raises an error instead of wrapping.
    Cell far = point::cell2(1e10, 0);
    EXPECT_EQ(test::error_of([&] { gui::point2d_to_pair(far); }), ErrorId::script_invalid_arg);
}

TEST_F(ViewConvertTest, FlagWordsGiveTheirBits) {
    // Bits of the words in a block are combined, whatever their case, and lit-words count like
    // words. A block is read from its current position: the one moved on by 1 skips `resize` and
    // gives only the bit of `tri-state`. Values that are neither a block nor a word, such as none
    // or a string, give 0.
    struct Case { Cell flags; u32 bits; } const cases[] = {
        {block_of({w("resize"), w("no-max")}), 0x14000000u},
        {w("modal"), 0x02000000u},
        {lw("No-Border"), 0x80000000u},
        {block_of({lw("all-over"), w("FOCUSABLE"), w("popup")}), 0x01000003u},
        {at(block_of({w("resize"), w("tri-state")}), 1), 0x00020000u},
        {block_of({}), 0},
        {none_cell, 0},
        {string_of("resize"), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(gui::get_flags(c.flags), c.bits) << mold(c.flags);
    // Inside a block a value that is not a word is an error, unlike a lone string or none, and so
    // is a word that names no flag.
    for (const Cell& bad : {block_of({w("resize"), i(3)}), block_of({w("foo")}), w("command")})
        EXPECT_EQ(test::error_of([&] { gui::get_flags(bad); }), ErrorId::script_invalid_arg) << mold(bad);
}

TEST_F(ViewConvertTest, AWindowMovesToTheScreenOfItsDisplay) {
    const Cell other = make_face({});
    const Cell window = make_face({});
    const Cell resident = make_face({});
    const Cell first = screen_of(1, block_of({other, window}));
    const Cell second = screen_of(2, block_of({resident}));
    adopt_screens(block_of({first, second}));

    // The third argument is the parent the window leaves. Its pane loses the window, and the new
    // screen's pane takes it at the head, before the resident.
    gui::attach_window_to_screen(2, window, first);
    ASSERT_EQ(length(pane_of(first)), 1u);
    EXPECT_TRUE(same(*block::cell_at(pane_of(first), 0), other));
    ASSERT_EQ(length(pane_of(second)), 2u);
    EXPECT_TRUE(same(*block::cell_at(pane_of(second), 0), window));
    EXPECT_TRUE(same(field(window, "parent"), second));
    // Panes and parent were changed without running the faces' change handlers.
    EXPECT_TRUE(calls.empty());

    // A window its parent's pane did not hold goes to the tail.
    const Cell stray = make_face({});
    gui::attach_window_to_screen(1, stray, none_cell);
    ASSERT_EQ(length(pane_of(first)), 2u);
    EXPECT_TRUE(same(*block::cell_at(pane_of(first), 1), stray));
    EXPECT_TRUE(same(field(stray, "parent"), first));

    // No screen of that display, or the screen already the parent: nothing changes.
    gui::attach_window_to_screen(3, window, second);
    // Were the same parent not left alone, the window could be taken out and put in again, or
    // listed twice.
    gui::attach_window_to_screen(2, window, second);
    EXPECT_EQ(length(pane_of(second)), 2u);
    EXPECT_TRUE(same(field(window, "parent"), second));
    EXPECT_TRUE(calls.empty());
}

TEST_F(ViewConvertTest, AScreenWithoutAPaneGetsOne) {
    const Cell window = make_face({});
    // The pane is none here, so there is no block to insert into until the attachment makes one.
    const Cell screen = screen_of(5, none_cell);
    adopt_screens(block_of({screen}));
    gui::attach_window_to_screen(5, window, none_cell);
    ASSERT_EQ(length(pane_of(screen)), 1u);
    EXPECT_TRUE(same(*block::cell_at(pane_of(screen), 0), window));
}

TEST_F(ViewConvertTest, AFontListsEachOfItsFacesOnce) {
    const Cell font = make_font({});
    const Cell a = make_face({});
    const Cell b = make_face({});
    gui::add_face_to_parent_list(a, font);
    gui::add_face_to_parent_list(b, font);
    // Adding the first face again must leave two entries in their first order. The list itself
    // starts as none and becomes a block with the first face.
    gui::add_face_to_parent_list(a, font);
    const Cell faces = field(font, "parent");
    ASSERT_TRUE(faces.is(Type::block));
    EXPECT_EQ(faces.w1, 2u);
    EXPECT_EQ(length(faces), 2u);
    EXPECT_TRUE(same(*block::cell_at(faces, 0), a));
    EXPECT_TRUE(same(*block::cell_at(faces, 1), b));
    EXPECT_TRUE(calls.empty());

    // Not two objects: nothing is recorded.
    gui::add_face_to_parent_list(i(1), font);
    // The first call has no face object and this one no font object; the list keeps its two
    // entries after both.
    gui::add_face_to_parent_list(a, none_cell);
    EXPECT_EQ(length(field(font, "parent")), 2u);
}
