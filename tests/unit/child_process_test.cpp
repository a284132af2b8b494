// The process runner: command-line words, the children it leaves behind (none), the
// descriptors they see (only their three streams) and both streams captured in full.
#include "platform/posix/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace zel::platform {
namespace {

TEST(ChildProcess, CommandLinesSplitIntoWords) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // Runs of blanks separate words without making empty ones, but a quoted "" is a word of its
    // own. Quoted parts that touch join up, so 'it''s' becomes its. Inside double quotes a
    // backslash escapes a quote or another backslash, so "q\"x\\" reads as q"x\.
    const Case cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"  a   b  ", {"a", "b"}},
        {R"(printf "%s|" "a b" 'c d')", {"printf", "%s|", "a b", "c d"}},
        {R"(a\ b "q\"x\\" 'it''s')", {"a b", R"(q"x\)", "its"}},
        {R"(x "" '')", {"x", "", ""}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_command(c.line), c.words) << c.line;
}

// Whether the process still exists, zombie or not.
bool exists(long long pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

TEST(ChildProcess, AChildNotWaitedForIsReaped) {
    ProcessRequest request;
    request.command = "true";
    const ProcessResult result = run_process(request);
    // With no wait asked for and no stream captured, value is the child's process id.
    ASSERT_GT(result.value, 0);
    // A zombie keeps its /proc entry, so the entry disappears only once the child has been reaped.
    // That happens in the background, hence the polling for up to 2 s.
    for (int i = 0; i < 200 && exists(result.value); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(exists(result.value));
}

TEST(ChildProcess, OnlyTheThreeStreamsReachTheChild) {
    // A descriptor opened without close-on-exec is still not inherited.
    const int open_here = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(open_here, 0);
    ProcessRequest request;
    request.command = "ls /proc/self/fd";
    std::string output;
    StringSink output_sink(output);
    request.output.kind = ProcessOutput::Kind::capture;
    request.output.sink = &output_sink;
    const ProcessResult result = run_process(request);
    ::close(open_here);
    // Here value is the exit status, although wait was not set: capturing output means running
    // until the child is done.
    EXPECT_EQ(result.value, 0);
    EXPECT_EQ(output, "0\n1\n2\n3\n");  // 3: the folder ls reads
}

TEST(ChildProcess, BothStreamsAndTheInputFlowAtOnce) {
    ProcessRequest request;
    // Both sizes are far beyond what a pipe holds. If all the input were written before any output
    // was read, cat would block on its full output and stop reading. If output were read to its
    // end before error, head would block in the same way.
    request.command = "sh -c 'cat; head -c 3000000 /dev/zero >&2'";
    request.input.kind = ProcessInput::Kind::bytes;
    request.input.bytes.assign(5000000, 'i');
    std::string output, error;
    StringSink output_sink(output), error_sink(error);
    request.output.kind = ProcessOutput::Kind::capture;
    request.output.sink = &output_sink;
    request.error.kind = ProcessOutput::Kind::capture;
    request.error.sink = &error_sink;
    const ProcessResult result = run_process(request);
    EXPECT_EQ(result.value, 0);
    EXPECT_EQ(output, request.input.bytes);
    EXPECT_EQ(error, std::string(3000000, '\0'));
}

TEST(ChildProcess, AChildThatStopsReadingEndsTheInputQuietly) {
    ProcessRequest request;
    // head exits after one byte, so most of the input can no longer be written. Such a write
    // raises SIGPIPE, which by default would kill the test process.
    request.command = "head -c 1";
    request.input.kind = ProcessInput::Kind::bytes;
    request.input.bytes.assign(1000000, 'x');
    std::string output;
    StringSink output_sink(output);
    request.output.kind = ProcessOutput::Kind::capture;
    request.output.sink = &output_sink;
    const ProcessResult result = run_process(request);
    EXPECT_EQ(result.value, 0);
    EXPECT_EQ(output, "x");
    // A SIGPIPE that was blocked during the write must not stay pending, or it would strike as
    // soon as the signal is unblocked.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(ChildProcess, FailuresSayWhatFailed) {
    ProcessRequest missing;
    missing.command = "no-such-program-anywhere";
    missing.wait = true;
    EXPECT_EQ(run_process(missing).failure, ProcessFailure::not_found);
    ProcessRequest unwritable;
    unwritable.command = "true";
    unwritable.error.kind = ProcessOutput::Kind::file;
    // The folder does not exist, so the file cannot be created and the run fails before there is a
    // child to report on.
    unwritable.error.path = "/no/such/folder/err.txt";
    const ProcessResult result = run_process(unwritable);
    EXPECT_EQ(result.failure, ProcessFailure::cannot_open);
    // The stream is given by its descriptor number, and 2 is standard error.
    EXPECT_EQ(result.stream, 2);
    EXPECT_EQ(result.value, -1);
}

}  // namespace
}  // namespace zel::platform
