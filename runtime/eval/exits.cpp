#include "runtime/eval/exits.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/error-box.h"
#include "runtime/core/hooks.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/word.h"
#include "runtime/eval/position.h"
#include "runtime/memory/heap.h"
#include "runtime/memory/native-stack.h"
#include "runtime/memory/roots.h"
#include "runtime/memory/series-buffer.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"

namespace zel::exits {

namespace {

// An error on its way out, told to the tracer, which sits above the exits.
void raised(const Cell& err) {
    if (hooks::error_traced) hooks::error_traced(err);
}

}  // namespace

Cell* pending = nullptr;
Cell* pending_name = nullptr;
Cell* uncaught = nullptr;
Cell* script_header = nullptr;
bool exiting = false;
ExitThrow status;
u32 opaque_depth = 0;

void init() {
    pending = series_buffer::append_cell(roots::block());
    pending_name = series_buffer::append_cell(roots::block());
    uncaught = series_buffer::append_cell(roots::block());
    script_header = series_buffer::append_cell(roots::block());
    *pending = none_cell;
    *pending_name = none_cell;
    *uncaught = none_cell;
    *script_header = none_cell;
    exiting = false;
    opaque_depth = 0;
    hooks::error_raised = [](const Cell& err) {
        exits::annotate(err);
        *pending = err;
        raised(err);
    };
}

}  // namespace zel::exits

namespace zel::frame {
namespace {

constexpr u32 none_found = 0xFFFFFFFF;

// The index of the nearest frame below `from` that `wanted` accepts, or none_found when
// a try/all frame comes first or the bottom is reached.
template <class Wanted>
u32 find_target(u32 from, Wanted&& wanted) {
    for (u32 i = from; i-- > 0;) {
        const Record& r = records[i];
        if (r.kind() == kind::try_all) return none_found;
        if (wanted(r)) return i;
    }
    return none_found;
}

// Describes an exit aimed at frame `target`.
void fill(ExitThrow& t, ThrowCode code, u32 target, const Cell& value, const Cell& name) {
    t.code = code;
    t.value = value;
    t.target = target;
    t.name_value = name;
    t.name = name.type() >= Type::word && name.type() <= Type::refinement ? name.w2 : 0;
}

// Thrown when code that does not test the status lies between the exit and its target;
// else the status is written in place.
void exit_to(ThrowCode code, u32 target, const Cell& value, const Cell& name = none_cell) {
    *exits::pending = value;
    if (target < exits::opaque_depth) [[unlikely]] {
        ExitThrow t;
        fill(t, code, target, value, name);
        throw t;
    }
    *exits::pending_name = name;
    fill(exits::status, code, target, value, name);
    exits::exiting = true;
}

u32 below_own_frame() { return depth() > 0 ? depth() - 1 : 0; }

// The frame of a function's body: the target of return and exit, unless a frame above it
// runs its caller's code for it.
struct FunctionBody {
    bool pass_next = false;
    bool operator()(const Record& r) {
        if (r.header & callers_code_flag) pass_next = true;
        if (!(r.header & body_flag)) return false;
        if (!pass_next) return true;
        pass_next = false;
        return false;
    }
};

}  // namespace

void throw_break(bool has_value, bool continue_) {
    const u32 target = find_target(below_own_frame(), [](const Record& r) { return r.kind() == kind::loop; });
    if (target == none_found) raise(continue_ ? ErrorId::throw_continue : ErrorId::throw_break);
    const Cell value = has_value && !continue_ ? *stack::base : unset_cell;
    exit_to(continue_ ? ThrowCode::continue_ : ThrowCode::break_, target, value);
}

void throw_return(bool has_value, bool skip_top) {
    const u32 from = skip_top ? depth() : below_own_frame();
    const u32 target = find_target(from, FunctionBody{});
    if (target == none_found) raise(ErrorId::throw_return);
    exit_to(has_value ? ThrowCode::return_ : ThrowCode::exit, target, has_value ? *stack::base : unset_cell);
}

bool return_unframed(const Cell& value) {
    const u32 target = find_target(depth(), FunctionBody{});
    if (target == none_found) return false;
    exit_to(ThrowCode::return_, target, value);
    return true;
}

bool exit_unframed() {
    const u32 target = find_target(depth(), FunctionBody{});
    if (target == none_found) return false;
    exit_to(ThrowCode::exit, target, unset_cell);
    return true;
}

bool break_unframed(bool continue_) {
    const u32 target = find_target(depth(), [](const Record& r) { return r.kind() == kind::loop; });
    if (target == none_found) return false;
    exit_to(continue_ ? ThrowCode::continue_ : ThrowCode::break_, target, unset_cell);
    return true;
}

void throw_to_catch(ThrowCode code) {
    const Cell value = *stack::base;
    const Cell name = stack::top > stack::base + 1 ? stack::base[1] : none_cell;
    if (!saved_throw_depth) saved_throw_depth = below_own_frame();
    const u32 target = find_target(below_own_frame(), [](const Record& r) { return r.kind() == kind::catch_; });
    if (target == none_found) raise(ErrorId::throw_throw, &value);
    exit_to(code, target, value, name);
}

void halt_on_interrupt() {
    native_stack::lower_checked_floor();
    platform::halt_requested = 0;
    const Cell value = word::make_global("halt-request");
    const Cell name = word::make_global("console");
    const u32 target = find_target(depth(), [](const Record& r) { return r.kind() == kind::catch_; });
    if (target == none_found) {
        // As a throw does, one that meets a try/all first is an error that it catches.
        for (u32 i = depth(); i-- > 0;)
            if (records[i].kind() == kind::try_all) raise(ErrorId::throw_throw, &value);
        return;
    }
    *exits::pending = value;
    ExitThrow t;
    fill(t, ThrowCode::throw_, target, value, name);
    throw t;
}

}  // namespace zel::frame

