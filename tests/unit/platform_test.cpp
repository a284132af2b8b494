#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/command-line.h"
#include "platform/posix/directory.h"
#include "platform/posix/files.h"
#include "platform/posix/pages.h"
#include "platform/posix/stack.h"

namespace zel {
namespace {

TEST(Directory, SetTheCurrentDirectory) {
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_TRUE(platform::set_cwd("/"));
    char now[PATH_MAX];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_STREQ(now, "/");
    EXPECT_FALSE(platform::set_cwd("/no/such/folder/here"));
    ASSERT_TRUE(platform::set_cwd(before));
}

TEST(Directory, GetTheCurrentDirectory) {
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    std::string now;
    ASSERT_TRUE(platform::get_cwd(now));
    EXPECT_EQ(now, before);
}

// A pipe tells no size and cannot be rewound: it is read in chunks, past the bytes
// skipped, up to the limit or its end, nothing lost on the way.
TEST(Files, APipeIsReadPastTheSkippedBytesToItsEndOrTheLimit) {
    std::string sent(100000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i % 251);
    struct Row {
        std::uint64_t skip;
        std::size_t limit;
        std::int64_t skipped;
        std::string got;
    };
    const Row rows[] = {
        {0, SIZE_MAX, 0, sent},
        {0, 70000, 0, sent.substr(0, 70000)},
        {99995, SIZE_MAX, 99995, sent.substr(99995)},
        {65537, 3, 65537, sent.substr(65537, 3)},
        {200000, 10, 100000, ""},
    };
    for (const Row& r : rows) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            // What the reader leaves unread fits in the pipe, so the write always completes.
            EXPECT_EQ(write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
            close(ends[1]);
        });
        EXPECT_EQ(platform::file_size(ends[0]), -1);
        EXPECT_EQ(platform::skip_bytes(ends[0], r.skip), r.skipped) << r.skip;
        std::string got;
        platform::StringSink sink(got);
        EXPECT_TRUE(platform::read_to_end(ends[0], sink, r.limit)) << r.skip;
        close(ends[0]);
        writer.join();
        EXPECT_EQ(got, r.got) << r.skip << " " << r.limit;
    }
}

// A device without end is read no further than the limit.
TEST(Files, ADeviceWithoutEndIsReadToTheLimit) {
    const int fd = platform::open_file("/dev/zero", platform::open_mode::read);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::file_size(fd), -1);
    EXPECT_EQ(platform::skip_bytes(fd, 3000000), 3000000);
    std::string got;
    platform::StringSink sink(got);
    EXPECT_TRUE(platform::read_to_end(fd, sink, 1000001));
    EXPECT_EQ(got, std::string(1000001, '\0'));
    platform::close_file(fd);
}

// A replaced file holds the new bytes under its old permissions, a new one is made, and a
// replacement that fails (the path names a folder) changes nothing; no temporary file is
// ever left beside.
TEST(Files, AFileIsReplacedWholeOrNotAtAll) {
    char folder[] = "/tmp/zel-replace-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/cfg";
    const auto entries = [&] {
        std::vector<platform::DirEntry> list;
        EXPECT_TRUE(platform::list_directory(folder, list));
        std::vector<std::string> names;
        for (const auto& e : list) names.push_back(e.name);
        return names;
    };
    const auto contents = [&](const std::string& path) {
        std::string got;
        platform::StringSink sink(got);
        const int fd = platform::open_file(path.c_str(), platform::open_mode::read);
        EXPECT_GE(fd, 0) << path;
        EXPECT_TRUE(platform::read_to_end(fd, sink, SIZE_MAX));
        platform::close_file(fd);
        return got;
    };

    ASSERT_TRUE(platform::replace_file(file.c_str(), "first", 5));
    EXPECT_EQ(contents(file), "first");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(platform::replace_file(file.c_str(), "second", 6));
    EXPECT_EQ(contents(file), "second");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"cfg"});

    const std::string sub = std::string(folder) + "/sub";
    ASSERT_TRUE(platform::make_dir(sub.c_str()));
    EXPECT_FALSE(platform::replace_file(sub.c_str(), "third", 5));
    EXPECT_TRUE(platform::is_directory(sub.c_str()));
    std::vector<std::string> names = entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cfg", "sub"}));
    EXPECT_FALSE(platform::replace_file((std::string(folder) + "/none/cfg").c_str(), "x", 1));

    platform::remove_path(sub.c_str(), true);
    platform::remove_path(file.c_str(), false);
    platform::remove_path(folder, true);
}

// The raw text splits back into the same arguments: an argument is quoted only when it
// holds white space or a quote (or is empty), and inside quotes a double quote and the
// backslashes before it are escaped.
TEST(CommandLine, TheArgumentsAsOneText) {
    struct Case {
        std::vector<const char*> argv;
        const char* text;
    };
    const Case cases[] = {
        {{"zel"}, "zel"},
        {{"zel", "script.zel", "a", "b c"}, "zel script.zel a \"b c\""},
        {{"/usr/bin/zel", ""}, "/usr/bin/zel \"\""},
        {{"zel", "tab\there"}, "zel \"tab\there\""},
        {{"zel", "say \"hi\""}, "zel \"say \\\"hi\\\"\""},
        {{"zel", "it's"}, "zel \"it's\""},
        {{"zel", "a\\b"}, "zel a\\b"},
        {{"zel", "a b\\"}, "zel \"a b\\\\\""},
        {{"zel", "é"}, "zel é"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::command_line_of(static_cast<int>(c.argv.size()), c.argv.data()), c.text) << c.text;
}

// The main stack is worked out at start-up without the system's report; it must hold the
// frames running now and be the range the system reports, or the collector would scan
// unmapped memory and the recursion limit would sit below the real bottom.
// A large mapping starts on a huge page boundary; resized, it keeps its contents, reads
// zero beyond them, and stays at the same distance from a huge page boundary even when a
// mapping right after it makes it move.
TEST(Pages, LargeMappingsResizeKeepingContentsAndHugePageOffset) {
    constexpr std::size_t huge = platform::huge_page_size;
    const std::size_t n = 4 * huge;
    auto* p = static_cast<char*>(platform::alloc_pages(n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % huge, 0u);
    std::memset(p, 7, n);
    void* blocker = mmap(p + n, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    struct Row { std::size_t size; };
    const Row rows[] = {{8 * huge}, {16 * huge + 4096}, {3 * huge}};
    std::size_t had = n;
    for (const Row& r : rows) {
        auto* q = static_cast<char*>(platform::resize_pages(p, had, r.size));
        ASSERT_NE(q, nullptr) << r.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % huge, 0u) << r.size;
        EXPECT_EQ(q[0], 7) << r.size;
        EXPECT_EQ(q[std::min(n, r.size) - 1], 7) << r.size;
        if (r.size > n) {
            EXPECT_EQ(q[n], 0) << r.size;
            EXPECT_EQ(q[r.size - 1], 0) << r.size;
        }
        p = q;
        had = r.size;
    }
    EXPECT_TRUE(platform::free_pages(p, had));
    if (blocker != MAP_FAILED) munmap(blocker, 4096);
}

TEST(Stack, MainStackHoldsTheRunningFramesWithinTheSystemsRange) {
    platform::record_main_stack();
    const platform::StackBounds entry = platform::main_stack();
    const platform::StackBounds reported = platform::stack_bounds();
    int here = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(&here);
    EXPECT_LT(entry.low, at);
    EXPECT_GT(entry.high, at);
    EXPECT_EQ(entry.low, reported.low);
    EXPECT_EQ(entry.high, reported.high);
}

}  // namespace
}  // namespace zel
