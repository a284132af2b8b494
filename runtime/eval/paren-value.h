// A paren a native evaluates for its value alone, as `parse` does with the actions of its
// rules, many times over.
#pragma once
#include "runtime/core/cell.h"

namespace zel::interp {

// Evaluates the paren's expressions from its index, each with the current position on it
// as a block's evaluation sets it, and answers the value of the last one (unset! for an
// empty paren); the evaluation stack is left as it was found. While no trace callback is
// installed and the paren is not library code, its expressions run in the caller's frame
// rather than in a frame of their own, which nothing in them can tell apart; otherwise it is
// the block evaluation, with its events.
Cell paren_value(const Cell& paren);

}  // namespace zel::interp
