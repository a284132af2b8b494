// event!: one GUI event. Word 1 is the type code (0 until set), word 3 the flag bits with,
// below them, the key's code point (synthetic) or the backend's data (native). A synthetic
// event (made by `make event!`, header flag event_from_values) keeps in word 2 the node of a
// block [face window offset picked], or 0. A native event keeps there the id of the dispatch
// it was made in: it reads the backend's record of that dispatch through
// hooks::native_event_field while that dispatch is the innermost one open, and none after.
#pragma once
#include "runtime/core/cell.h"

namespace zel::event {

enum class Code : u32 {
    none = 0,
#define ZEL_EVENT_TYPE(code, name, text) name = code,
#include "runtime/datatypes/event-tables.def"
#undef ZEL_EVENT_TYPE
};

namespace flag {
enum : u32 {
    none = 0,
#define ZEL_EVENT_FLAG(bit, name, text, listed) name = bit,
#include "runtime/datatypes/event-tables.def"
#undef ZEL_EVENT_FLAG
};
}  // namespace flag

enum class Field : u32 {
#define ZEL_EVENT_FIELD(number, name, text, tested) name = number,
#include "runtime/datatypes/event-tables.def"
#undef ZEL_EVENT_FIELD
};

// The bits of word 3 below the flags: a synthetic event's key code point, which any
// character fits.
constexpr u32 key_mask = 0x003FFFFFu;

// The code of a type word (any case), Code::none when it names no event type.
Code code_of(const Cell& word);
// The flag bit of a word (any case), 0 when it names no flag.
u32 flag_of(const Cell& word);

// A new block of the words of the flags set in `bits`, in the listed order.
Cell flag_words(u32 bits);

// A dispatch of native events: the backend opens one around each call of the language's
// event handler. Dispatches nest (an actor may run an event loop); the innermost open one
// is the current one.
class Dispatch {
public:
    Dispatch();
    ~Dispatch();
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;
    u32 id() const { return id_; }

private:
    u32 id_;
    u32 outer_;
};

// The innermost open dispatch's id, 0 when none is open.
u32 current_dispatch();

// A native event of the current dispatch: type code and the backend's data word.
Cell native(Code code, u32 data);

// Field `f` of an event, as paths and `pick` read it.
Cell field(const Cell& event, Field f);

}  // namespace zel::event
