// Keyboard and mouse: focus, activation, capture, hover tracking, the key state, and the
// translation of key presses into UTF-16 characters with one US keyboard table. A display
// hands what it reads to the entry points in `input`: they queue the messages Windows would
// (mouse messages to the window under the pointer or holding the capture, keys to the
// focus), with MK_ flags, double clicks for classes that ask for them and wheel steps of 120.
#pragma once
#include <string>
#include <string_view>

#include "platform/display/types.h"

namespace zel::display {

HWND SetFocus(HWND);
HWND GetFocus();
HWND SetActiveWindow(HWND);
HWND GetActiveWindow();
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND);
HWND SetCapture(HWND);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT*);
BOOL GetCursorPos(POINT*);
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
UINT MapVirtualKey(UINT code, UINT map_type);
SHORT VkKeyScan(char16_t ch);
UINT GetDoubleClickTime();
// The text an input method is composing, as of the last WM_IME_COMPOSITION retrieved.
std::u16string GetCompositionString();
inline constexpr DWORD hover_default_time = 400;

namespace input {

enum Button : UINT { left, right, middle, x1, x2 };

void mouse_move(POINT screen);
void mouse_button(Button, bool down, POINT screen);
// `delta` in wheel units: 120 a notch, negative towards the user.
void mouse_wheel(int delta, bool horizontal, POINT screen);
// A key going down or up. `ch` is the character the display's keyboard gives for this press
// (0: let TranslateMessage use the US table; `no_character`: the press gives none).
inline constexpr char32_t no_character = 0x110000;
void key(BYTE vk, bool down, char32_t ch = 0, UINT scan = 0, bool extended = false);
// Text typed without a key (an input method, an injected string): one VK_PACKET press per
// character, which TranslateMessage turns into WM_CHAR units.
void text(std::u32string_view);
// Where the display's keyboard focus is now: one of the program's top-levels, or 0 (another
// program's window, or none). An enabled window becomes the active one without the display
// being asked again; a disabled one (the owner of a modal window) is refused, and the focus
// is given back to the active window or to the window it owns.
void display_focus(HWND top);
// The display asks a top-level to close (its window manager's close box): an enabled window
// hears WM_CLOSE; a disabled one takes no input, so it stays and the focus goes back as above.
void close_request(HWND top);
// The display destroyed a top-level (another program did): it hears WM_CLOSE, enabled or
// not, as from the close box, and goes after it whatever its procedure answered.
void window_lost(HWND top);
// The press of the key was taken (by a menu): its release, queued already or yet to come,
// reaches no window.
void swallow_release(BYTE vk);
// An input method's composition for the focus: the text composed so far (a composition
// starts with the first); an empty text ends the composition.
void composition(std::u16string_view);

}  // namespace input
}  // namespace zel::display
