/*
 * Splits bytes into those a URL carries as they are and those written as "%" and two digits. Both
 * encoders pass over the bytes once and append to a new string. encode escapes a "%" like every
 * byte outside its set; encode_url looks at the two bytes after it first.
 */
#include "runtime/text/percent-coding.h"

#include <string_view>

namespace zel::percent {
namespace {

bool alphanumeric(u32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The range test comes before the cast, which would cut U+0123 to 0x23 and take it for "#".
bool one_of(u32 c, std::string_view chars) { return c < 128 && chars.find(static_cast<char>(c)) != std::string_view::npos; }

constexpr std::string_view hex = "0123456789ABCDEF";

bool hex_digit(u8 c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

void append_escape(std::string& text, u8 b) {
    text.push_back('%');
    text.push_back(hex[b >> 4]);
    text.push_back(hex[b & 15]);
}

}  // namespace

bool url_char(u32 c) { return alphanumeric(c) || one_of(c, "!#$&'()*+,-./:=?@_~"); }

bool unreserved_char(u32 c) { return alphanumeric(c) || one_of(c, "-._~"); }

bool url_reserved(u32 c) { return one_of(c, "%:/?#@!$&'*+,="); }

std::string encode(const u8* bytes, std::size_t count, bool url_set) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const u8 b = bytes[i];
        if (url_set ? url_char(b) : unreserved_char(b)) text.push_back(static_cast<char>(b));
        else append_escape(text, b);
    }
    return text;
}

std::string encode_url(const u8* bytes, std::size_t count, bool escape_lone_percent) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const u8 b = bytes[i];
        if (b != '%') {
            // A parenthesis would end the literal, so it is written as its escape.
            if (url_char(b) && b != '(' && b != ')') text.push_back(static_cast<char>(b));
            else append_escape(text, b);
        } else if (i + 2 < count && hex_digit(bytes[i + 1]) && hex_digit(bytes[i + 2])) {
            text.append(reinterpret_cast<const char*>(bytes + i), 3);
            // With the loop's own step this passes the whole escape: in "a%2Fb" i goes from 1 to
            // 3, then to the "b" at 4.
            i += 2;
        } else if (escape_lone_percent) {
            // Also reached when fewer than two bytes follow, as in "a%2".
            append_escape(text, b);
        } else {
            text.push_back('%');
        }
    }
    return text;
}

}  // namespace zel::percent
