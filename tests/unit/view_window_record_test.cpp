// The backend's record of a window on headless windows, with faces made by the library:
// the face it shows and the way back from a face to its window, the release at the
// window's end, and the options the backend reads into it (cursor, accelerated).
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/display/system.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/object.h"
#include "runtime/memory/externals.h"
#include "tests/support/evaluator.h"
#include "tests/unit/display-fixture.h"
#include "view/backend/faces/facets.h"
#include "view/backend/windows/options.h"
#include "view/backend/windows/window-data.h"

namespace zel::display::testing {
namespace {

// Evaluates small pieces of Zel source into cells, passes them to the gui functions with a
// headless window, and checks the window's record or what the gui queries answer. A record must be
// attached before a face can be stored, and it is released before the window is destroyed. The
// option tests attach nothing themselves: apply_cursor leaves a record behind that they read
// afterwards. Runtime cells and display cursors are checked from both sides, through the record
// and through the store that owns them.
class ViewWindowRecordTest : public DisplayTest {
 protected:
  void SetUp() override {
    test::start_runtime();
    DisplayTest::SetUp();
  }

  // The value of Zel source.
  static Cell eval(std::string_view source) {
    const Cell code = test::load(source);
    const exits::Mark mark = exits::mark();
    // Loading gives a block of the whole source, so a source of "[cursor: hand]" evaluates to the
    // inner block, with its words left unevaluated.
    interp::eval_block(code, false);
    // The cell is copied by value while it is still the top of the stack, before the mark is
    // restored.
    const Cell value = *stack::top_cell();
    exits::restore(mark);
    return value;
  }

  // Sets a face's `state` to a block whose head is a handle! of the window kind.
  static void give_state(const Cell& face, u32 handle) {
    Cell state;
    block::make_at(&state, 4);
    block::append_value(state, handle::cell(handle, handle::Kind::window));
    // This writes straight into the object's value slots. The face cell is const, but the object
    // it refers to changes for every cell that shares it.
    object::values_head(face)[gui::face_field::state] = state;
  }

  // Identity, not equality: w1 is compared instead of the fields. The type check comes first
  // because w1 has another meaning in other types.
  static bool same_object(const Cell& a, const Cell& b) {
    return a.is(Type::object) && b.is(Type::object) && a.w1 == b.w1;
  }
};

TEST_F(ViewWindowRecordTest, AWindowShowsItsFaceUntilItsRecordIsReleased) {
  HWND w = top_level(10, 10, 100, 100);
  EXPECT_EQ(gui::window_record(w), nullptr) << "none until attached";
  EXPECT_FALSE(gui::store_face(w, none_cell)) << "no record to keep it in";
  gui::WindowRecord* record = gui::attach_window_record(w);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(gui::attach_window_record(w), record) << "one record per window";
  // An attached record without a face answers with empty values (false, no value, none) and raises
  // no error.
  EXPECT_FALSE(gui::has_face(w));
  EXPECT_FALSE(gui::face_of(w).has_value());
  EXPECT_TRUE(gui::face_field_of(w, gui::face_field::text).is(Type::none));

  const Cell face = eval(R"(make face! [type: 'base text: "hello"])");
  const Cell other = eval("make face! [type: 'text]");
  ASSERT_TRUE(gui::store_face(w, face));
  // A second store also returns true although it changes nothing, so true doesn't mean that this
  // face was taken.
  ASSERT_TRUE(gui::store_face(w, other));
  EXPECT_TRUE(gui::has_face(w));
  ASSERT_TRUE(gui::face_of(w).has_value());
  EXPECT_TRUE(same_object(*gui::face_of(w), face)) << "the first face stored stays";
  EXPECT_EQ(test::molded(gui::face_field_of(w, gui::face_field::text)), "\"hello\"");
  EXPECT_EQ(test::molded(gui::face_field_of(w, gui::face_field::type)), "base");

  // what the release frees: the externals cell (the next value stored reuses it) and the
  // cursor made from an image
  const u32 index = record->face;
  const std::vector<uint32_t> black(4, 0xFF000000u);
  // Both fields get the same handle, the state that apply_cursor leaves for an image.
  record->cursor_icon = record->cursor = CreateCursorFromImage(black.data(), 2, 2, 1, 1);
  // The handle is copied out because the release resets the record, and the test must still ask
  // about the cursor afterwards.
  const HCURSOR icon = record->cursor_icon;
  ASSERT_NE(cursor_image(icon).argb, nullptr);
  gui::release_window_record(w);
  EXPECT_FALSE(gui::has_face(w));
  EXPECT_FALSE(gui::face_of(w).has_value());
  EXPECT_EQ(cursor_image(icon).argb, nullptr) << "the icon is destroyed";
  // The record outlives its release and can still be read through the old pointer; window_record
  // returns null only after DestroyWindow.
  EXPECT_EQ(record->cursor, 0u);
  // Getting the same index back shows that the slot was freed; had it still been in use, the store
  // would have returned another.
  EXPECT_EQ(externals::store(integer::cell(1)), index);
  externals::release(index);
  gui::release_window_record(w);  // nothing left to release: a second call frees nothing
  EXPECT_EQ(externals::store(integer::cell(2)), index);
  externals::release(index);

  DestroyWindow(w);
  // The stale handle may still be passed to these functions, which answer null or false.
  EXPECT_EQ(gui::window_record(w), nullptr);
  EXPECT_EQ(gui::attach_window_record(w), nullptr) << "a window that is gone gets none";
  EXPECT_FALSE(gui::has_face(w));
}

TEST_F(ViewWindowRecordTest, AFacesHandleIsTheHeadOfItsState) {
  const Cell face = eval("make face! [type: 'base]");
  EXPECT_EQ(gui::get_face_handle(face), 0u) << "no state";
  EXPECT_FALSE(gui::face_handle_q(face));
  object::values_head(face)[gui::face_field::state] = integer::cell(5);
  EXPECT_EQ(gui::get_face_handle(face), 0u) << "a state that is no block";
  // No window has the handle 42: the lookup returns the number held in the state block and doesn't
  // ask whether such a window exists.
  give_state(face, 42);
  EXPECT_EQ(gui::get_face_handle(face), 42u);
  EXPECT_TRUE(gui::face_handle_q(face));
  EXPECT_EQ(gui::get_face_handle(integer::cell(3)), 0u) << "no face";
}

TEST_F(ViewWindowRecordTest, TheCursorOptionSetsTheCursorOverTheFace) {
  struct Case {
    const char* options;
    HCURSOR cursor;
  };
  HWND w = top_level(10, 10, 100, 100);
  // The block is read as key and value pairs. An unknown word such as foo falls back to the arrow,
  // whereas a value of the wrong type, or a block that isn't made of pairs, gives 0. Of two cursor
  // keys the last wins. An odd length rejects the whole block, even though its first pair is good.
  for (const Case& c : {
           Case{"[cursor: hand]", IDC_HAND},
           Case{"[cursor: I-beam]", IDC_IBEAM},
           Case{"[cursor: cross]", IDC_CROSS},
           Case{"[cursor: resize-ns]", IDC_SIZENS},
           Case{"[cursor: resize-ew]", IDC_SIZEWE},
           Case{"[cursor: resize-we]", IDC_SIZEWE},
           Case{"[cursor: 'hand]", IDC_HAND},
           Case{"[cursor: foo]", IDC_ARROW},
           Case{"[hint: \"x\" cursor: cross]", IDC_CROSS},
           Case{"[cursor: cross cursor: hand]", IDC_HAND},
           Case{"[cursor: hand extra]", 0},  // odd length
           Case{"[hint hand]", 0},
           Case{"[cursor hand]", 0},  // the key is a set-word
           Case{"[cursor: 12]", 0},
           Case{"none", 0},
       }) {
    // Starting from the hand makes the cases that expect 0 meaningful: they show that the earlier
    // cursor is cleared, not merely left unset.
    gui::apply_cursor(w, eval("[cursor: hand]"));
    gui::apply_cursor(w, eval(c.options));
    EXPECT_EQ(gui::window_record(w)->cursor, c.cursor) << c.options;
  }
}

TEST_F(ViewWindowRecordTest, AnImageBecomesACursorKeptUntilReplaced) {
  HWND w = top_level(10, 10, 100, 100);
  // compose evaluates the paren, so the block holds an image value and not a word.
  gui::apply_cursor(w, eval("compose [cursor: (make image! [4x2 255.0.0])]"));
  gui::WindowRecord* record = gui::window_record(w);
  ASSERT_NE(record, nullptr);
  const HCURSOR icon = record->cursor_icon;
  ASSERT_NE(icon, 0u);
  EXPECT_EQ(record->cursor, icon);
  const CursorImage image = cursor_image(icon);
  ASSERT_NE(image.argb, nullptr);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 2);
  // The hot spot is the middle of the image: 4 / 2 = 2 across and 2 / 2 = 1 down.
  EXPECT_EQ(image.hot_x, 2);
  EXPECT_EQ(image.hot_y, 1);
  EXPECT_EQ(image.argb[0], 0xFFFF0000u) << "opaque red";

