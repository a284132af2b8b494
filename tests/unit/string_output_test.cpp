/*
 * Writes values as text and checks both styles: mold, which adds delimiters and escapes, and form,
 * which gives the bare characters. Most tests go through the helpers molded and formed; others
 * drive an Output directly to see its unit width, its length and the remaining budget that the
 * writers return. Limits arrive as an integer cell for the part, and the direct mold_string calls
 * also pass the count still allowed.
 */
#include <gtest/gtest.h>

#include <string>

#include "action_call.h"
#include "runtime/datatypes/integer.h"

using namespace zel;
using namespace zel::test;

namespace {

class StringOutputTest : public ::testing::Test {
protected:
    // Molding and forming depend on the registered datatypes, so these must be in place before a
    // test body runs.
    void SetUp() override { ensure_datatypes(); }

    static Cell text(const std::string& utf8, u32 position = 0) { return string_cell(utf8, position); }
};

TEST_F(StringOutputTest, MoldChoosesQuotesOrBracesAndEscapes) {
    const std::string a49(49, 'a'), a50(50, 'a');
    // Quotes are the default; a text of 50 characters, a third newline or a double quote inside
    // switches to braces. In braces, matching decides the escapes: for "{a}{ after a quote, the
    // pair stays bare and the last brace becomes ^{. Control characters without a short escape are
    // written as hex, so 1E gives ^(1E).
    struct Case { std::string source, mold; } const cases[] = {
        {"abc", "\"abc\""},
        {"", "\"\""},
        {a49, "\"" + a49 + "\""},
        {a50, "{" + a50 + "}"},
        {"a\nb\nc", "\"a^/b^/c\""},
        {"a\nb\nc\nd", "{a^/b^/c^/d}"},
        {"say \"hi\"", "{say \"hi\"}"},
        // In braces, a matched pair stays bare and an unmatched brace is escaped.
        {"\"{a}", "{\"{a}}"},
        {"\"{{a}}", "{\"{{a}}}"},
        {"\"{a", "{\"^{a}"},
        {"\"a}", "{\"a^}}"},
        {"\"}{", "{\"^}^{}"},
        {"\"{a}{", "{\"{a}^{}"},
        // From the first unmatched "{" on, every brace is escaped.
        {"\"{{a}", "{\"^{^{a^}}"},
        // In quotes, braces are bare.
        {"{a}", "\"{a}\""},
        {"}{", "\"}{\""},
        {"^", "\"^^\""},
        {"\"^", "{\"^^}"},
        {"a\tb", "\"a^-b\""},
        {std::string("\0\x1E\x7F\x1B", 4), "\"^@^(1E)^~^[\""},
        {"\xC2\x80", "\"^(80)\""},
        {"caf\xC3\xA9 \xE4\xB8\xAD", "\"caf\xC3\xA9 \xE4\xB8\xAD\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    };
    for (const Case& c : cases) EXPECT_EQ(molded(text(c.source)), c.mold) << c.source;
}

TEST_F(StringOutputTest, MoldAllWritesNonAsciiAsHex) {
    // The second flag turns on the form in which characters beyond ASCII become escapes.
    const MoldFlags all{false, true, false};
    EXPECT_EQ(molded(text("caf\xC3\xA9 \xE4\xB8\xAD"), all), "\"caf^(E9) ^(4E2D)\"");
    EXPECT_EQ(molded(text("\"\xC3\xA9"), all), "{\"^(E9)}");
}

TEST_F(StringOutputTest, MoldStartsAtThePosition) {
    EXPECT_EQ(molded(text("abcd", 2)), "\"cd\"");
    // A position past the tail counts as the tail, so the result is an empty pair of quotes.
    EXPECT_EQ(molded(text("abcd", 9)), "\"\"");
    // The 50-character rule counts from the position.
    EXPECT_EQ(molded(text(std::string(51, 'a'), 2)), "\"" + std::string(49, 'a') + "\"");
}

TEST_F(StringOutputTest, MoldPartScansOnlyWhatTheLimitAllows) {
    const Cell part = integer::cell(4);
    // The limit counts the opening quote too: four characters are the quote and "abc", with no
    // closing delimiter.
    EXPECT_EQ(molded(text("abcdef"), {}, &part), "\"abc");
    // Called directly, the mold writes the allowed characters and both delimiters.
    Output out;
    const Cell three = integer::cell(3);
    // The return value is the budget less the characters written: 3 - 5 = -2, as the two braces
    // are written beyond the limit. Braces are chosen from the full length of 100, not from the
    // three characters allowed.
    EXPECT_EQ(mold_string(out, text(std::string(100, 'a')), &three, 3, false), -2);
    EXPECT_EQ(out.utf8(), "{aaa}");
    Output past;
    // A negative budget allows no characters, but the delimiters still come out, so -5 - 2 = -7.
    EXPECT_EQ(mold_string(past, text("abc"), &three, -5, false), -7);
    EXPECT_EQ(past.utf8(), "\"\"");
}

TEST_F(StringOutputTest, Form) {
    EXPECT_EQ(formed(text("a\"b{\n")), "a\"b{\n");
    EXPECT_EQ(formed(text("abc", 1)), "bc");
    const Cell part = integer::cell(2);
    EXPECT_EQ(formed(text("abcdef"), &part), "ab");
}

TEST_F(StringOutputTest, PartBelowOneGivesEmptyOutput) {
    // Zero and a negative part behave alike, for an integer as for a string.
    for (i32 count : {0, -1}) {
        const Cell part = integer::cell(count);
        EXPECT_EQ(molded(integer::cell(12345), {}, &part), "");
        EXPECT_EQ(formed(text("abc"), &part), "");
    }
    const Cell part = integer::cell(3);
    EXPECT_EQ(molded(integer::cell(12345), {}, &part), "123");
}

TEST_F(StringOutputTest, OutputWidensAsCharactersArrive) {
    Output out;
    out.append_ascii("ab");
    EXPECT_EQ(out.unit(), 1u);
    // U+00E9 would fit in one byte, but an Output keeps one-byte units for ASCII alone and moves
    // to two here. A loaded string holds the same character at width 1.
    out.append_char(0xE9);
    EXPECT_EQ(out.unit(), 2u);
    out.append_char(0x1F600);
    EXPECT_EQ(out.unit(), 4u);
    EXPECT_EQ(out.utf8(), "ab\xC3\xA9\xF0\x9F\x98\x80");
    // Many appends grow the buffer past its first 16 units.
    for (int i = 0; i < 100; ++i) out.append_char('x');
    EXPECT_EQ(out.length(), 104u);
    // The limit counts characters, not bytes: three keeps "abé", which is four bytes of UTF-8, and
    // drops the rest.
    out.limit_length(3);
    EXPECT_EQ(out.utf8(), "ab\xC3\xA9");
}

// A short piece of one-byte text is checked for characters beyond ASCII in a few whole
// words: one such character anywhere in it widens the output, as appending it alone would.
TEST_F(StringOutputTest, AShortPieceWidensTheOutputForAnyCharacterBeyondAscii) {
    // Length 17 goes one byte past two eight-byte words, so full words and remainders are both
    // covered. When at equals length, no character is replaced and the piece stays pure ASCII, the
    // case that must not widen.
    for (u32 length = 1; length <= 17; ++length) {
        for (u32 at = 0; at <= length; ++at) {
            std::string piece(length, 'a');
            if (at < length) piece.replace(at, 1, "\xC3\xA9");
            // The leading "x" with position 1 makes the piece start one byte into the series, so
            // it is also read from a place other than the head.
            const Cell source = text("x" + piece, 1);
            // Confirms that the source is still one byte wide with é in it; otherwise the append
            // would not be testing one-byte text.
            ASSERT_EQ(node::buffer(source.w2)->unit(), 1u);
            Output out;
            out.append_text(source, length);
            EXPECT_EQ(out.unit(), at < length ? 2u : 1u) << length << " " << at;
            EXPECT_EQ(out.utf8(), piece) << length << " " << at;
        }
    }
}

TEST_F(StringOutputTest, AValueWithoutMoldIsRefused) {
    // context! registers without actions.
    const Cell context{header_of(Type::context), 0, 0, 0};
    EXPECT_EQ(error_of([&] { molded(context); }), ErrorId::script_expect_arg);
    EXPECT_EQ(error_of([&] { formed(context); }), ErrorId::script_expect_arg);
}

TEST_F(StringOutputTest, AppendIndent) {
    Output out;
    out.append_ascii("[");
    // Each level is four spaces, so two levels write eight and the budget falls from 100 to 92.
    EXPECT_EQ(append_indent(out, 2, 100), 92);
    EXPECT_EQ(append_indent(out, 0, 92), 92);
    EXPECT_EQ(out.utf8(), "[        ");
}

TEST_F(StringOutputTest, IntToHex) {
    // Without trim the result has eight digits, padded with zeros. With trim, leading zeros go and
    // a leading run of F shrinks to one: FFFFFF00 gives F00 and FFFFFFF0 gives F0. Zero and
    // FFFFFFFF keep two digits, as 00 and FF.
    struct Case { u32 value; bool trim; const char* hex; } const cases[] = {
        {30, true, "1E"},          {0, true, "00"},           {5, true, "5"},
        {0x4E2D, true, "4E2D"},    {255, false, "000000FF"},  {0xFFFFFFFF, false, "FFFFFFFF"},
        {0xFFFFFFFF, true, "FF"},  {0xFFFFFFF0, true, "F0"},  {0xFFFFFF00, true, "F00"},
        {0x80000000, true, "80000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(int_to_hex(c.value, c.trim), c.hex) << c.value;
}

}  // namespace
