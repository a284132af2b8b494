// Surfaces and their composition. Every window keeps its client area in a retained
// premultiplied ARGB cairo surface; a top-level's picture is its own surface with its
// visible children blended over it bottom first, each clipped to its parent's client area,
// a layered window showing the content UpdateLayeredWindow gave it. Cairo contexts stand
// for device contexts: on a window, off-screen, or over a caller's premultiplied BGRA pixels.
#pragma once
#include "platform/display/types.h"

namespace zel::display {

// A new transparent surface. A large one lies in pages of its own, given back to the system
// when the surface goes: windows resized again and again leave no free holes of their old
// sizes in the allocator's heap.
cairo_surface_t* create_surface(int width, int height);

// An off-screen surface for the part of a window's client area its surface keeps (all of it
// but for a large window: see whole_surface_pixels), drawn on in the window's client
// coordinates: a large layered window's content costs what shows of it.
HDC create_kept_dc(HWND);
// While a picture of a window is taken, the large windows below it keep all that the picture
// shows of them (newly kept parts invalid, to be painted before it is composed); 0 when the
// picture is done, and they keep what the screen shows again. Gives the window a picture was
// being taken of, for a picture taken within another.
HWND keep_for_picture(HWND);

HDC GetDC(HWND);  // 0: a picture of the whole screen
int ReleaseDC(HWND, HDC);
HDC CreateCompatibleDC(int width, int height);  // an off-screen ARGB surface
// Draws on `pixels` (premultiplied BGRA rows of `stride` bytes), which stay the caller's.
HDC CreateDCForPixels(uint32_t* pixels, int width, int height, int stride);
BOOL DeleteDC(HDC);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop);
inline constexpr DWORD SRCCOPY = 0x00CC0020, CAPTUREBLT = 0x40000000;
// Draws the window's picture (its client area, children and own scroll bars), as composited,
// into `dest` at its origin.
BOOL PrintWindow(HWND, HDC dest, UINT flags);
BOOL UpdateLayeredWindow(HWND, HDC, const POINT* position, const SIZE* size, HDC source, const POINT* source_at,
                         COLORREF key, const BLENDFUNCTION*, DWORD flags);
BOOL SetLayeredWindowAttributes(HWND, COLORREF key, BYTE alpha, DWORD flags);
BOOL FillRect(HDC, const RECT*, HBRUSH);
HBRUSH CreateSolidBrush(COLORREF);
// The layer's drawing in a colour.
void set_source_colour(cairo_t*, COLORREF);
HBRUSH GetSysColorBrush(int index);
// The colour a brush paints with on a context (the DC brush takes the context's).
COLORREF brush_colour(HDC, HBRUSH);
BOOL DeleteObject(uint32_t);

// Tells the compositor that the window's procedure has painted its whole client area with
// opaque colour, as it does at every paint: a part of the screen within it is composed from
// it and what lies above it, not from the windows beneath. Cleared when the surface is made
// again (a new size), until the next such paint.
void mark_opaque(HWND);

// A new surface holding the picture of a window (its client area and children with what the
// layer draws around it: its own scroll bars, a top-level's menu bar), or of the whole screen
// for 0. The caller destroys it.
cairo_surface_t* compose_picture(HWND);
// The size of a window's picture; 0x0 for no window.
SIZE picture_size(HWND);
// Presents what changed in every top-level since the last presentation: only the damaged
// parts are composed and handed to the display, and while the display's last upload is still
// on its way (Display::presenting) the damage gathers for the next call.
void flush_presentation();
// Drops the picture parts are presented through (the display it was made for goes).
void release_band();

}  // namespace zel::display
