// The evaluation stack and call frames: capacity limits, closers, walks and the
// uncaught-error exit.
#include <gtest/gtest.h>

#include <optional>

#include "runtime/datatypes/block.h"
#include "runtime/datatypes/integer.h"
#include "runtime/eval/frame.h"
#include "runtime/names/context.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"
#include "tests/support/evaluator.h"

namespace zel {
namespace {

// The fixture marks the frames and stack before a test and restores that mark afterwards, so a
// test may leave frames open or the top moved, as the overflow tests do, without upsetting the
// next one.
class StackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::start_runtime(); }
    void SetUp() override { mark_ = exits::mark(); }
    void TearDown() override { exits::restore(mark_); }

    // The symbol goes in w2, which is where the tests read it back from current_call_word(). The
    // cell is bound to no context.
    static Cell word(const char* name) {
        return Cell{header_of(Type::word), 0, symbol::intern_cstring(name), context::no_index};
    }
    // Gives nullopt when f finishes normally. Anything thrown that is not an ErrorThrow, such as
    // an ExitThrow, passes through to the caller.
    static std::optional<ErrorId> error_of(auto&& f) {
        try {
            f();
        } catch (const ErrorThrow& e) {
            return e.id;
        }
        return std::nullopt;
    }

    exits::Mark mark_{};
};

TEST_F(StackTest, ThePushBeyondCapacityOverflowsAndFreesRoom) {
    // Starting from an empty stack makes the count exact: capacity pushes bring top to end, and
    // one more must fail.
    stack::top = stack::base = stack::bottom;
    for (u32 i = 0; i < stack::capacity; ++i) stack::push(integer::cell(static_cast<i32>(i)));
    EXPECT_EQ(stack::top, stack::end);
    EXPECT_EQ(error_of([] { stack::push(none_cell); }), ErrorId::internal_stack_overflow);
    // The failed push also lowers top by overflow_room slots, which leaves space for code that
    // runs after the error.
    EXPECT_EQ(stack::index_of(stack::top), stack::capacity - stack::overflow_room);
}

TEST_F(StackTest, TheFrameBeyondCapacityOverflows) {
    const u32 open_before = frame::depth();
    const auto opened = error_of([&] {
        // The bound is inclusive, so the loop tries one frame too many. With a capacity of 10 and
        // 2 frames open it would open 8 and fail on the ninth. The failed open adds no frame, so
        // the depth stays at capacity.
        for (u32 i = open_before; i <= frame::capacity; ++i) frame::open_native(word("f"));
    });
    EXPECT_EQ(opened, ErrorId::internal_stack_overflow);
    EXPECT_EQ(frame::depth(), frame::capacity);
}

// Two closers are compared. close() leaves one value, the 7, in the slot open_native returned and
// drops the 8 above it; close_return() puts the 9 in the slot at the caller's base instead.
TEST_F(StackTest, ClosersLeaveTheResultWhereTheyPromise) {
    Cell* const caller_base = stack::base;
    stack::push(integer::cell(1));
    Cell* const call_base = frame::open_native(word("f"));
    stack::push(integer::cell(7));
    stack::push(integer::cell(8));
    frame::close();
    EXPECT_EQ(stack::base, caller_base);
    EXPECT_EQ(stack::top, call_base + 1);
    EXPECT_EQ(integer::get(*call_base), 7);

    frame::open_native(word("f"));
    stack::push(integer::cell(9));
    frame::close_return();
    EXPECT_EQ(integer::get(*caller_base), 9);
}

TEST_F(StackTest, CallWordsSkipUnnamedFrames) {
    // Named frames opened earlier would be found by the search, so the test begins with no frames
    // at all.
    exits::restore(exits::Mark{0, stack::bottom, stack::bottom});
    frame::open_loop(*words::tag_body);
    frame::open_native(*words::tag_anon);
    EXPECT_EQ(frame::current_call_word().w2, words::tag_not_found->w2);

    frame::open_native(word("outer"));
    frame::open_loop(*words::tag_body);
    frame::open_native(word("inner"));
    // The search goes from the newest frame down. It passes this tagged one, stops at "inner", and
    // never reaches "outer".
    frame::open_native(*words::tag_body);
    EXPECT_EQ(symbol::name(frame::current_call_word().w2), "inner");
}

TEST_F(StackTest, UnwindingPutsBackTheContextsOfFunctionCalls) {
    test::run("f: func [a] [a]");
    const Cell fn = *context::global_value_cell(symbol::intern_cstring("f"));
    // A reference, not a copy: the later reads of ctx.w2 must see what start_body and the
    // unwinding did to the live context.
    Cell& ctx = context::cell_of(fn.w1);
    const u32 before = ctx.w2;
    // A call goes through three steps in this order: open the frame, push the argument, start the
    // body. The last step is the one that switches ctx.w2.
    frame::open_function(word("f"), fn.w1);
    stack::push(none_cell);
    frame::start_body(fn.w1);
    const u32 outer = ctx.w2;
    EXPECT_NE(outer, before);
    // A call still fetching its arguments has not switched the context: unwinding it leaves
    // the outer call's values in place.
    frame::open_function(word("f"), fn.w1);
    // A target of depth() - 1 removes just the newest frame, so the outer call stays open.
    frame::unwind_to(frame::depth() - 1);
    EXPECT_EQ(ctx.w2, outer);
    // A call whose body started puts them back.
    frame::open_function(word("f"), fn.w1);
    stack::push(none_cell);
    frame::start_body(fn.w1);
    EXPECT_NE(ctx.w2, outer);
    frame::unwind_to(frame::depth() - 1);
    EXPECT_EQ(ctx.w2, outer);
    frame::close_function();
    EXPECT_EQ(ctx.w2, before);
}

// An exit goes to its target as a status unless code that does not test the status lies
// between: then it is thrown. The target is the same either way.
TEST_F(StackTest, ExitsGoAsAStatusUnlessOpaqueCodeLiesBetween) {
    struct Case {
        bool opaque_between;
        bool thrown;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        frame::open_loop(word("loop"));
        // Targets are frame indexes counted from zero, so the loop just opened is depth() - 1.
        const u32 loop = frame::depth() - 1;
        bool thrown = false;
        u32 target = 0;
        {
            // The marker lives until the end of this block, so it stands between the loop and the
            // break, and it is gone before the checks below.
            std::optional<exits::Opaque> between;
            if (c.opaque_between) between.emplace();
            frame::open_native(word("break"));
            try {
                frame::throw_break(false, false);
                target = exits::status.target;
                // take() accepts the exit because it is aimed at this loop; exiting must be false
                // afterwards.
                EXPECT_TRUE(exits::take(loop, ThrowCode::break_, ThrowCode::continue_));
            } catch (const ExitThrow& t) {
                thrown = true;
                target = t.target;
            }
        }
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_EQ(target, loop);
        EXPECT_FALSE(exits::exiting);
        // Puts the frames back so that the second case starts from the same depth as the first.
        exits::restore(mark_);
    }
}

using StackDeathTest = StackTest;

// Outside any script the report is titled by the program's own header.
TEST_F(StackDeathTest, AnUncaughtErrorIsReportedAndEndsWithStatus254) {
    // The block runs in a child process, so the exit does not end the test program. The pattern is
    // matched against standard error, and its asterisks are escaped because it is a regular
    // expression.
    EXPECT_EXIT(exits::catch_uncaught([] { interp::eval_block(test::load("1 + \"a\""), false); }),
                ::testing::ExitedWithCode(254), "Zel Console: \\*\\*\\* Script Error");
}

}  // namespace
}  // namespace zel
