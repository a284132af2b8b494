#include "runtime/text/base-codecs.h"

#include <array>
#include <string>

namespace zel::base_codec {
namespace {

constexpr std::string_view hex_digits = "0123456789ABCDEF";
constexpr std::string_view base58_digits = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr std::string_view base64_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr u8 not_a_digit = 255;

// The value of each ASCII digit of an alphabet; not_a_digit for any other byte.
struct DigitTable {
    std::array<u8, 256> value{};
    constexpr explicit DigitTable(std::string_view alphabet, bool any_case = false) {
        value.fill(not_a_digit);
        for (std::size_t i = 0; i < alphabet.size(); ++i) {
            const u8 c = static_cast<u8>(alphabet[i]);
            value[c] = static_cast<u8>(i);
            if (any_case && c >= 'A' && c <= 'Z') value[c + 32] = static_cast<u8>(i);
        }
    }
};

constexpr DigitTable base2_table{"01"};
constexpr DigitTable base16_table{hex_digits, true};
constexpr DigitTable base58_table{base58_digits};
constexpr DigitTable base64_table{base64_digits};

// The digits of a text, one at a time: blanks and comments skipped, "=" kept for base 64;
// bases 58 and 64 also skip "'" between digits.
class Digits {
public:
    Digits(std::string_view text, bool skip_quote) : text_(text), skip_quote_(skip_quote) {}

