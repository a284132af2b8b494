// map!: a dictionary of key/value pairs over a block (word 2) indexed by a map! hash
// table (word 3). Pairs keep their order of entry; a removed pair stays dead in the block
// (its value header 0) until the table next grows, and every reader skips it.
#pragma once
#include "runtime/datatypes/action-signatures.h"

namespace zel::map {

// Live pairs.
u32 entry_count(const Cell& m);
// A new block of the live pairs, key then value, each key opening a line: what `reflect`
// answers for `body`, and what a block is made of from a map.
Cell body(const Cell& m);
// Makes `cell` a map! over `data`, a block of key/value pairs whose keys are valid and
// private (0: a new block with room for `size` cells): repeated keys keep the later value
// in the first pair and word keys are stored as set-words.
Cell* make_in_cell(Cell* cell, Node data, u32 size);
// Makes `result` a map! over `data`, a block of key/value pairs of even length that nothing
// else holds, as `make map!` takes a block's pairs: new-line marks dropped, word keys
// stored as set-words, string keys copied, a repeated key keeping the later value.
Cell* from_pairs(Cell* result, Node data);
// map!'s path step (its eval-path action): the value of the key `element` (none when
// absent), or with `value_to_set` that value stored under the key; reads step.case_ and
// step.path alone.
Cell* eval_path(Cell* parent, const Cell* element, const Cell* value_to_set, const PathStep& step);
// The live pair at or after the data block's cell `index` (a key index): its key (a
// set-word key as a word) and value, and `index` moved to it; false when none is left.
bool next_pair(const Cell& m, u32& index, Cell& key, Cell& value);
// A stored key as a script is handed it: a set-word key as a word, a string-like key as a
// copy of its own, which the script may change without touching the map.
Cell handed_key(const Cell& key);
// The native `extend`: every pair of `spec` (a block! or hash! of keys and values, whose
// length must be even, or another map!) stored as `put` stores it, case-sensitively with
// `case_`. Every key is checked before any is stored.
void extend(const Cell& m, const Cell& spec, bool case_);

}  // namespace zel::map
