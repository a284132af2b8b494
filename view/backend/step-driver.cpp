#include "view/backend/step-driver.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/display/clipboard.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "platform/posix/write-all.h"
#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/lexer/load-code.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/controls/requesters.h"

namespace zel::view {
namespace {

using namespace display;

// The window a step without a window of its own acts on: the active top-level, else the
// topmost one shown.
HWND target_window() {
  const HWND active = GetActiveWindow();
  if (active && IsWindowVisible(active)) return active;
  const std::vector<HWND> windows = ChildWindows(0);
  for (auto w = windows.rbegin(); w != windows.rend(); ++w)
    if (IsWindowVisible(*w)) return *w;
  return 0;
}

// The top-level window shown with that title, else 0.
HWND window_titled(const std::string& title) {
  const std::u16string wanted = utf16_of(title);
  for (const HWND w : ChildWindows(0))
    if (IsWindowVisible(w) && GetWindowText(w) == wanted) return w;
  return 0;
}

// A step's failure: what the test wrote wrong, on standard error, and the run ends as a
// failed start-up does.
[[noreturn]] void refuse(const std::string& step, const char* why) {
  const std::string line = "*** Step refused (" + std::string(why) + "): " + step + "\n";
  std::fflush(nullptr);
  platform::write_all(STDERR_FILENO, line.data(), line.size());
  std::_Exit(3);
}

struct NamedKey {
  const char* name;
  BYTE vk;
};

constexpr NamedKey named_keys[] = {
    {"enter", VK_RETURN}, {"backspace", VK_BACK}, {"tab", VK_TAB},       {"escape", VK_ESCAPE},
    {"space", VK_SPACE},  {"left", VK_LEFT},      {"right", VK_RIGHT},   {"up", VK_UP},
    {"down", VK_DOWN},    {"home", VK_HOME},      {"end", VK_END},       {"insert", VK_INSERT},
    {"delete", VK_DELETE}, {"page-up", VK_PRIOR}, {"page-down", VK_NEXT}, {"f12", VK_F12},
};

// "ctrl+shift+left": the modifiers' keys and the key itself; false for a name it does not know.
bool parse_key(std::string text, std::vector<BYTE>& modifiers, BYTE& vk) {
  for (std::size_t plus; (plus = text.find('+')) != std::string::npos && plus + 1 < text.size();) {
    const std::string modifier = text.substr(0, plus);
    if (modifier == "ctrl") modifiers.push_back(VK_CONTROL);
    else if (modifier == "shift") modifiers.push_back(VK_SHIFT);
    else if (modifier == "alt") modifiers.push_back(VK_MENU);
    else return false;
    text.erase(0, plus + 1);
  }
  for (const NamedKey& k : named_keys)
    if (text == k.name) return vk = k.vk, true;
  if (text.size() != 1) return false;
  const char c = text[0];
  if (c >= 'a' && c <= 'z') return vk = static_cast<BYTE>(c - 'a' + 'A'), true;
  const SHORT scan = VkKeyScan(static_cast<char16_t>(c));
  if (scan < 0) return false;
  vk = static_cast<BYTE>(scan & 0xFF);
  return true;
}

// A step's text with its escapes taken: \n a line feed, \r a carriage return, \t a tab, \\ a
// backslash; any other backslash stays as it is.
std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : 0;
    if (text[i] != '\\' || !(next == 'n' || next == 'r' || next == 't' || next == '\\')) {
      out += text[i];
      continue;
    }
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\';
    ++i;
  }
  return out;
}

// Evaluates the code and writes the mold of its value on one line of standard output, or
// "error" and the id of the error it raised: the tables compare that output.
void evaluate(const std::string& code) {
  std::string quoted;
  for (const char c : code) {
    if (c == '^' || c == '{' || c == '}') quoted += '^';
    quoted += c;
  }
  const std::string source = "do func [/local value] [either error? set/any 'value try [do {" + quoted +
                             "}] [rejoin [\"error \" value/id]] [mold/flat :value]]";
  const Cell block = lexer::load_code(reinterpret_cast<const u8*>(source.data()), static_cast<u32>(source.size()));
  Cell result;
  hooks::run(block, result);
  const std::string text = result.is(Type::string) ? unicode::utf8_of(result) + "\n" : "?\n";
  std::fflush(nullptr);
  platform::write_all(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

StepDriver::StepDriver(std::vector<Monitor> monitors, std::vector<std::string> steps)
    : Headless(std::move(monitors)), steps_(std::move(steps)) {
  char folder[4096];
  if (getcwd(folder, sizeof folder)) start_folder_ = folder;
}

bool StepDriver::read_steps(const std::string& path, std::vector<std::string>& steps) {
  std::ifstream file(path);
  if (!file) return false;
  for (std::string line; std::getline(file, line);) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == ';') continue;
    steps.push_back(line.substr(start));
  }
  return true;
}

