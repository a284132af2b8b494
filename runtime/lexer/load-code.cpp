/*
 * Scans source text into a block, then walks that block twice: first to add its words, at any
 * depth, to the global context, then to bind them there.
 */
#include "runtime/lexer/load-code.h"

#include "runtime/lexer/lexer.h"
#include "runtime/memory/node.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/text/cycle.h"

namespace zel::lexer {
namespace {

bool holds_code(Type t) {
    return t == Type::block || t == Type::paren || t == Type::path || t == Type::lit_path || t == Type::set_path ||
           t == Type::get_path;
}

// Relies on the word types forming one unbroken run in Type.
bool is_word(Type t) { return t >= Type::word && t <= Type::get_word; }

// Adding a word may allocate and move the block's buffer: each cell is read afresh.
void add_words(Node block) {
    const cycle::Entry level(block);
    for (u32 i = 0; i < node::buffer(block)->cell_count(); ++i) {
        const Cell item = reinterpret_cast<const Cell*>(node::buffer(block)->head_ptr())[i];
        // For [a [b]], a is added here and b by the call on the inner block's node, held in w2.
        if (is_word(item.type())) context::add_word(context::global, item);
        else if (holds_code(item.type())) add_words(item.w2);
    }
}

}  // namespace

void bind_global(const Cell& block) {
    add_words(block.w2);
    context::bind_block(block, context::global, false);
}

Cell load_code(const u8* text, u32 length) {
    // `single` is off by default, so even one value comes back inside a block, as bind_global
    // needs.
    const Cell code = lexer::scan_utf8(text, length, lexer::Options{}).value;
    bind_global(code);
    return code;
}

Cell load_code(const Cell& string) {
    const Cell code = lexer::scan_string(string, -1, lexer::Options{}).value;
    bind_global(code);
    return code;
}

}  // namespace zel::lexer
