// The system's controls, drawn by the layer: the classes registered under their system
// names whenever the layer starts afresh (STATIC, BUTTON), the messages and notifications
// they answer and send, and each control's own state, kept beside the window data that a
// program's superclass of the control uses.
#pragma once
#include <memory>
#include <optional>

#include "platform/display/types.h"

namespace zel::display {

inline constexpr UINT WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_GETDLGCODE = 0x0087;
inline constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
                      BM_CLICK = 0x00F5;
inline constexpr WPARAM BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8;
// Notification codes in the high word of WM_COMMAND's wParam.
inline constexpr WORD BN_CLICKED = 0, BN_DOUBLECLICKED = 5;
inline constexpr WPARAM MAKEWPARAM(int lo, int hi) {
  return (static_cast<WPARAM>(hi & 0xFFFF) << 16) | static_cast<WPARAM>(lo & 0xFFFF);
}

// WM_NOTIFY: lParam points at a record that starts with this header.
struct NMHDR {
  HWND hwndFrom = 0;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};
inline constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);
inline constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2;
inline constexpr LRESULT CDRF_DODEFAULT = 0x0, CDRF_SKIPDEFAULT = 0x4;
inline constexpr UINT CDIS_SELECTED = 0x1, CDIS_DISABLED = 0x4, CDIS_CHECKED = 0x8, CDIS_FOCUS = 0x10;
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  RECT rc;
  UINT_PTR dwItemSpec = 0;
  UINT uItemState = 0;
  LPARAM lItemlParam = 0;
};

namespace controls {

// Registers the control classes; a class registered already stays as it is.
void register_classes();

// A control's own state of type T (made on first use), gone with the window.
void set_state(HWND, std::shared_ptr<void>);
std::shared_ptr<void> state_ptr(HWND);
template <class T>
T& state(HWND w) {
  std::shared_ptr<void> kept = state_ptr(w);
  if (!kept) {
    kept = std::make_shared<T>();
    set_state(w, kept);
  }
  return *static_cast<T*>(kept.get());
}

// The font a control draws with: the one WM_SETFONT gave, else the stock font. A control's
// procedure answers WM_SETFONT and WM_GETFONT with these.
HFONT font_of(HWND);
LRESULT set_font(HWND, WPARAM font, LPARAM redraw);

// Sends the parent (or the window `to`) a control's WM_COMMAND notification.
void notify_parent(HWND control, WORD code, HWND to = 0);

// Registers a control class that takes double clicks, unless the name is registered already.
void register_control_class(const char16_t* name, WNDPROC, HCURSOR);

// Where a scroll code (the low word of WM_VSCROLL's or WM_HSCROLL's wParam) moves a bar's
// position, `line` and `page` being its steps; none for a code that does not move it.
std::optional<int> scrolled_position(WPARAM code, int position, int line, int page, const SCROLLINFO&);

LRESULT static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT button_proc(HWND, UINT, WPARAM, LPARAM);

}  // namespace controls
}  // namespace zel::display