bool StepDriver::wait(int64_t deadline) {
  // A look at what is pending (do-events/no-wait), or a timer due already: no wait, no step.
  if (deadline >= 0 && deadline <= now()) return Headless::wait(deadline);
  // A tick lets the timers due before its end fire, in order, as the plain display would.
  if (tick_end_ >= 0) {
    const int64_t until = deadline >= 0 && deadline < tick_end_ ? deadline : tick_end_;
    if (until > now()) advance(until - now());
    if (now() >= tick_end_) tick_end_ = -1;
    return true;
  }
  if (next_ < steps_.size()) {
    run(steps_[next_++]);
    return true;
  }
  if (!closed_) {
    closed_ = true;
    for (const HWND window : ChildWindows(0)) PostMessage(window, WM_CLOSE, 0, 0);
    return true;
  }
  return Headless::wait(deadline);
}

void StepDriver::run(const std::string& step) {
  const std::size_t space = step.find(' ');
  const std::string verb = step.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : step.substr(space + 1);
  std::istringstream words(rest);
  if (verb == "type") {
    type(utf32_of(rest));
  } else if (verb == "key") {
    std::vector<BYTE> modifiers;
    BYTE vk = 0;
    if (!parse_key(rest, modifiers, vk)) refuse(step, "unknown key");
    for (const BYTE m : modifiers) key_down(m);
    tap(vk);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key_up(*m);
  } else if (verb == "mouse") {
    // mouse ACTION [NOTCHES] ["TITLE"] X Y, at X Y of the client area of the window titled
    // so, else of the active one; ACTION is move, down, up, click, right (a click of the
    // right button) or wheel, a modifier before it held meanwhile (ctrl+wheel).
    std::string action;
    words >> action;
    std::vector<BYTE> modifiers;
    BYTE unused = 0;
    std::string bare = action;
    if (const std::size_t plus = action.rfind('+'); plus != std::string::npos) {
      bare = action.substr(plus + 1);
      if (!parse_key(action.substr(0, plus + 1) + "a", modifiers, unused)) refuse(step, "unknown modifier");
    }
    int notches = 0;
    if (bare == "wheel") words >> notches;
    words >> std::ws;
    HWND window = 0;
    if (words.peek() == '"') {
      std::string title;
      words.get();
      std::getline(words, title, '"');
      window = window_titled(title);
    } else {
      window = target_window();
    }
    POINT p{0, 0};
    if (!(words >> p.x >> p.y)) refuse(step, "no position");
    if (!window) refuse(step, "no window");
    ClientToScreen(window, &p);
    for (const BYTE m : modifiers) key_down(m);
    move(p.x, p.y);
    if (bare == "down") press();
    else if (bare == "up") release();
    else if (bare == "click") press(), release();
    else if (bare == "right") press(input::right), release(input::right);
    else if (bare == "wheel") wheel(notches * 120);
    else if (bare != "move") refuse(step, "unknown mouse action");
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key_up(*m);
  } else if (verb == "resize") {
    int width = 0, height = 0;
    if (!(words >> width >> height) || width <= 0 || height <= 0) refuse(step, "no size");
    const HWND window = target_window();
    if (!window) refuse(step, "no window");
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    SetWindowPos(window, 0, 0, 0, width + (outer.right - outer.left) - client.right,
                 height + (outer.bottom - outer.top) - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
  } else if (verb == "focus") {
    // focus on: the window gets the keyboard; focus off: no window has it.
    const HWND window = target_window();
    if (rest == "off") SetActiveWindow(0), SetFocus(0);
    else if (rest == "on" && window) SetForegroundWindow(window), SetActiveWindow(window);
    else refuse(step, "on or off");
  } else if (verb == "tick") {
    long long milliseconds = -1;
    if (!(words >> milliseconds) || milliseconds < 0) refuse(step, "no time");
    tick_end_ = now() + milliseconds;
  } else if (verb == "snap") {
    const std::string path = rest.empty() || rest[0] == '/' || start_folder_.empty() ? rest : start_folder_ + "/" + rest;
    if (rest.empty() || !snapshot(target_window(), path)) refuse(step, "picture not written");
  } else if (verb == "eval") {
    evaluate(rest);
  } else if (verb == "clip") {
    // The clipboard's text as another program puts it there: replacing whatever it held.
    ClipboardContent content;
    content.kind = ClipboardContent::Kind::text;
    content.text = utf16_of(unescaped(rest));
    if (!write_clipboard(content)) refuse(step, "clipboard not written");
  } else if (verb == "answer") {
    // The answer the next dialog takes, as ZEL_REQUESTER_ANSWERS would give it.
    const std::string why = gui::queue_answer_text(rest);
    if (!why.empty()) refuse(step, why.c_str() + 2);
  } else if (verb == "ime") {
    // The input method's text composed so far; the step without text ends the composition.
    input::composition(utf16_of(rest));
  } else if (verb == "close") {
    const HWND window = target_window();
    if (!window) refuse(step, "no window");
    input::close_request(window);
  } else {
    refuse(step, "unknown step");
  }
}

}  // namespace zel::view
