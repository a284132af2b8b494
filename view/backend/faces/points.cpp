#include "view/backend/faces/points.h"

#include <algorithm>
#include <cmath>

#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point.h"

namespace zel::gui {

void pair_to_point2d(Cell& value) {
    const bool new_line = value.header & cellflag::new_line;
    value = point::from_pair(value);
    cell::set_new_line(&value, new_line);
}

void point2d_to_pair(Cell& value) {
    const Cell point = value;
    const i32 x = integer::truncate_or_raise(point::get(point, 1), ErrorId::script_invalid_arg, &point);
    const i32 y = integer::truncate_or_raise(point::get(point, 2), ErrorId::script_invalid_arg, &point);
    value = pair::cell(x, y);
    cell::set_new_line(&value, point.header & cellflag::new_line);
}

namespace {

// A coordinate within what a window takes (NaN, which the engine refuses, as 0), so that the
// sums and casts made of it on the way to device pixels stay in range.
double displayable(double v) {
    return std::isnan(v) ? 0 : std::clamp(v, -double{display::coordinate_limit}, double{display::coordinate_limit});
}

}  // namespace

std::optional<Extent> extent_of(const Cell& size) {
    if (size.is(Type::pair)) return Extent{displayable(as_pair(size).x), displayable(as_pair(size).y)};
    if (size.is(Type::point2d)) return Extent{displayable(point::get(size, 1)), displayable(point::get(size, 2))};
    return std::nullopt;
}

}  // namespace zel::gui
