// Pictures compared with golden PNG files: a picture matches when it has the golden one's
// size and every channel of every pixel is within 2 of it. With ZEL_UPDATE_SNAPSHOTS set,
// the picture is written as the golden file instead (look at it before keeping it).
#pragma once
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/display/types.h"

namespace zel::test {

// A part of a picture, as a surface of its own.
inline cairo_surface_t* cropped(cairo_surface_t* picture, const display::RECT& part) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, part.width(), part.height());
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, picture, -part.left, -part.top);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out);
  return out;
}

inline ::testing::AssertionResult matches_golden(cairo_surface_t* picture, const std::string& path) {
  if (std::getenv("ZEL_UPDATE_SNAPSHOTS")) {
    cairo_surface_write_to_png(picture, path.c_str());
    return ::testing::AssertionSuccess();
  }
  cairo_surface_t* golden = cairo_image_surface_create_from_png(path.c_str());
  auto fail = [&](const std::string& why) {
    cairo_surface_destroy(golden);
    return ::testing::AssertionFailure() << path << ": " << why;
  };
  if (cairo_surface_status(golden) != CAIRO_STATUS_SUCCESS) return fail("no golden picture");
  const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
  if (cairo_image_surface_get_width(golden) != width || cairo_image_surface_get_height(golden) != height)
    return fail("sizes differ");
  cairo_surface_t* flat = cropped(golden, {0, 0, width, height});
  cairo_surface_flush(picture);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      auto at = [x, y](cairo_surface_t* s) {
        return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x];
      };
      const uint32_t a = at(picture), b = at(flat);
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) {
          cairo_surface_destroy(flat);
          return fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " differs");
        }
    }
  cairo_surface_destroy(flat);
  cairo_surface_destroy(golden);
  return ::testing::AssertionSuccess();
}

}  // namespace zel::test
