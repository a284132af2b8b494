// Series ownership: an object with `on-deep-change*` claims the series reachable from its
// fields, so that changes inside them reach its handler. An owned series carries the
// owned flag on its buffer (image!: on its record's), seen through every reference to it,
// and has an entry in the ownership table keyed by its node; the flag and the entry come
// and go together.
#pragma once
#include "runtime/core/cell.h"
#include "runtime/memory/buffer.h"

namespace zel::ownership {

// The owner side, installed by object!: calls the owner's on-deep-change* with the owner,
// the field word, the changed series, the action word, the new value, the index and the
// part of the change. Until installed, owned series notify nobody.
using DeepChangeHook = void (*)(const Cell& owner, const Cell& word, const Cell& target, const Cell& action,
                                const Cell& new_value, i32 index, i32 part);
extern DeepChangeHook deep_change_hook;

// Whether the series of this buffer is owned: a change to a series whose buffer is not
// notifies nobody.
inline bool owned(const Buffer* b) { return (b->flags & bufferflag::owned) != 0; }

// Creates the ownership table (a keyed table naming, per series node, a record of the owner
// object and the field word that the series claimed together share); a collector root.
void init();

// Marks the value and every series inside it (under the cycle guard) as owned by the
// field `word` of `owner`. A series already owned keeps its first owner.
void claim(Cell& value, const Cell& owner, const Cell& word);
// claim, then marks the owner's context as owning series.
void claim_for_object(Cell& value, const Cell& owner, const Cell& word);
// Undoes the claim of the value and of everything inside it.
void release(Cell& value);
// Undoes what `owner` claimed of the value: a series recorded for another owner keeps its
// entry, and so does everything inside it.
void release_from(Cell& value, const Cell& owner);
// Undoes the claim of the value by the owner recorded for it, and what that owner claimed
// inside it (an object's fields each so): what another object claimed inside it stays
// that object's. What `modify value 'owned none` does.
void release_own(Cell& value);
// The recorded owner object of a series node, or null when it is not owned; valid until
// the next allocation or release of an owned series.
const Cell* owner_of(Node n);
// What changing actions call, before the change with their own word and after it with
// the past-tense word. Runs the owner's hook when the series is owned and the owner has
// a handler; answers whether it ran. The hook runs language code: buffers may move.
bool notify(const Cell& changed, const Cell* action, const Cell& new_value, i32 index, i32 part);

}  // namespace zel::ownership