  // a second image in one block replaces the first, which is destroyed
  gui::apply_cursor(w, eval("compose [cursor: (make image! 2x2) cursor: (make image! 3x3)]"));
  EXPECT_EQ(cursor_image(icon).argb, nullptr);
  const HCURSOR second = record->cursor_icon;
  EXPECT_EQ(cursor_image(second).width, 3);
  EXPECT_EQ(record->cursor, second);

  // new options destroy the icon first, whatever they hold
  gui::apply_cursor(w, eval("[cursor: hand]"));
  EXPECT_EQ(cursor_image(second).argb, nullptr);
  EXPECT_EQ(record->cursor_icon, 0u);
  EXPECT_EQ(record->cursor, IDC_HAND);

  // an image with no pixels makes no cursor
  gui::apply_cursor(w, eval("compose [cursor: (make image! 0x0)]"));
  // The hand set just before is cleared as well, so an empty image doesn't fall back to the
  // previous cursor or to the arrow.
  EXPECT_EQ(record->cursor_icon, 0u);
  EXPECT_EQ(record->cursor, 0u);
}

TEST_F(ViewWindowRecordTest, TheAcceleratedOptionAsksForALayeredWindow) {
  struct Case {
    const char* options;
    DWORD style;
  };
  // With reduce the value is a real logic!, and quote keeps the set-word from being evaluated as
  // an assignment. In the plain blocks true, yes and on are still words, and both forms must work.
  // The number 1 doesn't count as true, and accelerated counts only as a set-word in key position.
  for (const Case& c : {
           Case{"reduce [quote accelerated: true]", WS_EX_LAYERED},
           Case{"[accelerated: true]", WS_EX_LAYERED},
           Case{"[accelerated: yes]", WS_EX_LAYERED},
           Case{"[cursor: hand accelerated: on]", WS_EX_LAYERED},
           Case{"reduce [quote accelerated: false]", 0},
           Case{"[accelerated: no]", 0},
           Case{"[accelerated: 1]", 0},
           Case{"[accelerated true]", 0},
           Case{"[cursor: accelerated]", 0},
           Case{"none", 0},
       }) {
    // The function returns style bits from the options alone, so no window is needed here.
    EXPECT_EQ(gui::accelerated_style(eval(c.options)), c.style) << c.options;
  }
}

}  // namespace
}  // namespace zel::display::testing
