// The message queue, in the order GetMessage hands messages out: messages posted by the
// program, then the quit flag (a flag, not a message: several PostQuitMessage calls end one
// loop), then input, then a paint for a window with an invalid region, then due timers,
// earliest deadline first. SendMessage calls the procedure at once. Loops nest: a procedure
// may run its own loop. Timers run on the display's clock, with a 10 ms floor.
#pragma once
#include "platform/display/types.h"

namespace zel::display {

BOOL GetMessage(MSG*, HWND filter, UINT first, UINT last);  // 0 after WM_QUIT, -1 when nothing can come
BOOL PeekMessage(MSG*, HWND filter, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG*);
LRESULT DispatchMessage(const MSG*);
BOOL PostMessage(HWND, UINT, WPARAM, LPARAM);
LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM);
void PostQuitMessage(int exit_code);
DWORD GetMessagePos();   // the screen position of the last message retrieved, as MAKELPARAM
LONG GetMessageTime();

// A post from another thread (a capture thread): the message waits in a locked inbox that
// the loop empties into its queue, in order, whenever it looks for a message; a loop that
// waits is woken. A message for a window gone by then is dropped.
void PostMessageFromThread(HWND, UINT, WPARAM, LPARAM);
// Sources on other threads that post (live captures) are counted while they live: with one,
// a headless loop with nothing else to wait for waits for their posts, and its clock moves
// in steps that each give them a moment of real time.
void count_thread_source(int change);
bool thread_sources_live();
// Of those, the ones whose first post is still awaited (a capture started, no frame yet).
// A headless clock stands still for them, up to first_post_patience_ms of real time from
// when the first of them began, so that a script's short wait sees a first frame that a
// loaded machine is slow to make.
void await_first_post(int change);
inline constexpr int first_post_patience_ms = 1000;
// The real time left of that patience: 0 when no first post is awaited or it is spent.
int first_post_patience_left();
// Waits up to `milliseconds` of real time (-1: without end) for a post in the inbox; true
// when one is there.
bool wait_thread_post(int milliseconds);
// A descriptor that reads ready when posts came into the inbox since a wait last woke for
// them (for a display's poll set); a display whose wait woke on it calls
// notice_thread_posts(), so that posts its caller leaves in the inbox for later wake no other
// wait (a caller that only waits for its deadline would spin on them).
int thread_post_fd();
void notice_thread_posts();

UINT_PTR SetTimer(HWND, UINT_PTR id, UINT milliseconds, TIMERPROC);
BOOL KillTimer(HWND, UINT_PTR id);
DWORD GetTickCount();

BOOL InvalidateRect(HWND, const RECT*, BOOL erase);
BOOL ValidateRect(HWND, const RECT*);
BOOL GetUpdateRect(HWND, RECT*, BOOL erase);
BOOL UpdateWindow(HWND);
BOOL RedrawWindow(HWND, const RECT*, UINT flags);
// A cairo context on the window's retained surface, clipped to its invalid region, which
// becomes valid. EndPaint shows the result.
HDC BeginPaint(HWND, PAINTSTRUCT*);
BOOL EndPaint(HWND, const PAINTSTRUCT*);

// How long a window that answered WM_PAINT without validating waits before the next one.
inline constexpr int64_t unvalidated_paint_delay = 50;
inline constexpr UINT timer_minimum = 10;

}  // namespace zel::display
