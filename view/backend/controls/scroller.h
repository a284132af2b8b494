// A face's own scroll bars as the engine's scroller! objects describe them.
#pragma once
#include "runtime/core/cell.h"

namespace zel::gui {

// update-scroller scroller field: the bar of the scroller's shown `parent` face (vertical
// or horizontal as `vertical?` says) takes the field just changed, by its 0-based position
// in scroller!: `position` its position, `page-size` and `max-size` its page and range
// (from `min-size`), `visible?` whether it shows. Any other field, or a parent not shown,
// changes nothing. The bar stays shown, disabled, when its page covers its range.
void update_scroller(const Cell& routine, const Cell* args, Cell& result);

}  // namespace zel::gui
