// Bitmaps and image lists, as the controls draw pictures: a bitmap holds 32-bit pixels
// (premultiplied B, G, R, A in memory order, rows top first), an image list a row of
// pictures of one size, each copied from a bitmap of that size when added.
#pragma once
#include "platform/display/types.h"

namespace zel::display {

using HBITMAP = uint32_t;
using HIMAGELIST = uint32_t;

inline constexpr UINT ILC_COLOR32 = 0x20;
inline constexpr UINT ILD_NORMAL = 0x0;

// A bitmap of `width` by `height` pixels copied from `bits` (32 bits a pixel, one plane);
// 0 for any other shape.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
BOOL DeleteBitmap(HBITMAP);

// A list of pictures of `cx` by `cy`; `initial` and `grow` are room hints.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST);
// Adds a copy of the bitmap, which has the list's size; the mask is not used. The new
// picture's index, or -1.
int ImageList_Add(HIMAGELIST, HBITMAP image, HBITMAP mask);
int ImageList_GetImageCount(HIMAGELIST);
BOOL ImageList_GetIconSize(HIMAGELIST, int* cx, int* cy);
// Draws picture `index` with its top-left corner at (x, y), blended over what is there.
BOOL ImageList_Draw(HIMAGELIST, int index, HDC, int x, int y, UINT style);

}  // namespace zel::display
