// The natives of GUI events: sending an event to the backend, and the flag test of face
// facets.
#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/series.h"
#include "runtime/names/symbol.h"
#include "runtime/natives/frame-args.h"
#include "runtime/natives/natives.h"

namespace zel::natives {

// Without a backend nothing is sent.
void send_event_os(const i32*) {
    const Cell event = arg(0);
    const bool queued = logic::get(arg(1));
    set_result(logic::cell(hooks::send_event && hooks::send_event(event, queued)));
}

namespace {

bool same_spelling(const Cell& word, const Cell& flag) {
    return symbol::canonical_id(as_word(word).symbol) == symbol::canonical_id(as_word(flag).symbol);
}

}  // namespace

// A word facet is the flag or not; a block holds it as a word or lit-word, from its
// position on.
void find_flag_q(const i32*) {
    const Cell facet = arg(0);
    const Cell flag = arg(1);
    bool found = false;
    if (facet.is(Type::word)) {
        found = same_spelling(facet, flag);
    } else if (facet.is(Type::block)) {
        const u32 n = series::buffer_length(facet);
        for (u32 i = as_series(facet).index; i < n && !found; ++i) {
            const Cell item = *block::cell_at(facet, i);
            found = (item.is(Type::word) || item.is(Type::lit_word)) && same_spelling(item, flag);
        }
    }
    set_result(logic::cell(found));
}

}  // namespace zel::natives
