/*
 * Builds a block of file values from system paths by calling the library's global to-zel-file once
 * per path, in order, with the block and each argument held in evaluation stack slots.
 */
#include "view/backend/controls/file-lists.h"

#include "platform/display/utf16.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/eval/stack.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/string-utf8.h"

namespace zel::gui {

// The block stays on the evaluation stack while to-zel-file runs.
Cell zel_files(const std::vector<std::u16string>& paths) {
    const Cell name = word_cell(Type::word, 0, symbol::intern_cstring("to-zel-file"), context::no_index);
    const Cell* convert = context::global_value_cell(as_word(name).symbol);
    // Checked before any slot is pushed, so the error leaves nothing of this function's on the
    // stack.
    if (!convert || !convert->is(Type::function)) raise(ErrorId::internal_not_done, &name);
    Cell* files = stack::push_slot();
    block::make_at(files, static_cast<i32>(paths.size()));
    for (const std::u16string& path : paths) {
        Cell* arg = stack::push_slot();
        *arg = unicode::string_of_system_bytes(display::utf8_of(path));
        const Cell file = hooks::call(name, *convert, arg, 1, 0);
        // Gives up the argument's slot, so the block's is the one left for the final drop.
        stack::drop(1);
        block::append_value(*files, file);
    }
    // Copied out first, because the drop gives up the slot `files` points to.
    const Cell result = *files;
    stack::drop(1);
    return result;
}

}  // namespace zel::gui