namespace zel::exits {
namespace {

constexpr u32 id_count = 0
#define ZEL_ERROR_CATEGORY(name, text, code, title)
#define ZEL_ERROR(category, name, text, templ) +1
#include "runtime/core/error-catalog.def"
#undef ZEL_ERROR
#undef ZEL_ERROR_CATEGORY
    ;

// The catalogue entry of an error's code (user/message for a code the table lacks).
ErrorId id_of(const Cell& err) {
    const Cell code = *error::field(err, standard::Field::error_code);
    if (code.is(Type::integer)) {
        const u32 c = code.w2 / 100;
        const u32 position = code.w2 % 100 + 2;
        for (u32 i = 0; i < id_count; ++i) {
            const ErrorInfo& info = error_info(static_cast<ErrorId>(i));
            if (static_cast<u32>(info.category) == c && info.position == position) return static_cast<ErrorId>(i);
        }
    }
    return ErrorId::user_message;
}

// The program's name: the title in the header of the script that is the program, kept here
// by the stage-0 runner and in `system/script/header` by the console's launch.
std::string title() {
    Cell header = exits::script_header ? *exits::script_header : none_cell;
    if (!header.is(Type::object)) {
        const Cell* program = standard::system_value({standard::Field::system_script, standard::Field::script_header});
        if (program) header = *program;
    }
    if (header.is(Type::object)) {
        const Cell name{header_of(Type::word), 0, symbol::intern_cstring("Title"), context::no_index};
        const Cell value = *object::select_field(header, name);
        if (value.is(Type::string)) {
            Output out;
            form(value, nullptr, out);
            return out.utf8();
        }
    }
    return "Zel NoName App";
}

}  // namespace

void annotate(const Cell& err) {
    if (!err.is(Type::error) || frame::empty()) return;
    error::set_where_default(err, frame::current_call_word());
    Cell* near = error::field(err, standard::Field::error_near);
    if (near->is(Type::none) && interp::position->is(Type::block)) {
        *near = *interp::position;
        memory::expose_code(as_series(*near).node);
    }
    Cell* stack_field = error::field(err, standard::Field::error_stack);
    if (!stack_field->is(Type::block)) *stack_field = Cell{header_of(Type::integer), 0, frame::frames(), 0};
}

void throw_value(const Cell& err) {
    annotate(err);
    *exits::pending = err;
    raised(err);
    ErrorThrow e;
    e.code = ThrowCode::error;
    e.value = err;
    e.id = id_of(err);
    throw e;
}

void report_uncaught(const Cell& err) {
    // Before the root cells exist no collection can run.
    if (uncaught) *uncaught = err;
    const Cell& kept = uncaught ? *uncaught : err;
    std::string text = "*** Internal Error: an error could not be made";
    if (kept.is(Type::error)) {
        Output out;
        form(kept, nullptr, out);
        text = out.utf8();
    }
    std::fflush(nullptr);
    platform::error_box(title(), text);
    heap::free_all();
    std::_Exit(254);
}

}  // namespace zel::exits