    // The next digit, or -1 past the last.
    int next() {
        while (at_ < text_.size()) {
            const u8 c = static_cast<u8>(text_[at_++]);
            if (c == ';') {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            } else if (c > ' ' && !(skip_quote_ && c == '\'')) {
                return c;
            }
        }
        return -1;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    bool skip_quote_;
};

// Digits of `width` bits each make bytes, most significant first; the bits of a last byte
// left incomplete are dropped when `cut`, else fail.
bool decode_bits(const DigitTable& table, u32 width, Digits digits, u8* bytes, std::size_t& count, bool cut) {
    u32 acc = 0;
    u32 held = 0;
    for (int ch; (ch = digits.next()) >= 0;) {
        const u8 d = table.value[static_cast<u8>(ch)];
        if (d == not_a_digit) return false;
        acc = acc << width | d;
        held += width;
        if (held == 8) {
            bytes[count++] = static_cast<u8>(acc & 0xFF);
            acc = 0;
            held = 0;
        }
    }
    return held == 0 || cut;
}

// Every 4 digits give 3 bytes. "=" ends the data: 3 digits pending give 2 more bytes, 2
// give 1. For a whole ending only the "=" that complete their group may follow, and the
// last group must be complete or ended so; when `cut`, what follows the "=" is not read and
// an unfinished last group is dropped.
bool decode_base64(Digits digits, u8* bytes, std::size_t& count, bool cut) {
    u32 group = 0;
    std::size_t pending = 0;
    for (int c; (c = digits.next()) >= 0;) {
        if (c == '=') {
            if (pending < 2) return false;
            if (!cut) {
                std::size_t padding = 1;
                for (int rest; (rest = digits.next()) >= 0; ++padding)
                    if (rest != '=') return false;
                if (padding > 4 - pending) return false;
            }
            for (std::size_t k = 0; k + 1 < pending; ++k) bytes[count++] = static_cast<u8>(group >> (6 * pending - 8 * (k + 1)));
            return true;
        }
        const u8 d = base64_table.value[static_cast<u8>(c)];
        if (d == not_a_digit) return false;
        group = group << 6 | d;
        if (++pending == 4) {
            for (int k = 0; k < 3; ++k) bytes[count++] = static_cast<u8>(group >> (16 - 8 * k));
            group = 0;
            pending = 0;
        }
    }
    return pending == 0 || cut;
}

// Each leading "1" is a 00 byte; the rest is one number in base 58, converted to base
// 256 digit by digit.
bool decode_base58(Digits digits, u8* bytes, std::size_t& count) {
    std::string number;  // base-256 digits, least significant first
    bool leading = true;
    for (int c; (c = digits.next()) >= 0;) {
        if (leading && c == '1') {
            bytes[count++] = 0;
            continue;
        }
        leading = false;
        u32 carry = base58_table.value[static_cast<u8>(c)];
        if (carry == not_a_digit) return false;
        for (char& byte : number) {
            carry += static_cast<u32>(static_cast<u8>(byte)) * 58;
            byte = static_cast<char>(carry & 0xFF);
            carry >>= 8;
        }
        for (; carry; carry >>= 8) number.push_back(static_cast<char>(carry & 0xFF));
    }
    for (auto it = number.rbegin(); it != number.rend(); ++it) bytes[count++] = static_cast<u8>(*it);
    return true;
}

std::size_t encode_base58(const u8* bytes, std::size_t count, u8* text) {
    std::size_t zeros = 0;
    while (zeros < count && bytes[zeros] == 0) ++zeros;
    std::string number;  // base-58 digits, least significant first
    for (std::size_t i = zeros; i < count; ++i) {
        u32 carry = bytes[i];
        for (char& digit : number) {
            carry += static_cast<u32>(static_cast<u8>(digit)) << 8;
            digit = static_cast<char>(carry % 58);
            carry /= 58;
        }
        for (; carry; carry /= 58) number.push_back(static_cast<char>(carry % 58));
    }
    u8* out = text;
    for (std::size_t i = 0; i < zeros; ++i) *out++ = '1';
    for (auto it = number.rbegin(); it != number.rend(); ++it) *out++ = static_cast<u8>(base58_digits[static_cast<u8>(*it)]);
    return static_cast<std::size_t>(out - text);
}

std::size_t encode_base64(const u8* bytes, std::size_t count, u8* text) {
    u8* out = text;
    for (std::size_t i = 0; i < count; i += 3) {
        const std::size_t n = count - i < 3 ? count - i : 3;
        u32 group = u32{bytes[i]} << 16;
        if (n > 1) group |= u32{bytes[i + 1]} << 8;
        if (n > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k)
            *out++ = static_cast<u8>(k <= n ? base64_digits[group >> (18 - 6 * k) & 63] : '=');
    }
    return static_cast<std::size_t>(out - text);
}

}  // namespace

bool known(u32 base) { return base == 2 || base == 16 || base == 58 || base == 64; }

std::size_t encode(u32 base, const u8* bytes, std::size_t count, u8* text) {
    u8* out = text;
    switch (base) {
    case 2:
        for (std::size_t i = 0; i < count; ++i)
            for (int bit = 7; bit >= 0; --bit) *out++ = bytes[i] >> bit & 1 ? '1' : '0';
        return static_cast<std::size_t>(out - text);
    case 16:
        for (std::size_t i = 0; i < count; ++i) {
            *out++ = static_cast<u8>(hex_digits[bytes[i] >> 4]);
            *out++ = static_cast<u8>(hex_digits[bytes[i] & 15]);
        }
        return static_cast<std::size_t>(out - text);
    case 58: return encode_base58(bytes, count, text);
    default: return encode_base64(bytes, count, text);
    }
}

u64 encoded_size(u32 base, u64 count) {
    switch (base) {
    case 2: return 8 * count;
    case 64: return (count + 2) / 3 * 4;
    default: return 2 * count;
    }
}

// A base-58 digit gives less than a byte; base 64's "=" ends a group with two bytes at most.
u64 decoded_size(u32 base, u64 size) {
    switch (base) {
    case 2: return size / 8;
    case 16: return size / 2;
    case 64: return size / 4 * 3 + 2;
    default: return size;
    }
}

bool decode(u32 base, std::string_view text, u8* bytes, std::size_t& count, Ending ending) {
    const Digits digits(text, base == 58 || base == 64);
    const bool cut = ending == Ending::cut;
    count = 0;
    switch (base) {
    case 2: return decode_bits(base2_table, 1, digits, bytes, count, false);
    case 16: return decode_bits(base16_table, 4, digits, bytes, count, cut);
    case 58: return decode_base58(digits, bytes, count);
    case 64: return decode_base64(digits, bytes, count, cut);
    default: return false;
    }
}

}  // namespace zel::base_codec
