// The JSON codec's routines: a decoded string's escapes resolved in place, the runtime's
// reading of whole texts, which load-json tries before its grammar in Zel, and to-json's
// writing of values. Entries of the routine table (routines.def).
#pragma once
#include "runtime/core/cell.h"

namespace zel::routines {

// Resolves the JSON escapes of a string! in place, from its index; a bad or lone surrogate
// escape, or a cut one, raises script/invalid-data naming the string.
void unescape(const Cell& routine, const Cell* args, Cell& result);

// Reads the whole JSON text of a string! from its index and appends its value to a block
// (true); or appends nothing and answers false when the text is not one that it reads as
// the grammar would: not JSON, nested deeper than it follows, a name or number that the
// grammar's own steps must judge. Arguments: the text, the block, the bit sets of a word
// name's first and further characters.
void json_decoded(const Cell& routine, const Cell* args, Cell& result);

// Appends the JSON text of a value to a string! and answers the string. A container met
// again inside itself raises internal/no-cycle, nesting deeper than the cycle guard allows
// internal/too-deep, an infinite or NaN number script/invalid-data. Arguments: the string,
// the value, the indentation (none for compact output), the bit set of characters copied
// unescaped.
void json_written(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::routines
