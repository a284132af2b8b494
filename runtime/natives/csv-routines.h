// The CSV codec's routine: the runtime's writing of whole records, which the encoders try
// before their loop over escape-value in Zel. An entry of the routine table (routines.def).
#pragma once
#include "runtime/core/cell.h"

namespace zel::routines {

// Appends to a string! the lines that to-csv-line would write for the records of a block,
// from its index (true); or leaves the string as it was and answers false when the Zel code
// must write them itself: records that are not blocks of one length, a run that does not
// divide the values, a float whose molded text is not a number's, a quote character that
// has another case. Arguments: the string, the block, the number of values of a record
// (none: the block holds one block per record), the delimiter, the quote character, its
// escaped form and the bit set of the characters that make a field quoted.
void csv_written(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::routines
