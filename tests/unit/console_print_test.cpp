// The console window's print hooks (add-gui-print): print's text and the runtime's
// low-level output reach the terminal's vprint, decoded as shown text; while the console
// face has no window, standard output has them.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/raise.h"
#include "runtime/eval/stack.h"
#include "runtime/io/print-hooks.h"
#include "tests/support/evaluator.h"
#include "tests/unit/stdout-capture.h"

namespace zel {
namespace {

class ConsolePrint : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::start_runtime();
        // The window's context, down to what the hooks read: the console face's state and
        // the terminal's vprint, which records what it is given.
        test::run(R"(
            add-gui-print: :gui-console-ctx/add-gui-print
            gui-console-ctx: object [
                console: object [state: [window]]
                terminal: object [
                    got: make block! 8
                    vprint: func [str [string!] lf? [logic!]] [append got reduce [copy str lf?]]
                ]
            ]
            add-gui-print
        )");
    }
    void SetUp() override { test::run("clear gui-console-ctx/terminal/got"); }
    static std::string got() { return test::run("gui-console-ctx/terminal/got"); }
    static void write(std::string_view bytes, i32 length, bool new_line) {
        stdio::write_output(reinterpret_cast<const u8*>(bytes.data()), length, new_line);
    }
};

TEST_F(ConsolePrint, PrintAndPrinReachTheTerminalAndNotStandardOutput) {
    EXPECT_EQ(test::capture_stdout([] { test::run(R"(print "a"  prin "b"  print [1 + 1 "c"])"); }), "");
    EXPECT_EQ(got(), R"(["a" true "b" false "2 c" true])");
}

// CR LF and a lone CR end lines as LF; bytes that are no UTF-8, a character cut by the end
// too, read as U+FFFD; a negative length ends at the first zero byte, any other is exact.
TEST_F(ConsolePrint, LowLevelOutputIsDecodedAsShownText) {
    struct Case {
        std::string_view bytes;
        i32 length;
        bool new_line;
    };
    const Case cases[] = {
        {"a\r\nb\rc", -1, true},
        {"x\xFFy\xC3(", -1, false},
        {"\xE2\x82\xAC\xE2\x82", -1, true},
        {std::string_view("up to\0 here", 11), -1, false},
        {std::string_view("all\0of it", 9), 9, true},
        {"cut", 2, false},
    };
    for (const Case& c : cases) write(c.bytes, c.length, c.new_line);
    EXPECT_EQ(got(),
              "[\"a^/b^/c\" true \"x\xEF\xBF\xBDy\xEF\xBF\xBD(\" false \"\xE2\x82\xAC\xEF\xBF\xBD\" true "
              "\"up to\" false \"all^@of it\" true \"cu\" false]");
}

// The text the output hook decodes into is one string, reused: what the terminal keeps of
// it must be its own copy, and a later piece never shows an earlier one's tail.
TEST_F(ConsolePrint, EachPieceOfOutputStandsAlone) {
    write("a longer piece", -1, false);
    write("é", -1, false);
    write("z", -1, true);
    EXPECT_EQ(got(), "[\"a longer piece\" false \"\xC3\xA9\" false \"z\" true]");
}

TEST_F(ConsolePrint, WithoutTheConsoleWindowStandardOutputHasIt) {
    test::run("gui-console-ctx/console/state: none");
    const std::string out = test::capture_stdout([] {
        test::run(R"(print "to stdout"  prin "x")");
        write("low\r\n", -1, true);
    });
    test::run("gui-console-ctx/console/state: [window]");
    EXPECT_EQ(out, "to stdout\nxlow\n\n");
    EXPECT_EQ(got(), "[]");
}

// Printing at the edge of the evaluation stack fails as its overflow before the terminal's
// code runs, and prints nothing.
TEST_F(ConsolePrint, TooLittleRoomOnTheStackIsAnOverflow) {
    const Cell text = test::value_of(R"("deep")");
    const auto print_with_room = [&](u32 room) {
        Cell* const top = stack::top;
        while (static_cast<u32>(stack::end - stack::top) > room) stack::push(none_cell);
        std::string outcome = "printed";
        try {
            stdio::run_print_hooks(text, true);
        } catch (const ErrorThrow& e) {
            outcome = error_info(e.id).name;
        }
        stack::top = top;
        return outcome;
    };
    EXPECT_EQ(print_with_room(79), "stack-overflow");
    EXPECT_EQ(got(), "[]");
    EXPECT_EQ(print_with_room(80), "printed");
    EXPECT_EQ(got(), R"(["deep" true])");
}

// The console's own code runs with tracing off: a trace of a print sees the print, never
// the terminal's calls.
TEST_F(ConsolePrint, TheTerminalIsNotTraced) {
    EXPECT_EQ(test::run(R"(
        seen: make block! 8
        do/trace [print "t"] func [event code offset value ref frame] [
            if all [event = 'call  word? :ref] [append seen ref]
        ]
        reduce [find seen 'vprint  find seen 'print]
    )"), "[none [print]]");
}

}  // namespace
}  // namespace zel
