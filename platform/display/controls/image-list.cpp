/*
 * Keeps bitmaps and image lists as cairo surfaces in two process-wide maps and hands out numbers
 * in place of pointers. Pixels enter as a bitmap, are copied into a list of the same picture size
 * and are painted from there onto a device context. Each call looks its handles up again, so an
 * unknown or deleted one gives a failure value. The maps have no lock, so calls must not overlap
 * between threads.
 */
#include "platform/display/controls/image-list.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zel::display {
namespace {

struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

struct ImageList {
  int cx = 0, cy = 0;
  std::vector<Surface> pictures;
};

// Ids are never given out twice, so that a stale handle stays invalid.
uint32_t last_id = 0;
// One counter feeds both maps and is raised before use, so ids start at 1 and 0 is free to mean
// failure.
std::unordered_map<HBITMAP, Surface> bitmaps;
std::unordered_map<HIMAGELIST, ImageList> lists;

cairo_surface_t* bitmap_of(HBITMAP id) {
  auto found = bitmaps.find(id);
  return found == bitmaps.end() ? nullptr : found->second.get();
}

// The pointer survives later insertions, because an unordered_map does not move its elements when
// it rehashes; erasing the list ends it.
ImageList* list_of(HIMAGELIST id) {
  auto found = lists.find(id);
  return found == lists.end() ? nullptr : &found->second;
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1 || bits_per_pixel != 32) return 0;
  cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(made);
    return 0;
  }
  cairo_surface_flush(made);
  unsigned char* data = cairo_image_surface_get_data(made);
  const int stride = cairo_image_surface_get_stride(made);
  const auto row_bytes = static_cast<size_t>(width) * 4;
  // Rows are copied one at a time, since cairo's stride may exceed the packed source rows: at
  // width 3, row 2 is read from byte 24 of `bits` but written at 2 * stride. Null `bits` gives
  // fully transparent pixels.
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    unsigned char* row = data + y * static_cast<size_t>(stride);
    if (bits)
      std::memcpy(row, static_cast<const unsigned char*>(bits) + y * row_bytes, row_bytes);
    else
      std::memset(row, 0, row_bytes);
  }
  cairo_surface_mark_dirty(made);
  bitmaps[++last_id] = Surface(made);
  return last_id;
}

BOOL DeleteBitmap(HBITMAP id) { return bitmaps.erase(id) ? 1 : 0; }

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int initial, int) {
  if (cx <= 0 || cy <= 0) return 0;
  ImageList& made = lists[++last_id];
  made.cx = cx, made.cy = cy;
  // A negative hint would turn into a huge size_t, so it counts as 0.
  made.pictures.reserve(static_cast<size_t>(initial > 0 ? initial : 0));
  return last_id;
}

BOOL ImageList_Destroy(HIMAGELIST id) { return lists.erase(id) ? 1 : 0; }

int ImageList_Add(HIMAGELIST id, HBITMAP image, HBITMAP) {
  ImageList* list = list_of(id);
  cairo_surface_t* source = bitmap_of(image);
  if (!list || !source || cairo_image_surface_get_width(source) != list->cx ||
      cairo_image_surface_get_height(source) != list->cy)
    return -1;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, list->cx, list->cy);
  cairo_t* cr = cairo_create(copy);
  // SOURCE replaces the pixels, alpha included, instead of blending. The list owns this copy, so
  // the bitmap may be deleted afterwards.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  list->pictures.emplace_back(copy);
  return static_cast<int>(list->pictures.size()) - 1;
}

int ImageList_GetImageCount(HIMAGELIST id) {
  const ImageList* list = list_of(id);
  return list ? static_cast<int>(list->pictures.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST id, int* cx, int* cy) {
  const ImageList* list = list_of(id);
  if (!list || !cx || !cy) return 0;
  *cx = list->cx, *cy = list->cy;
  return 1;
}

BOOL ImageList_Draw(HIMAGELIST id, int index, HDC dc, int x, int y, UINT) {
  const ImageList* list = list_of(id);
  if (!list || !dc || index < 0 || static_cast<size_t>(index) >= list->pictures.size()) return 0;
  cairo_save(dc);
  cairo_set_source_surface(dc, list->pictures[static_cast<size_t>(index)].get(), x, y);
  cairo_paint(dc);
  cairo_restore(dc);
  return 1;
}

}  // namespace zel::display
