/*
 * Opens and closes a loop's frame and sorts the exits that reach it: break and continue aimed at
 * this frame are turned into steps, others go on. An exit comes either as a C++ exception or as a
 * pending status, and both ways restore the stacks to the mark taken at opening.
 */
#include "runtime/natives/loop-frame.h"

#include "runtime/eval/interpreter.h"
#include "runtime/names/runtime-words.h"

namespace zel::natives {

LoopFrame::LoopFrame() {
    frame::open_loop(*words::tag_body);
    index_ = frame::depth() - 1;
    mark_ = exits::mark();
}

LoopFrame::Step LoopFrame::stopped(const ExitThrow& t, Cell& value) {
    exits::restore(mark_);
    value = t.value;
    return t.code == ThrowCode::continue_ ? Step::continued : Step::broke;
}

// Must be called from inside a catch handler, since the bare throw passes on the exception being
// handled.
LoopFrame::Step LoopFrame::thrown(const ExitThrow& t, Cell& value) {
    if (!exits::aimed_at(t, index_, ThrowCode::break_, ThrowCode::continue_)) throw;
    return stopped(t, value);
}

LoopFrame::Step LoopFrame::in_flight(Cell& value) {
    if (exits::take(index_, ThrowCode::break_, ThrowCode::continue_)) return stopped(exits::status, value);
    return Step::left;
}

Cell LoopFrame::condition_from(const Cell& rest) {
    try {
        interp::eval_block(rest, false);
    } catch (const ExitThrow& t) {
        if (!exits::aimed_at(t, index_, ThrowCode::break_, ThrowCode::continue_)) throw;
        exits::restore(mark_);
        raise(ErrorId::throw_while_cond);
    }
    if (exits::take(index_, ThrowCode::break_, ThrowCode::continue_)) {
        exits::restore(mark_);
        raise(ErrorId::throw_while_cond);
    }
    // The value returned here means nothing: passes checks exits::exiting before it looks at it.
    if (exits::exiting) return unset_cell;
    const Cell value = *stack::top_cell();
    stack::top = mark_.top;
    return value;
}

void LoopFrame::close(const Cell& result) {
    // Closed first, so that stack::base is the native's own again when the result is stored.
    frame::close();
    *stack::base = result;
}

}  // namespace zel::natives
