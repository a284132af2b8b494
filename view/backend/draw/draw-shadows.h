// The drop shadows that boxes and ellipses cast while shadows are on.
#pragma once
#include <functional>

#include "view/backend/draw/draw-context.h"

namespace zel::gui::draw {

// Draws a shape, whose bounds are given, with the shadows of the list: `draw` paints it on
// a picture of its bounds widened by the line width, with no transformation; for each
// shadow in turn that picture's coverage, stretched by the spread about its middle and
// blurred by a Gaussian of standard deviation blur / 1.8799711, is painted in the shadow's
// colour at the shadow's offset; then the picture itself is painted on top. An inset shadow
// is cast as an outer one. Only the part of the picture that shows is made: what lies in the
// clip's extents and what the shadows bring into them, so that its size is the target's
// plus the shadows' reach however large the shape.
void cast_shadows(DrawContext& ctx, const Bounds& shape, const std::function<void()>& draw);

}  // namespace zel::gui::draw
