/*
 * Exercises the print hooks, which are called for a printed value, and the output hook, which
 * takes low-level output away from standard output. The hooks defined here append a tagged string
 * to a shared vector. The fixture resets the hook list and that vector before each test, then
 * prints one hand-made cell and hands back the strings gathered, so a test compares both order and
 * arguments. The output hook collects into a vector of its own while standard output is captured.
 */
#include "runtime/io/print-hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/stdout-capture.h"

namespace zel {
namespace {

std::vector<std::string> calls;

// Each N gives a function with its own address, so one template supplies hooks that can be told
// apart. With N 3, marker 7 and a new line, the entry is "3:7/"; without the new line it is "3:7".
template <int N>
void print_hook(const Cell& text, bool new_line) {
    calls.push_back(std::to_string(N) + ":" + std::to_string(text.w1) + (new_line ? "/" : ""));
}

// Registers one more hook on each run, while the list of hooks is being walked.
void adding_hook(const Cell&, bool) {
    calls.push_back("adds");
    stdio::add_print_hook(print_hook<2>);
}

class PrintHooks : public ::testing::Test {
  protected:
    void SetUp() override {
        stdio::init_print_hooks();
        calls.clear();
    }
    std::vector<std::string> run_print(u32 marker, bool new_line) {
        calls.clear();
        stdio::run_print_hooks(Cell{0, marker, 0, 0}, new_line);
        return calls;
    }
    using Calls = std::vector<std::string>;
};

TEST_F(PrintHooks, RunInRegistrationOrderPastTheFirstGrowth) {
    EXPECT_EQ(run_print(1, true), Calls{});
    stdio::add_print_hook(print_hook<3>);
    stdio::add_print_hook(print_hook<1>);
    stdio::add_print_hook(print_hook<4>);
    // The same function goes in a second time and is expected to run twice, so registration must
    // not drop duplicates.
    stdio::add_print_hook(print_hook<1>);
    stdio::add_print_hook(print_hook<5>);
    stdio::add_print_hook(print_hook<9>);
    EXPECT_EQ(run_print(7, true), (Calls{"3:7/", "1:7/", "4:7/", "1:7/", "5:7/", "9:7/"}));
    EXPECT_EQ(run_print(0, false), (Calls{"3:0", "1:0", "4:0", "1:0", "5:0", "9:0"}));
}

TEST_F(PrintHooks, AHookAddedWhileRunningRunsFromTheNextPrint) {
    stdio::add_print_hook(adding_hook);
    EXPECT_EQ(run_print(4, false), Calls{"adds"});
    // This print also makes adding_hook register a second print_hook<2>. Just one "2:5" is
    // expected, because that second copy has to wait for the print after this one.
    EXPECT_EQ(run_print(5, false), (Calls{"adds", "2:5"}));
}

TEST_F(PrintHooks, ARemovedHookRunsNoMoreAndTheOthersKeepTheirOrder) {
    stdio::add_print_hook(print_hook<1>);
    stdio::add_print_hook(print_hook<2>);
    stdio::add_print_hook(print_hook<3>);
    stdio::remove_print_hook(print_hook<2>);
    // Removing a hook that was never added must leave the list as it is.
    stdio::remove_print_hook(print_hook<7>);
    EXPECT_EQ(run_print(6, true), (Calls{"1:6/", "3:6/"}));
}

std::vector<std::string> outputs;

void output_hook(const u8* bytes, i32 length, bool new_line) {
    // A negative length would turn into a huge size, so the text is left empty and the raw length
    // is recorded beside it.
    outputs.push_back(std::string(reinterpret_cast<const char*>(bytes), length < 0 ? 0 : static_cast<std::size_t>(length)) + "|" +
                      std::to_string(length) + (new_line ? "/" : ""));
}

// Low-level output goes to standard output, the line end added, until an output hook takes
// it over: then the hook alone has it, bytes and length as written.
TEST_F(PrintHooks, LowLevelOutputGoesToStandardOutputUntilAHookTakesIt) {
    const u8 line[] = "no hook";
    EXPECT_EQ(test::capture_stdout([&] {
                  // Length -1 writes the text up to its terminating zero, while 2 writes "no"
                  // alone.
                  stdio::write_output(line, -1, true);
                  stdio::write_output(line, 2, false);
              }),
              "no hook\nno");
    outputs.clear();
    stdio::add_output_hook(output_hook);
    EXPECT_EQ(test::capture_stdout([&] {
                  stdio::write_output(line, 3, true);
                  stdio::write_output_line("a line");
              }),
              "");
    // write_output_line passes -1 as length and asks for a line end, hence the empty text in
    // "|-1/".
    EXPECT_EQ(outputs, (std::vector<std::string>{"no |3/", "|-1/"}));
}

}  // namespace
}  // namespace zel
