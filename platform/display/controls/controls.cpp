/*
 * Registers the basic control classes and holds the helpers that control procedures share.
 * Per-control state and font live in the Window record found through window_of, so a handle with
 * no window yields null state or the stock font instead of failing. Notifications go out as
 * WM_COMMAND through notify_parent, and scrolled_position turns scroll codes into positions.
 */
#include "platform/display/controls/controls.h"

#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/text.h"
#include "platform/display/window-table.h"
#include "platform/display/window.h"

namespace zel::display::controls {
namespace {

struct ClassRow {
  const char16_t* name;
  WNDPROC procedure;
  UINT style;
};
// Buttons take double clicks (a radio reports them); a static takes none.
const ClassRow control_classes[] = {
    {u"STATIC", static_proc, 0},
    {u"BUTTON", button_proc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW},
};

}  // namespace

void register_classes() {
  for (const ClassRow& row : control_classes) {
    WNDCLASSEX info;
    info.style = row.style;
    info.lpfnWndProc = row.procedure;
    info.hCursor = LoadCursor(IDC_ARROW);
    info.lpszClassName = row.name;
    RegisterClassEx(info);
  }
}

// The window shares ownership of the state; when the handle names no window the state is not
// attached.
void set_state(HWND id, std::shared_ptr<void> kept) {
  if (Window* w = window_of(id)) w->control = std::move(kept);
}

std::shared_ptr<void> state_ptr(HWND id) {
  Window* w = window_of(id);
  return w ? w->control : nullptr;
}

HFONT font_of(HWND w) {
  Window* window = window_of(w);
  return window && window->control_font ? window->control_font : GetStockFont();
}

LRESULT set_font(HWND w, WPARAM font, LPARAM redraw) {
  if (Window* window = window_of(w)) window->control_font = static_cast<HFONT>(font);
  if (redraw) InvalidateRect(w, nullptr, 1);
  return 0;
}

void notify_parent(HWND control, WORD code, HWND to) {
  const HWND parent = to ? to : GetParent(control);
  if (!parent) return;
  // The control's identifier goes in wParam's low word and the code in its high word, so
  // identifiers above 0xFFFF are cut to 16 bits.
  const auto id = static_cast<int>(GetWindowLongPtr(control, GWLP_ID));
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, code), control);
}

void register_control_class(const char16_t* name, WNDPROC procedure, HCURSOR cursor) {
  if (GetClassInfoEx(name, nullptr)) return;
  WNDCLASSEX info;
  info.style = CS_DBLCLKS;
  info.lpfnWndProc = procedure;
  info.hCursor = LoadCursor(cursor);
  info.lpszClassName = name;
  RegisterClassEx(info);
}

// The result is not limited to the bar's range: position 3 with a page of 10 gives -7 for
// SB_PAGEUP. Thumb codes take the position from `info`, so it must hold a current nTrackPos.
std::optional<int> scrolled_position(WPARAM code, int position, int line, int page, const SCROLLINFO& info) {
  switch (LOWORD(code)) {
    case SB_LINEUP: return position - line;
    case SB_LINEDOWN: return position + line;
    case SB_PAGEUP: return position - page;
    case SB_PAGEDOWN: return position + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return info.nTrackPos;
    case SB_TOP: return info.nMin;
    case SB_BOTTOM: return info.nMax;
    default: return std::nullopt;
  }
}

}  // namespace zel::display::controls
