#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "runtime/core/raise.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/text/string-units.h"
#include "runtime/text/string-utf8.h"

using namespace zel;
using namespace zel::unicode;

namespace {

using Bytes = std::vector<u8>;
using Chars = std::vector<u32>;

class StringUnits : public ::testing::Test {
protected:
    void SetUp() override { memory::init(); }
    void TearDown() override { memory::release_all(); }
};

Cell string_of(Node n, u32 index = 0) { return Cell{header_of(Type::string), index, n, 0}; }

Chars chars_of(Node n) {
    Buffer* b = node::buffer(n);
    Chars out;
    for (u32 i = 0; i < b->used(); i += b->unit()) out.push_back(read_unit(b->head_ptr() + i, b->unit()));
    return out;
}

// A string of the given width holding the characters, its head `offset` bytes in (at
// most 32), with no room to spare when the head is at the start.
Node make_string(const Chars& chars, u32 unit, i32 offset = 0) {
    u32 count = static_cast<u32>(chars.size());
    Node n = memory::alloc_series(offset ? 2 * count + 32 : count, unit, offset);
    Buffer* b = node::buffer(n);
    for (u32 cp : chars) {
        write_unit(b->tail_ptr(), unit, cp);
        b->tail += unit;
    }
    return n;
}

// Loads from a heap block of exactly the input's size, so reads past it are caught.
Node load(const Bytes& bytes, u32* unconsumed = nullptr, bool line_ends = false, Node target = 0) {
    Bytes exact(bytes);
    return load_utf8(exact.data(), static_cast<u32>(exact.size()), target, unconsumed, line_ends);
}

Bytes utf8_of(Cell str, i32 count = -1) {
    const u8* p = to_utf8(str, count);
    return Bytes(p, p + count);
}

// The error a call raises and its first argument.
bool raises(ErrorId id, const std::function<void()>& f, Cell* arg = nullptr) {
    try {
        f();
    } catch (const ErrorThrow& e) {
        if (arg) *arg = e.args[0];
        return e.id == id;
    }
    return false;
}

TEST_F(StringUnits, LoadTakesTheNarrowestWidthAndRoundTrips) {
    struct Row {
        const char* what;
        Bytes utf8;
        u32 unit;
        Chars chars;
    };
    const Row rows[] = {
        {"empty", {}, 1, {}},
        {"ASCII", {'a', 'b'}, 1, {'a', 'b'}},
        {"Latin-1", {0xC3, 0xA9}, 1, {0xE9}},
        {"then the BMP", {0xC3, 0xA9, 0xE2, 0x82, 0xAC}, 2, {0xE9, 0x20AC}},
        {"then the astral planes", {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, 4,
         {0xE9, 0x20AC, 0x1F600}},
        {"astral first", {0xF0, 0x9F, 0x98, 0x80, 'x'}, 4, {0x1F600, 'x'}},
        {"U+FFFE", {0xEF, 0xBF, 0xBE}, 2, {0xFFFE}},
        {"NUL", {0x00, 'a'}, 1, {0, 'a'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Node n = load(row.utf8);
        EXPECT_EQ(node::buffer(n)->unit(), row.unit);
        EXPECT_EQ(chars_of(n), row.chars);
        EXPECT_EQ(utf8_of(string_of(n)), row.utf8);
    }
}

TEST_F(StringUnits, ByteOrderMarkAndLineEnds) {
    EXPECT_EQ(chars_of(load({0xEF, 0xBB, 0xBF})), Chars{});
    Node a = load({0xEF, 0xBB, 0xBF, 'A'});
    EXPECT_EQ(chars_of(a), Chars{'A'});
    EXPECT_EQ(node::buffer(a)->unit(), 1u);
    EXPECT_EQ(chars_of(load({'a', '\r', '\n', 'b', '\r', 'c'}, nullptr, true)), (Chars{'a', '\n', 'b', '\n', 'c'}));
    EXPECT_EQ(chars_of(load({'a', '\r', '\n', 'b'})), (Chars{'a', '\r', '\n', 'b'}));
}

// ASCII is copied in runs whose end is sought a word at a time: a character of two bytes, a
// CR LF and a lone CR (as they are, or stored as LF) at every place of texts up to past two
// words end the run there and nowhere else.
TEST_F(StringUnits, AsciiRunsEndWhereTheirByteStands) {
    // The bytes put at place k of n ASCII letters, with or without line ends converted, and
    // the characters they must give there.
    const auto check = [&](const char* what, const Bytes& put, bool line_ends, const Chars& expected) {
        for (u32 n = 0; n <= 20; ++n) {
            for (u32 k = 0; k <= n; ++k) {
                SCOPED_TRACE(testing::Message() << what << " at " << k << " of " << n);
                Bytes bytes(n, 'a');
                bytes.insert(bytes.begin() + k, put.begin(), put.end());
                Chars chars(n, 'a');
                chars.insert(chars.begin() + k, expected.begin(), expected.end());
                EXPECT_EQ(chars_of(load(bytes, nullptr, line_ends)), chars);
            }
        }
    };
    for (const bool line_ends : {false, true}) {
        check("two-byte character", {0xC3, 0xA9}, line_ends, {0xE9});
        check("CR LF", {'\r', '\n'}, line_ends, line_ends ? Chars{'\n'} : Chars{'\r', '\n'});
        check("lone CR", {'\r'}, line_ends, line_ends ? Chars{'\n'} : Chars{'\r'});
    }
}

TEST_F(StringUnits, InputCutInsideACharacterStopsThere) {
    u32 left = 99;
    EXPECT_EQ(chars_of(load({'A', 0xE2, 0x82}, &left)), Chars{'A'});
    EXPECT_EQ(left, 2u);
    EXPECT_EQ(chars_of(load({0xF0, 0x9F, 0x98}, &left)), Chars{});
    EXPECT_EQ(left, 3u);
    load({0xEF, 0xBB, 0xBF}, &left);
    EXPECT_EQ(left, 0u);
}

TEST_F(StringUnits, InvalidInputRaisesWithTheBytesFromTheSequence) {
    struct Row {
        const char* what;
        Bytes utf8;
        Bytes argument;
    };
    const Row rows[] = {
        {"overlong NUL", {'a', 0xC0, 0x80}, {0xC0, 0x80}},
        {"overlong three-byte", {0xE0, 0x80, 0xAF, 'x', 'y'}, {0xE0, 0x80, 0xAF, 'x'}},
        {"high surrogate", {0xED, 0xA0, 0x80}, {0xED, 0xA0, 0x80}},
        {"low surrogate", {0xED, 0xB0, 0x80}, {0xED, 0xB0, 0x80}},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80, 'z'}, {0xF4, 0x90, 0x80, 0x80}},
        {"lone continuation", {'a', 0x80, 'b', 'c', 'd', 'e'}, {0x80, 'b', 'c', 'd'}},
        {"broken after widening", {0xE2, 0x82, 0xAC, 0xC3, 'a'}, {0xC3, 'a'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Cell arg{};
        EXPECT_TRUE(raises(ErrorId::access_invalid_utf8, [&] { load(row.utf8); }, &arg));
        ASSERT_TRUE(arg.is(Type::binary));
        Buffer* b = node::buffer(arg.w2);
        EXPECT_EQ(Bytes(b->head_ptr(), b->tail_ptr()), row.argument);
    }
}

// System text: each byte that does not start a whole UTF-8 character becomes U+DC00 + the
// byte; the characters go back to exactly the bytes they came from, at every unit width.
TEST_F(StringUnits, SystemBytesLoadWithEscapesAndGoBackUnchanged) {
    struct Row {
        const char* what;
        Bytes bytes;
        Chars chars;
    };
    const Row rows[] = {
        {"UTF-8 as it is, byte-order mark kept", {0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9}, {0xFEFF, 'a', 0xE9}},
        {"a stray byte", {'a', 0xFF, 'b'}, {'a', 0xDCFF, 'b'}},
        {"overlong", {0xC0, 0xAF}, {0xDCC0, 0xDCAF}},
        {"an encoded surrogate", {0xED, 0xB2, 0x80}, {0xDCED, 0xDCB2, 0xDC80}},
        {"cut at the end", {'x', 0xE2, 0x82}, {'x', 0xDCE2, 0xDC82}},
        {"cut before ASCII", {0xF0, 0x9F, 'y'}, {0xDCF0, 0xDC9F, 'y'}},
        {"beside an astral character", {0xF0, 0x9F, 0x98, 0x80, 0x80}, {0x1F600, 0xDC80}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes exact(row.bytes);
        const Node n = load_system_bytes(exact.data(), static_cast<u32>(exact.size()));
        EXPECT_EQ(chars_of(n), row.chars);
        const std::string back = system_bytes_of(string_of(n));
        EXPECT_EQ(Bytes(back.begin(), back.end()), row.bytes);
    }
    // An escape typed into a string is a byte to the system; any other character is UTF-8.
    const std::string typed = system_bytes_of(string_of(make_string({0xDC80, 0xDC7F, 0x20AC}, 2)));
    EXPECT_EQ(Bytes(typed.begin(), typed.end()), (Bytes{0x80, 0xED, 0xB1, 0xBF, 0xE2, 0x82, 0xAC}));
    // Every byte value, in any order, survives the trip.
    Bytes all;
    for (u32 i = 0; i < 256 * 3; ++i) all.push_back(static_cast<u8>(i * 167 + (i >> 8)));
    const std::string back = system_bytes_of(string_of(load_system_bytes(all.data(), static_cast<u32>(all.size()))));
    EXPECT_EQ(Bytes(back.begin(), back.end()), all);
}

TEST_F(StringUnits, LoadIntoAStringReplacesItsContents) {
    Node s = make_string({0x20AC, 'x', 'y', 'z'}, 2);
    u32 left = 99;
    EXPECT_EQ(load_utf8(reinterpret_cast<const u8*>("ab"), 2, s, &left, false), s);
    EXPECT_EQ(chars_of(s), (Chars{'a', 'b'}));
    EXPECT_EQ(node::buffer(s)->unit(), 2u);  // widths never shrink
    EXPECT_EQ(left, 0u);
    // A longer text than the buffer holds grows it.
    Bytes longer(100, 'q');
    longer.push_back(0xF0), longer.push_back(0x9F), longer.push_back(0x98), longer.push_back(0x80);
    load(longer, nullptr, false, s);
    Chars expected(100, 'q');
    expected.push_back(0x1F600);
    EXPECT_EQ(chars_of(s), expected);
    EXPECT_EQ(node::buffer(s)->unit(), 4u);
}

TEST_F(StringUnits, WideningKeepsEveryCharacter) {
    struct Row {
        u32 from, to;
        i32 head;  // offset of the head in the buffer
    };
    const Row rows[] = {{1, 2, 0}, {1, 4, 0}, {2, 4, 0}, {1, 2, 32}, {1, 4, memory::middle}, {2, 4, 6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to << " head " << row.head);
        Chars text;
        for (u32 i = 0; i < 40; ++i) text.push_back(row.from == 1 ? 0xA0 + i : 0x3000 + i);
        Node s = make_string(text, row.from, row.head);
        Buffer* b = widen(node::buffer(s), row.to);
        EXPECT_EQ(b, node::buffer(s));
        EXPECT_EQ(b->unit(), row.to);
        EXPECT_EQ(chars_of(s), text);
        EXPECT_GE(b->size - b->tail, row.to);
    }
    Node s = make_string({'a', 0xFF}, 1);
    EXPECT_EQ(chars_of(s), (Chars{'a', 0xFF}));
    widen(node::buffer(s), 2);
    widen(node::buffer(s), 4);
    EXPECT_EQ(chars_of(s), (Chars{'a', 0xFF}));
    EXPECT_EQ(node::buffer(s)->unit(), 4u);
}

TEST_F(StringUnits, Utf8OutputFromTheIndexWithCountsAndLineEnds) {
    Node s = make_string({'h', 0xE9, 'l', '\n', 'o'}, 1);
    EXPECT_EQ(utf8_of(string_of(s)), (Bytes{'h', 0xC3, 0xA9, 'l', '\n', 'o'}));
    EXPECT_EQ(utf8_of(string_of(s, 1), 2), (Bytes{0xC3, 0xA9, 'l'}));
    EXPECT_EQ(utf8_of(string_of(s, 9)), Bytes{});
    Cell str = string_of(s, 2);
    i32 count = -1;
    const u8* p = to_utf8_crlf(str, count, true);
    EXPECT_EQ(Bytes(p, p + count + 1), (Bytes{'l', '\r', '\n', 'o', 0}));
    EXPECT_NE(str.w3, 0u);

    Node wide = make_string({0x20AC, 0x1F600}, 4);
    EXPECT_EQ(utf8_size_of_units(node::buffer(wide)->head_ptr(), node::buffer(wide)->tail_ptr(), 4), 7u);
    Cell w = string_of(wide);
    count = -1;
    to_utf8(w, count);
    EXPECT_EQ(count, 7);

    Node bad = make_string({'a', 0x110000}, 4);
    Cell arg{};
    EXPECT_TRUE(raises(ErrorId::script_invalid_char, [&] { utf8_of(string_of(bad)); }, &arg));
    EXPECT_TRUE(arg.is(Type::integer));
    EXPECT_EQ(arg.w2, 0x110000u);
}

TEST_F(StringUnits, ConversionBufferIsReusedAndGrown) {
    Node s = make_string({'a', 'b'}, 1);
    Cell str = string_of(s);
    i32 count = -1;
    to_utf8(str, count);
    Node scratch = str.w3;
    count = -1;
    EXPECT_EQ(Bytes(to_utf8(str, count), to_utf8(str, count) + 2), (Bytes{'a', 'b'}));
    EXPECT_EQ(str.w3, scratch);
    Bytes many(500, 'z');
    load_utf8(many.data(), 500, str.w2, nullptr, false);
    count = -1;
    const u8* p = to_utf8(str, count);
    EXPECT_EQ(count, 500);
    EXPECT_EQ(Bytes(p, p + count), many);
    EXPECT_EQ(str.w3, scratch);
    EXPECT_GE(node::buffer(scratch)->size, 501u);
}

TEST_F(StringUnits, Utf8IntoACallersBufferFromTheIndex) {
    Node s = make_string({'a', 0xE9, 0x20AC}, 2);
    Bytes out(16, 0xEE);
    EXPECT_EQ(encode_string_utf8(string_of(s, 1), out.data(), -1, false), 5u);
    EXPECT_EQ(out[5], 0xEE);
}

TEST_F(StringUnits, EveryByteSoughtIsFoundAndCounted) {
    // The sought byte at chosen places of bytes that are its neighbours (one above, one below),
    // for every length up to past the hand-off to memchr, every start and a stop after the
    // first find: each_byte and count_byte agree with a walk over the bytes, and each_byte
    // reads nothing past the end it is given (the vector holds no byte beyond it).
    const u8 c = ',';
    for (u32 n = 0; n <= 100; ++n) {
        for (const u32 every : {1u, 2u, 3u, 7u, 16u, 17u, 70u}) {
            Bytes bytes(n);
            for (u32 i = 0; i < n; ++i) bytes[i] = i % every == every - 1 ? c : static_cast<u8>(c + 1 - 2 * (i % 2));
            for (u32 from = 0; from <= std::min(n, 17u); ++from) {
                SCOPED_TRACE(testing::Message() << "length " << n << ", every " << every << ", from " << from);
                std::vector<u32> walked;
                for (u32 i = from; i < n; ++i)
                    if (bytes[i] == c) walked.push_back(i);
                std::vector<u32> found;
                each_byte(bytes.data(), from, n, c, [&](u32 i) {
                    found.push_back(i);
                    return true;
                });
                EXPECT_EQ(found, walked);
                std::vector<u32> first;
                each_byte(bytes.data(), from, n, c, [&](u32 i) {
                    first.push_back(i);
                    return false;
                });
                EXPECT_EQ(first, walked.empty() ? walked : std::vector<u32>{walked[0]});
                EXPECT_EQ(count_byte(bytes.data() + from, bytes.data() + n, c), walked.size());
            }
        }
    }
}

}  // namespace
