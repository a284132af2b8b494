// The CSV codec's routines: the runtime's writing of whole records, which the encoders try
// before their loop over escape-value in Zel, and its reading of plain rows, which load-csv
// tries before its parse rules. Entries of the routine table (routines.def).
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

// Appends to a block the rows that load-csv's rules would append for a text from its index
// (a block of strings per row, or the strings themselves when flat) and answers true; or
// leaves the block as it was and answers false when the Zel code must read the text itself:
// a line its rules refuse, rows of other lengths while strict, a delimiter that is not one
// character, or a delimiter or quote character that has another case or is a line end.
// Arguments: the block, the text, the delimiter, the quote character, whether rows must
// have one length (strict), whether a last empty field is dropped, and whether flat.
void csv_decoded(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::routines
