// The draw walker on a draw context over an image, seen from inside: a nested block that
// fails gives back the whole state it saved before the error passes on; catch mode prints
// the error and stops the walk without raising; the cycle guard is left empty by a walk
// that fails, however deep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/cell-views.h"
#include "runtime/datatypes/image-record.h"
#include "runtime/io/print-hooks.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/cycle.h"
#include "runtime/text/string-utf8.h"
#include "tests/support/evaluator.h"
#include "view/backend/draw/draw-walker.h"

namespace zel::test {
namespace {

using gui::draw::DrawContext;

// Shared by the hook and the tests. It only grows as text is printed, so a test that searches it
// clears it first.
std::string printed_text;
// Appends each printed piece without a separator, so a message printed in several pieces can still
// be found as one string.
void capture_print(const Cell& text, bool) { printed_text += unicode::utf8_of(text); }

class DrawWalker : public ::testing::Test {
 protected:
    static void SetUpTestSuite() {
        start_runtime();
        stdio::add_print_hook(capture_print);
    }

    // A new 20x20 image (white) kept in the global word `walker-image`.
    static Node fresh_image() {
        // Each call rebinds the word, so the word holds only the latest image; the caller gets
        // just the node.
        run("walker-image: make image! 20x20");
        return as_series(*context::global_value_cell(symbol::intern("walker-image"))).node;
    }
    // The block of source text, kept in the global word `walker-block`.
    static Cell block_of(const std::string& source) {
        // The source is pasted between brackets and read as code, so its own brackets must
        // balance.
        run("walker-block: [" + source + "]");
        return *context::global_value_cell(symbol::intern("walker-block"));
    }
    // The id of the error a walk raises, empty when none.
    static std::string walk(DrawContext& ctx, const std::string& source) {
        // Only runtime errors become an id. Another kind of exception passes through and fails the
        // test, so an empty result means the walk ran to its end.
        try {
            gui::draw::parse_draw(ctx, block_of(source), false);
        } catch (const ErrorThrow& e) {
            return error_info(e.id).name;
        }
        return "";
    }
};

// What a nested block must give back: the record's fields and cairo's state.
struct Snapshot {
    // A copy taken at construction, so later walks on the same context cannot change what was
    // recorded.
    gui::draw::DrawState state;
    cairo_matrix_t matrix;
    double clip[4];
    double width;
    cairo_line_join_t join;
    cairo_line_cap_t cap;
    int dashes;
    cairo_antialias_t antialias;

