// The natives enbase and debase: bytes to the text of a base and back, through the one
// codec that binary literals also read with; enhex and dehex: text to URL percent
// escapes and back, through the escapes of url and file literals.
#include <algorithm>
#include <string>
#include <string_view>

#include "generated/refinements.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/string-storage.h"
#include "runtime/lexer/lexer-text.h"
#include "runtime/memory/buffer.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/natives/frame-args.h"
#include "runtime/natives/natives.h"
#include "runtime/text/base-codecs.h"
#include "runtime/text/percent-coding.h"
#include "runtime/text/string-utf8.h"

namespace zel::natives {
namespace {

constexpr u32 default_base = 64;

// The /base argument, 64 without it; a base without a codec raises script/invalid-arg.
u32 base_of(const i32* refinements, u32 base_ref) {
    if (!used(refinements, base_ref)) return default_base;
    const Cell& base = ref_arg(refinements, base_ref);
    const i32 b = integer::get(base);
    if (b < 0 || !base_codec::known(static_cast<u32>(b))) raise(ErrorId::script_invalid_arg, &base);
    return static_cast<u32>(b);
}

}  // namespace

// A text that does not decode gives none; an odd last base-16 digit, an unfinished last
// base-64 group and text after a base-64 "=" are left out. The bytes are decoded straight
// into the binary, made first, from the text where it lies when its characters are bytes:
// there, as elsewhere, a character above 127 is no digit of any alphabet.
void debase(const i32* refinements) {
    const u32 base = base_of(refinements, debase_ref::base);
    const Cell text = arg(0);
    const u32 length = chars_from_position(text);
    const Node binary = memory::alloc_bytes(static_cast<u32>(base_codec::decoded_size(base, length)));
    std::string wide;
    std::string_view chars;
    const unicode::Units units = string::units_from_position(text);
    if (units.unit == 1) {
        chars = std::string_view(reinterpret_cast<const char*>(units.start), units.count);
    } else {
        for (u32 i = 0; i < length; ++i) {
            const u32 c = char_at(text, i);
            wide.push_back(static_cast<char>(c < 128 ? c : 0xFF));
        }
        chars = wide;
    }
    Buffer* b = node::buffer(binary);
    std::size_t count = 0;
    if (!base_codec::decode(base, chars, b->head_ptr(), count, base_codec::Ending::cut)) {
        set_result(none_cell);
        return;
    }
    b->tail = b->head + static_cast<u32>(count);
    set_result(Cell{header_of(Type::binary), 0, binary, 0});
}

// A binary is encoded from its position, a string from the bytes a file written from it
// holds. A text longer than a series holds raises script/too-long. The digits are written
// straight into the string, made before any is, so that one that does not fit raises
// internal/no-memory.
void enbase(const i32* refinements) {
    const u32 base = base_of(refinements, enbase_ref::base);
    const Cell value = arg(0);
    std::string text_bytes;
    u32 count = 0;
    if (value.is(Type::binary)) {
        const Buffer* b = node::buffer(value.w2);
        count = b->used() - std::min(value.w1, b->used());
    } else {
        text_bytes = unicode::text_bytes_of(value, -1);
        count = static_cast<u32>(text_bytes.size());
    }
    const u64 size = base_codec::encoded_size(base, count);
    if (size > max_series_bytes) raise(ErrorId::script_too_long);
    const Node text = memory::alloc_bytes(static_cast<u32>(size));
    // Read only now: making the text may have moved the binary's bytes.
    const u8* bytes = value.is(Type::binary) ? node::buffer(value.w2)->tail_ptr() - count
                                             : reinterpret_cast<const u8*>(text_bytes.data());
    Buffer* out = node::buffer(text);
    out->tail = out->head + static_cast<u32>(base_codec::encode(base, bytes, count, out->head_ptr()));
    set_result(Cell{header_of(Type::string), 0, text, 0});
}

// A string keeps only the unreserved characters, the other texts the URL set; every
// other byte of the text (as a file written from it holds it) is escaped.
void enhex(const i32*) {
    const Cell value = arg(0);
    const std::string bytes = unicode::text_bytes_of(value, -1);
    const std::string text = percent::encode(reinterpret_cast<const u8*>(bytes.data()), static_cast<u32>(bytes.size()),
                                             !value.is(Type::string));
    Output out;
    out.append_ascii(text);
    set_result(out.value());
}

// Escaped bytes that form UTF-8 give its characters; a "%" without two digits stays. A
// url keeps the escapes its text holds, of characters that mean something in a url.
void dehex(const i32*) {
    const Cell value = arg(0);
    std::u32string chars;
    for (u32 i = 0, n = chars_from_position(value); i < n; ++i) chars.push_back(char_at(value, i));
    const lexer::Escapes decoded = value.is(Type::url) ? lexer::Escapes::url : lexer::Escapes::all;
    set_result(lexer::make_text(Type::string, lexer::percent_decode(chars, decoded)));
}

}  // namespace zel::natives