    explicit Snapshot(const DrawContext& ctx) : state(ctx.state) {
        cairo_get_matrix(ctx.cr, &matrix);
        // Cairo gives these extents in user space, through the current matrix, so they match only
        // when both the clip and the matrix are back.
        cairo_clip_extents(ctx.cr, &clip[0], &clip[1], &clip[2], &clip[3]);
        width = cairo_get_line_width(ctx.cr);
        join = cairo_get_line_join(ctx.cr);
        cap = cairo_get_line_cap(ctx.cr);
        dashes = cairo_get_dash_count(ctx.cr);
        antialias = cairo_get_antialias(ctx.cr);
    }
};

void expect_same(const Snapshot& a, const Snapshot& b, const std::string& where) {
    EXPECT_EQ(a.state.pen_kind, b.state.pen_kind) << where;
    EXPECT_EQ(a.state.pen_color, b.state.pen_color) << where;
    EXPECT_EQ(a.state.fill_kind, b.state.fill_kind) << where;
    EXPECT_EQ(a.state.fill_color, b.state.fill_color) << where;
    EXPECT_EQ(a.state.line_width, b.state.line_width) << where;
    EXPECT_EQ(a.state.dashes, b.state.dashes) << where;
    EXPECT_EQ(a.state.clip_count, b.state.clip_count) << where;
    EXPECT_EQ(a.state.shadow_on, b.state.shadow_on) << where;
    // The matrix is compared member by member, with the tolerance for rounding that
    // EXPECT_DOUBLE_EQ allows.
    const double ma[6] = {a.matrix.xx, a.matrix.yx, a.matrix.xy, a.matrix.yy, a.matrix.x0, a.matrix.y0};
    const double mb[6] = {b.matrix.xx, b.matrix.yx, b.matrix.xy, b.matrix.yy, b.matrix.x0, b.matrix.y0};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(ma[i], mb[i]) << where << " matrix " << i;
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(a.clip[i], b.clip[i]) << where << " clip " << i;
    EXPECT_EQ(a.width, b.width) << where;
    EXPECT_EQ(a.join, b.join) << where;
    EXPECT_EQ(a.cap, b.cap) << where;
    EXPECT_EQ(a.dashes, b.dashes) << where;
    EXPECT_EQ(a.antialias, b.antialias) << where;
}

TEST_F(DrawWalker, ANestedBlockThatFailsGivesBackTheStateItSaved) {
    // every attribute changed inside, then a command without its points
    const std::string changes =
        "pen 0.255.0 fill-pen off line-width 7 line-join bevel line-cap round line-pattern 1 2 "
        "anti-alias off shadow 2x2 0.0.0 rotate 15 translate 3x3 clip 1x1 4x4 line";
    // Each entry leaves its last block open for the changes to go into. The shape after the first
    // `clip [` is already closed; the open bracket is the block drawn under it.
    const char* nested[] = {"push [", "rotate 30 [", "rotate 'pen 30 [", "scale 2 2 [", "translate 5x5 [",
                            "skew 10 [", "transform 30 1 1 0x0 [", "clip 0x0 12x12 [",
                            "clip [move 0x0 line 12x0 0x12] [", "push [push [", "fill-pen pattern 5x5 ["};
    for (const char* opening : nested) {
        DrawContext ctx;
        ASSERT_TRUE(gui::draw::begin(ctx, fresh_image()));
        // These values differ from the ones set inside the nested block, for example line width 3
        // against 7 and join round against bevel, so a setting that leaks out shows in the
        // comparison.
        ASSERT_EQ(walk(ctx, "pen 255.0.0 fill-pen 0.0.255 line-width 3 line-join round line-cap square "
                            "line-pattern 2 1 rotate 10 10x10 clip 0x0 15x15"),
                  "");
        // Taken between two walks on the same context: after the outer settings, before the block
        // that fails.
        const Snapshot before(ctx);
        std::string source = std::string(opening) + changes + "]";
        // This opening leaves two blocks open, so it needs a second closing bracket.
        if (std::string(opening) == "push [push [") source += "]";
        // The final `line` has no points, so the error comes after all the other changes have been
        // made.
        EXPECT_EQ(walk(ctx, source), "draw-invalid") << source;
        expect_same(before, Snapshot(ctx), source);
        EXPECT_EQ(cycle::depth(), 0u) << source;
        // Comes after the second snapshot, which still reads cairo's state through the context.
        gui::draw::end(ctx);
    }
}

TEST_F(DrawWalker, CatchModePrintsTheErrorAndStopsTheWalkWithoutRaising) {
    const Node image = fresh_image();
    printed_text.clear();
    EXPECT_NO_THROW(gui::draw::run_draw(
        image, block_of("pen off fill-pen 255.0.0 box 0x0 10x10 line 1x1 box 10x10 20x20"), true));
    EXPECT_NE(printed_text.find("DRAW - invalid input at:"), std::string::npos) << printed_text;
    const u8* pixels = imaging::pixels(image);
    // Pixels take four bytes, blue first, in rows of 20. Point (5, 5) starts at byte (5 * 20 + 5)
    // * 4 = 420. The result lists red first.
    const auto bgr = [&](int x, int y) {
        const u8* p = pixels + (y * 20 + x) * 4;
        return std::vector<int>{p[2], p[1], p[0]};
    };
    EXPECT_EQ(bgr(5, 5), (std::vector<int>{255, 0, 0}));  // drawn before the error
    EXPECT_EQ(bgr(15, 15), (std::vector<int>{255, 255, 255}));  // not after it
    EXPECT_EQ(cycle::depth(), 0u);
}

TEST_F(DrawWalker, TheCycleGuardIsLeftEmptyByAWalkThatFails) {
    struct Case {
        const char* setup;
        const char* id;
    };
    // Three ways to fail: 5000 blocks each wrapped in the next, a block that contains itself
    // through an inner block, and a bad command inside nested shape blocks.
    for (const Case& c : {Case{"walker-block: [] loop 5000 [walker-block: reduce [walker-block]]", "too-deep"},
                          Case{"walker-block: copy [pen red] append/only walker-block reduce [walker-block]",
                               "draw-infinite"},
                          Case{"walker-block: [[[[[shape [move 0x0 [[line]]]]]]]]", "draw-invalid"}}) {
        run(c.setup);
        // Read from the word rather than built by block_of, because a block containing itself has
        // to be made by running code.
        const Cell commands = *context::global_value_cell(symbol::intern("walker-block"));
        DrawContext ctx;
        ASSERT_TRUE(gui::draw::begin(ctx, fresh_image()));
        std::string raised;
        try {
            gui::draw::parse_draw(ctx, commands, false);
        } catch (const ErrorThrow& e) {
            raised = error_info(e.id).name;
        }
        // Reached whether or not the walk raised, since the error was caught above.
        gui::draw::end(ctx);
        EXPECT_EQ(raised, c.id) << c.setup;
        // Checked on every pass, as entries left behind by one case would still be there for the
        // next.
        EXPECT_EQ(cycle::depth(), 0u) << c.setup;
    }
}

}  // namespace
}  // namespace zel::test
