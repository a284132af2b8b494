#include "platform/display/controls/dialogs.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/display/compositor.h"
#include "platform/display/controls/combo-box.h"
#include "platform/display/controls/controls.h"
#include "platform/display/controls/edit.h"
#include "platform/display/controls/list-box.h"
#include "platform/display/controls/message-box.h"
#include "platform/display/controls/modal.h"
#include "platform/display/controls/theme.h"
#include "platform/display/display.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "platform/posix/directory.h"

namespace zel::display {
namespace {

using controls::Scale;
using Answer = dialog_answers::Answer;

std::deque<Answer>& answers() {
  static std::deque<Answer> queue;
  return queue;
}

// Paths are the system's bytes; the dialogs' records carry them as UTF-16.
bool is_folder(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string current_folder() {
  std::string path;
  return platform::get_cwd(path) && !path.empty() ? path : "/";
}

// A path with "." and ".." resolved in its text and no "/" at its end (but the root's).
std::string normal(const std::string& path) {
  std::string text = std::filesystem::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text.empty() ? "/" : text;
}

// A name typed in a dialog: a whole path, or one relative to the dialog's folder.
std::string joined(const std::string& folder, std::u16string_view name) {
  const std::string text = utf8_of(name);
  if (!text.empty() && text.front() == '/') return normal(text);
  return normal(folder + "/" + text);
}

// The folder a dialog opens in: the one given (relative ones from the current directory)
// when it is one, else the current directory.
std::string opening_folder(std::u16string_view given) {
  const std::string folder = joined(current_folder(), given);
  return is_folder(folder) ? folder : normal(current_folder());
}

// The patterns of a filter: split at ";", spaces around each left out.
std::vector<std::string> patterns_of(std::u16string_view filter) {
  std::vector<std::string> patterns;
  const std::string text = utf8_of(filter);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    size_t first = text.find_first_not_of(' ', start), last = text.find_last_not_of(' ', end - 1);
    if (first < end && last != std::string::npos && last >= first) patterns.push_back(text.substr(first, last - first + 1));
    start = end + 1;
  }
  return patterns;
}

// "*.*" matches every name, a dot in it or not.
bool matches(const std::vector<std::string>& patterns, const std::string& name) {
  if (patterns.empty()) return true;
  return std::any_of(patterns.begin(), patterns.end(), [&name](const std::string& pattern) {
    return pattern == "*.*" || ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
  });
}

bool by_name(const std::string& a, const std::string& b) {
  const int folded = ::strcasecmp(a.c_str(), b.c_str());
  return folded != 0 ? folded < 0 : a < b;
}

// A folder's entries as a dialog lists them: "..", then its folders (each ending in "/"),
// then, with `files`, its files that match a pattern; each group sorted by name, and names
// that start with "." left out. The root has no "..".
std::vector<std::u16string> listing(const std::string& folder, const std::vector<std::string>& patterns,
                                    bool files) {
  std::vector<std::string> folders, names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.empty() || name.front() == '.') continue;
      bool is_dir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) is_dir = is_folder(folder + "/" + name);
      if (is_dir) folders.push_back(name);
      else if (files && matches(patterns, name)) names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(names.begin(), names.end(), by_name);
  std::vector<std::u16string> entries;
  entries.reserve(folders.size() + names.size() + 1);
  if (folder != "/") entries.push_back(u"..");
  for (const std::string& name : folders) entries.push_back(utf16_of(name + "/"));
  for (const std::string& name : names) entries.push_back(utf16_of(name));
  return entries;
}

// An answer that stands for Escape: a cancel, or a button other than OK.
bool cancels(const Answer& a) {
  return a.kind == Answer::Kind::cancel || (a.kind == Answer::Kind::button && a.button != IDOK);
}

// An answer that stands for OK on what the dialog shows.
bool accepts(const Answer& a) {
  return a.kind == Answer::Kind::accept || (a.kind == Answer::Kind::button && a.button == IDOK);
}

// The open and save dialog's state: the folder shown and what OK does with names typed or
// selected in it.
struct FileDialog {
  std::string folder;
  bool multi = false;
  enum class Outcome { chosen, entered, refused };
  // One name naming a folder enters it; otherwise the names are the files chosen, written
  // into the name buffer: one whole path, or the folder and then several names in it.
  Outcome choose(const std::vector<std::u16string>& names, std::vector<std::u16string>& buffer) {
    if (names.empty()) return Outcome::refused;
    if (names.size() == 1) {
      const std::string path = joined(folder, names.front());
      if (is_folder(path)) {
        folder = path;
        return Outcome::entered;
      }
      buffer = {utf16_of(path)};
      return Outcome::chosen;
    }
    const bool plain = std::none_of(names.begin(), names.end(), [](const std::u16string& n) {
      return n.empty() || n.find(u'/') != std::u16string::npos;
    });
    if (!multi || !plain) return Outcome::refused;
    buffer = {utf16_of(folder)};
    buffer.insert(buffer.end(), names.begin(), names.end());
    return Outcome::chosen;
  }
};

// Without a screen: each answer in turn is typed and OK pressed, until one chooses files;
// a folder named is entered first. An answer that chooses nothing (OK with no name) is
// passed over.
BOOL scripted_file_dialog(OPENFILENAME& record, FileDialog& dialog) {
  std::u16string initial = record.lpstrFile.empty() ? u"" : record.lpstrFile.front();
  while (const std::optional<Answer> answer = dialog_answers::take()) {
    if (cancels(*answer) || answer->kind == Answer::Kind::font) return 0;
    std::vector<std::u16string> names = answer->names;
    if (accepts(*answer)) names = initial.empty() ? std::vector<std::u16string>{} : std::vector{initial};
    std::vector<std::u16string> buffer;
    switch (dialog.choose(names, buffer)) {
      case FileDialog::Outcome::chosen: record.lpstrFile = std::move(buffer); return 1;
      case FileDialog::Outcome::entered: initial.clear(); break;
      case FileDialog::Outcome::refused: break;
    }
  }
  return 0;
}

// Without a screen: OK on the folder it opens with, or a folder name typed (relative to that
// folder, or whole) and OK; a name that is no folder is passed over.
std::optional<std::u16string> scripted_folder_dialog(const std::string& start) {
  while (const std::optional<Answer> answer = dialog_answers::take()) {
    if (cancels(*answer) || answer->kind == Answer::Kind::font) return std::nullopt;
    std::string chosen;
    if (accepts(*answer)) chosen = start;
    else if (answer->names.size() == 1) chosen = joined(start, answer->names.front());
    if (is_folder(chosen)) return utf16_of(chosen);
  }
  return std::nullopt;
}

// The font dialog's choice: a family of its list, a whole size in points and a style.
struct FontChoice {
  std::u16string family;
  int points = 0;
  bool bold = false, italic = false;
};

// Sizes one can type: whole points.
constexpr int smallest_size = 1, largest_size = 999;

// The family of the list that a name names, whatever its case; empty when none does.
std::u16string listed_family(const std::vector<FontFamily>& families, std::u16string_view name) {
  const std::string wanted = utf8_of(name);
  for (const FontFamily& family : families)
    if (::strcasecmp(utf8_of(family.name).c_str(), wanted.c_str()) == 0) return family.name;
  return {};
}

std::vector<FontFamily> dialog_families(bool fixed_only) {
  std::vector<FontFamily> families = font_families();
  if (fixed_only)
    std::erase_if(families, [](const FontFamily& family) { return !family.monospace; });
  return families;
}

// The choice the dialog opens on: the record's font (its family resolved as drawing resolves
// it), else nothing chosen.
FontChoice opening_font(const CHOOSEFONT& record, UINT dpi) {
  FontChoice start;
  if (!(record.Flags & CF_INITTOLOGFONTSTRUCT) || !record.lpLogFont) return start;
  const LOGFONT& font = *record.lpLogFont;
  start.family = resolved_family(font.lfFaceName);
  start.points = static_cast<int>(std::lround(std::abs(font.lfHeight) * 72.0 / dpi));
  start.bold = font.lfWeight >= FW_BOLD;
  start.italic = font.lfItalic != 0;
  return start;
}

// Writes a choice into the record; false when its family is not in the list or its size is
// out of bounds.
BOOL accept_font(CHOOSEFONT& record, const std::vector<FontFamily>& families, const FontChoice& choice, UINT dpi) {
  const std::u16string family = listed_family(families, choice.family);
  if (family.empty() || choice.points < smallest_size || choice.points > largest_size || !record.lpLogFont) return 0;
  LOGFONT& font = *record.lpLogFont;
  font.lfFaceName = family;
  font.lfHeight = -static_cast<LONG>(std::lround(choice.points * static_cast<double>(dpi) / 72));
  font.lfWidth = 0;
  font.lfWeight = choice.bold ? FW_BOLD : FW_NORMAL;
  font.lfItalic = choice.italic ? 1 : 0;
  record.iPointSize = choice.points * 10;
  return 1;
}

BOOL scripted_font_dialog(CHOOSEFONT& record, const std::vector<FontFamily>& families, const FontChoice& start,
                          UINT dpi) {
  const std::optional<Answer> answer = dialog_answers::take();
  if (!answer || cancels(*answer)) return 0;
  if (accepts(*answer)) return accept_font(record, families, start, dpi);
  if (answer->kind != Answer::Kind::font) return 0;
  return accept_font(record, families, {answer->family, answer->points, answer->bold, answer->italic}, dpi);
}

constexpr char16_t dialog_class[] = u"CommonDialog";
// The ids of the dialogs' controls beside IDOK and IDCANCEL.
constexpr int id_path = 100, id_list = 101, id_name = 102, id_types = 103, id_styles = 104, id_size = 105,
              id_sizes = 106;

// A dialog on a screen: its window's state, which the class's procedure hands the controls'
// notifications, Return and its painting.
struct ShownDialog {
  virtual ~ShownDialog() = default;
  // Return pressed with the focus on a control of the dialog (Escape has cancelled already).
  virtual void on_return(HWND focus) = 0;
  virtual void command(int id, WORD code) = 0;
  virtual void paint(HDC) {}

  // Adds a control at a logical place; a framed one gets a line drawn around it.
  HWND add(std::u16string_view cls, std::u16string_view text, DWORD style, RECT at, int id, bool framed = false) {
    const HWND control = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, scale.px(at.left),
                                        scale.px(at.top), scale.px(at.width()), scale.px(at.height()), window,
                                        static_cast<UINT_PTR>(id), nullptr);
    if (framed) frames.push_back(control);
    return control;
  }
  HWND label(std::u16string_view text, RECT at) { return add(u"STATIC", text, SS_LEFT, at, 0); }
  HWND control(int id) const {
    for (HWND child : ChildWindows(window))
      if (static_cast<int>(GetWindowLongPtr(child, GWLP_ID)) == id) return child;
    return 0;
  }

  HWND window = 0;
  Scale scale{USER_DEFAULT_SCREEN_DPI};
  int closed = 0;  // IDOK or IDCANCEL once the dialog is done
  std::vector<HWND> frames;
};

std::shared_ptr<ShownDialog> shown_dialog(HWND w) { return std::static_pointer_cast<ShownDialog>(controls::state_ptr(w)); }

void draw_frames(HWND w, HDC dc, const ShownDialog& d) {
  cairo_set_line_width(dc, 1);
  set_source_colour(dc, controls::theme_colour(controls::Part::frame));
  for (HWND control : d.frames) {
    RECT r;
    GetWindowRect(control, &r);
    POINT corner{r.left, r.top};
    ScreenToClient(w, &corner);
    cairo_rectangle(dc, corner.x - 0.5, corner.y - 0.5, r.width() + 1, r.height() + 1);
  }
  cairo_stroke(dc);
}

LRESULT dialog_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  const std::shared_ptr<ShownDialog> d = shown_dialog(w);
  if (!d) return DefWindowProc(w, message, wp, lp);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(w, &ps);
      if (!dc) return 0;
      RECT client;
      GetClientRect(w, &client);
      set_source_colour(dc, controls::theme_colour(controls::Part::face));
      cairo_rectangle(dc, 0, 0, client.width(), client.height());
      cairo_fill(dc);
      draw_frames(w, dc, *d);
      d->paint(dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL && HIWORD(wp) == BN_CLICKED) d->closed = IDCANCEL;
      else d->command(LOWORD(wp), HIWORD(wp));
      return 0;
    case WM_CLOSE: d->closed = IDCANCEL; return 0;
    default: return DefWindowProc(w, message, wp, lp);
  }
}

// The focus moved to a control by the keyboard; a field's whole text is selected, so that
// what is typed replaces it.
void tab_to(HWND control) {
  SetFocus(control);
  if (GetClassName(control) == u"EDIT") SendMessage(control, EM_SETSEL, 0, -1);
}

bool dropped(HWND w) { return w && SendMessage(w, CB_GETDROPPEDSTATE, 0, 0) != 0; }

// Runs a dialog made by `build` in a window of the client size given (logical) over its
// owner, which is disabled while it is open; Tab and Shift+Tab move the focus between its
// controls, Escape cancels and Return goes to the dialog, except while a combo box's list
// is dropped, which takes these keys itself. IDOK or IDCANCEL.
int run_dialog(const std::shared_ptr<ShownDialog>& d, std::u16string_view caption, HWND owner, SIZE size,
               HWND (*build)(ShownDialog&)) {
  controls::register_classes();
  controls::register_combo_box_class();
  controls::register_modal_class(dialog_class, dialog_proc);
  d->scale = Scale(controls::modal_dpi(owner));
  d->window = controls::create_modal(dialog_class, caption, owner, d->scale.px(size.cx), d->scale.px(size.cy));
  if (!d->window) return IDCANCEL;
  controls::set_state(d->window, d);
  const HWND focus = build(*d);
  controls::run_modal(
      d->window, owner ? std::vector<HWND>{owner} : std::vector<HWND>{}, focus,
      [&d](const MSG& msg) {
        if ((msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE && msg.wParam != VK_TAB) || dropped(msg.hwnd) ||
            dropped(GetParent(msg.hwnd)))
          return false;
        if (msg.wParam == VK_TAB) {
          const bool back = GetKeyState(VK_SHIFT) & 0x8000;
          if (const HWND next = controls::next_tab_stop(d->window, GetFocus(), back)) tab_to(next);
          return true;
        }
        if (msg.wParam == VK_ESCAPE) d->closed = IDCANCEL;
        else d->on_return(GetFocus());
        return true;
      },
      [&d] { return d->closed != 0; });
  if (IsWindow(d->window)) DestroyWindow(d->window);
  if (owner && IsWindow(owner)) SetForegroundWindow(owner);
  return d->closed == IDOK ? IDOK : IDCANCEL;
}

std::u16string list_text(HWND list, int index) {
  const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// The items selected in a list, in their order.
std::vector<std::u16string> selected_items(HWND list) {
  std::vector<std::u16string> items;
  const LRESULT count = SendMessage(list, LB_GETSELCOUNT, 0, 0);
  if (count == LB_ERR) {
    const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
    if (at >= 0) items.push_back(list_text(list, static_cast<int>(at)));
    return items;
  }
  std::vector<int> indices(static_cast<size_t>(std::max<LRESULT>(count, 0)));
  const LRESULT n = SendMessage(list, LB_GETSELITEMS, indices.size(), reinterpret_cast<LPARAM>(indices.data()));
  for (LRESULT i = 0; i < n; ++i) items.push_back(list_text(list, indices[static_cast<size_t>(i)]));
  return items;
}

bool names_folder(std::u16string_view item) { return item == u".." || (!item.empty() && item.back() == u'/'); }

// A folder of a list ("sub/" or "..") as a path from the folder listed.
std::string folder_item(const std::string& folder, std::u16string_view item) {
  return joined(folder, item == u".." ? item : item.substr(0, item.size() - 1));
}

// The names typed in a file name field: each one in double quotes, or the whole text as one.
std::vector<std::u16string> typed_names(const std::u16string& text) {
  std::vector<std::u16string> names;
  if (text.find(u'"') == std::u16string::npos) {
    const size_t first = text.find_first_not_of(u' '), last = text.find_last_not_of(u' ');
    if (first != std::u16string::npos) names.push_back(text.substr(first, last - first + 1));
    return names;
  }
  for (size_t open = text.find(u'"'); open != std::u16string::npos;) {
    const size_t close = text.find(u'"', open + 1);
    if (close == std::u16string::npos) break;
    if (close > open + 1) names.push_back(text.substr(open + 1, close - open - 1));
    open = text.find(u'"', close + 1);
  }
  return names;
}

struct ShownFileDialog : ShownDialog {
  ShownFileDialog(OPENFILENAME& r, FileDialog& m) : record(r), model(m) {}

  void list() {
    const HWND entries = control(id_list);
    SetWindowText(control(id_path), utf16_of(model.folder));
    std::vector<std::string> patterns;
    if (!record.filters.empty()) {
      const size_t at = std::clamp<size_t>(record.nFilterIndex, 1, record.filters.size()) - 1;
      patterns = patterns_of(record.filters[at].second);
    }
    SendMessage(entries, LB_RESETCONTENT, 0, 0);
    for (const std::u16string& entry : listing(model.folder, patterns, true))
      SendMessage(entries, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }

  void enter(const std::string& folder) {
    if (!is_folder(folder)) return;
    model.folder = folder;
    list();
  }

  // OK on what the name field holds; with nothing typed, a folder selected is entered.
  void accept() {
    const std::vector<std::u16string> names = typed_names(GetWindowText(control(id_name)));
    if (names.empty()) {
      const std::vector<std::u16string> items = selected_items(control(id_list));
      if (items.size() == 1 && names_folder(items.front())) enter(folder_item(model.folder, items.front()));
      return;
    }
    choose(names, true);
  }

  void choose(const std::vector<std::u16string>& names, bool typed) {
    std::vector<std::u16string> buffer;
    switch (model.choose(names, buffer)) {
      case FileDialog::Outcome::chosen:
        record.lpstrFile = std::move(buffer);
        closed = IDOK;
        break;
      case FileDialog::Outcome::entered:
        if (typed) SetWindowText(control(id_name), u"");
        list();
        break;
      case FileDialog::Outcome::refused: break;
    }
  }

  // The files selected in the list go into the name field (several quoted); folders do not.
  void show_selection() {
    std::vector<std::u16string> files;
    for (const std::u16string& item : selected_items(control(id_list)))
      if (!names_folder(item)) files.push_back(item);
    if (files.empty()) return;
    std::u16string text = files.size() == 1 ? files.front() : u"";
    if (files.size() > 1)
      for (const std::u16string& file : files) text += (text.empty() ? u"\"" : u" \"") + file + u"\"";
    SetWindowText(control(id_name), text);
  }

  // Double click or Return on the list: a folder is entered, files are chosen.
  void open_selection() {
    const std::vector<std::u16string> items = selected_items(control(id_list));
    if (items.size() == 1 && names_folder(items.front())) return enter(folder_item(model.folder, items.front()));
    std::vector<std::u16string> files;
    for (const std::u16string& item : items)
      if (!names_folder(item)) files.push_back(item);
    if (!files.empty()) choose(files, false);
  }

  void on_return(HWND focus) override {
    if (focus == control(id_path)) return enter(joined(model.folder, GetWindowText(focus)));
    if (focus == control(id_list)) return open_selection();
    accept();
  }

  void command(int id, WORD code) override {
    if (id == IDOK && code == BN_CLICKED) accept();
    else if (id == id_list && code == LBN_SELCHANGE) show_selection();
    else if (id == id_list && code == LBN_DBLCLK) open_selection();
    else if (id == id_types && code == CBN_SELCHANGE) {
      record.nFilterIndex = static_cast<DWORD>(SendMessage(control(id_types), CB_GETCURSEL, 0, 0) + 1);
      list();
    }
  }

  OPENFILENAME& record;
  FileDialog& model;
  bool save = false;
};

HWND build_file_dialog(ShownDialog& base) {
  auto& d = static_cast<ShownFileDialog&>(base);
  d.label(u"Look in:", {12, 14, 92, 34});
  d.add(u"EDIT", u"", ES_AUTOHSCROLL | WS_TABSTOP, {96, 12, 468, 34}, id_path, true);
  const DWORD multi = d.model.multi ? LBS_EXTENDEDSEL : 0;
  d.add(u"LISTBOX", u"", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | multi, {12, 44, 468, 264},
        id_list, true);
  d.label(u"File name:", {12, 278, 92, 298});
  const HWND name = d.add(u"EDIT", d.record.lpstrFile.empty() ? u"" : d.record.lpstrFile.front(),
                          ES_AUTOHSCROLL | WS_TABSTOP, {96, 276, 374, 298}, id_name, true);
  d.label(u"Files of type:", {12, 310, 92, 330});
  const HWND types = d.add(u"COMBOBOX", u"", CBS_DROPDOWNLIST | WS_TABSTOP, {96, 308, 374, 330}, id_types);
  for (const auto& [label, pattern] : d.record.filters)
    SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
  if (!d.record.filters.empty())
    SendMessage(types, CB_SETCURSEL, std::clamp<size_t>(d.record.nFilterIndex, 1, d.record.filters.size()) - 1, 0);
  d.add(u"BUTTON", d.save ? u"Save" : u"Open", BS_DEFPUSHBUTTON | WS_TABSTOP, {386, 275, 468, 299}, IDOK);
  d.add(u"BUTTON", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, {386, 307, 468, 331}, IDCANCEL);
  d.list();
  return name;
}

struct ShownFolderDialog : ShownDialog {
  explicit ShownFolderDialog(std::string start) : folder(std::move(start)) {}

  void list() {
    SetWindowText(control(id_path), utf16_of(folder));
    const HWND entries = control(id_list);
    SendMessage(entries, LB_RESETCONTENT, 0, 0);
    for (const std::u16string& entry : listing(folder, {}, false))
      SendMessage(entries, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }

  void enter(const std::string& path) {
    if (!is_folder(path)) return;
    folder = path;
    list();
  }

  std::optional<std::string> selected() const {
    const std::vector<std::u16string> items = selected_items(control(id_list));
    if (items.size() != 1) return std::nullopt;
    return folder_item(folder, items.front());
  }

  // Return is OK, wherever the focus is: the folder the path field names is chosen (a
  // double click enters a folder of the list).
  void on_return(HWND) override { accept(); }

  // OK on the folder the path field names (relative to the folder listed, or whole).
  void accept() {
    const std::string path = joined(folder, GetWindowText(control(id_path)));
    if (!is_folder(path)) return;
    chosen = path;
    closed = IDOK;
  }

  void command(int id, WORD code) override {
    if (id == IDOK && code == BN_CLICKED) accept();
    else if (id == id_list && code == LBN_DBLCLK) {
      if (const auto path = selected()) enter(*path);
    } else if (id == id_list && code == LBN_SELCHANGE) {
      if (const auto path = selected()) SetWindowText(control(id_path), utf16_of(normal(*path)));
    }
  }

  std::string folder, chosen;
  std::u16string title;
};

HWND build_folder_dialog(ShownDialog& base) {
  auto& d = static_cast<ShownFolderDialog&>(base);
  d.label(d.title, {12, 10, 348, 44});
  d.add(u"EDIT", u"", ES_AUTOHSCROLL | WS_TABSTOP, {12, 50, 348, 72}, id_path, true);
  const HWND list =
      d.add(u"LISTBOX", u"", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, {12, 82, 348, 282}, id_list, true);
  d.add(u"BUTTON", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, {190, 294, 265, 318}, IDOK);
  d.add(u"BUTTON", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, {273, 294, 348, 318}, IDCANCEL);
  d.list();
  return list;
}

// The sizes the font dialog lists; any other whole size may be typed.
constexpr int listed_sizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr const char16_t* style_names[] = {u"Regular", u"Bold", u"Italic", u"Bold Italic"};
constexpr RECT sample_box{12, 214, 428, 282};

struct ShownFontDialog : ShownDialog {
  ShownFontDialog(CHOOSEFONT& r, std::vector<FontFamily> f, FontChoice s)
      : record(r), families(std::move(f)), start(std::move(s)) {}

  // What the controls hold: the family selected, the style and the size typed (0 when it is
  // no whole number).
  FontChoice choice() const {
    FontChoice c;
    const std::vector<std::u16string> family = selected_items(control(id_list));
    if (!family.empty()) c.family = family.front();
    const LRESULT style = SendMessage(control(id_styles), LB_GETCURSEL, 0, 0);
    c.bold = style == 1 || style == 3;
    c.italic = style == 2 || style == 3;
    const std::string size = utf8_of(GetWindowText(control(id_size)));
    if (!size.empty() && size.size() <= 3 && std::all_of(size.begin(), size.end(), [](char digit) { return digit >= '0' && digit <= '9'; }))
      c.points = std::stoi(size);
    return c;
  }

  // OK: a choice the record cannot take is refused with the reason, and the focus goes
  // where it can be mended.
  void accept() {
    const FontChoice c = choice();
    if (accept_font(record, families, c, dpi)) {
      closed = IDOK;
      return;
    }
    const bool no_family = listed_family(families, c.family).empty();
    MessageBox(window,
               no_family ? std::u16string(u"Choose a font from the list.")
                         : u"The size must be a whole number of points from " + utf16_of(std::to_string(smallest_size)) +
                               u" to " + utf16_of(std::to_string(largest_size)) + u".",
               u"Font", MB_OK);
    if (IsWindow(window)) tab_to(control(no_family ? id_list : id_size));
  }

  void on_return(HWND) override { accept(); }

  void command(int id, WORD code) override {
    if (id == IDOK && code == BN_CLICKED) return accept();
    if (id == id_sizes && code == LBN_SELCHANGE) {
      const std::vector<std::u16string> size = selected_items(control(id_sizes));
      if (!size.empty()) SetWindowText(control(id_size), size.front());
    }
    if (code == LBN_SELCHANGE || code == EN_CHANGE) {
      RECT sample{scale.px(sample_box.left), scale.px(sample_box.top), scale.px(sample_box.right),
                  scale.px(sample_box.bottom)};
      InvalidateRect(window, &sample, 0);
    }
  }

  // The sample: a few letters in the font chosen so far, cut to its box.
  void paint(HDC dc) override {
    const FontChoice c = choice();
    const RECT box{scale.px(sample_box.left), scale.px(sample_box.top), scale.px(sample_box.right),
                   scale.px(sample_box.bottom)};
    set_source_colour(dc, controls::theme_colour(controls::Part::window));
    cairo_rectangle(dc, box.left, box.top, box.width(), box.height());
    cairo_fill(dc);
    cairo_set_line_width(dc, 1);
    set_source_colour(dc, controls::theme_colour(controls::Part::frame));
    cairo_rectangle(dc, box.left - 0.5, box.top - 0.5, box.width() + 1, box.height() + 1);
    cairo_stroke(dc);
    if (c.family.empty() || c.points < smallest_size) return;
    LOGFONT sample;
    sample.lfFaceName = c.family;
    sample.lfHeight = -static_cast<LONG>(std::lround(c.points * scale.factor * 96 / 72));
    sample.lfWeight = c.bold ? FW_BOLD : FW_NORMAL;
    sample.lfItalic = c.italic ? 1 : 0;
    const HFONT font = CreateFontIndirect(sample);
    RECT text = box;
    set_source_colour(dc, controls::theme_colour(controls::Part::text));
    DrawText(dc, u"AaBbYyZz", &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX, font);
    DeleteFont(font);
  }

  CHOOSEFONT& record;
  std::vector<FontFamily> families;
  FontChoice start;
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
};

HWND build_font_dialog(ShownDialog& base) {
  auto& d = static_cast<ShownFontDialog&>(base);
  d.label(u"Font:", {12, 12, 208, 30});
  d.label(u"Font style:", {220, 12, 328, 30});
  d.label(u"Size:", {340, 12, 428, 30});
  const DWORD list_style = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP;
  const HWND families = d.add(u"LISTBOX", u"", list_style, {12, 32, 208, 190}, id_list, true);
  const HWND styles = d.add(u"LISTBOX", u"", list_style, {220, 32, 328, 190}, id_styles, true);
  d.add(u"EDIT", d.start.points > 0 ? utf16_of(std::to_string(d.start.points)) : u"", ES_AUTOHSCROLL | WS_TABSTOP,
        {340, 32, 428, 54}, id_size, true);
  const HWND sizes = d.add(u"LISTBOX", u"", list_style, {340, 62, 428, 190}, id_sizes, true);
  d.label(u"Sample", {12, 196, 208, 212});
  d.add(u"BUTTON", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, {272, 294, 347, 318}, IDOK);
  d.add(u"BUTTON", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, {353, 294, 428, 318}, IDCANCEL);
  const std::u16string start_family = listed_family(d.families, d.start.family);
  for (size_t i = 0; i < d.families.size(); ++i) {
    SendMessage(families, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.families[i].name.c_str()));
    if (d.families[i].name == start_family) SendMessage(families, LB_SETCURSEL, i, 0);
  }
  for (const char16_t* name : style_names) SendMessage(styles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  SendMessage(styles, LB_SETCURSEL, (d.start.bold ? 1u : 0u) + (d.start.italic ? 2u : 0u), 0);
  for (int size : listed_sizes) {
    const std::u16string text = utf16_of(std::to_string(size));
    const LRESULT at = SendMessage(sizes, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (size == d.start.points) SendMessage(sizes, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  return families;
}

BOOL file_dialog(OPENFILENAME* record, bool save) {
  if (!record) return 0;
  FileDialog model{opening_folder(record->lpstrInitialDir), (record->Flags & OFN_ALLOWMULTISELECT) != 0};
  if (current_display().scripted_dialogs()) return scripted_file_dialog(*record, model);
  auto dialog = std::make_shared<ShownFileDialog>(*record, model);
  dialog->save = save;
  const std::u16string title = !record->lpstrTitle.empty() ? record->lpstrTitle : save ? u"Save As" : u"Open";
  return run_dialog(dialog, title, record->hwndOwner, {480, 342}, build_file_dialog) == IDOK;
}

}  // namespace

namespace dialog_answers {
void push(Answer answer) { answers().push_back(std::move(answer)); }
void push(int button) {
  Answer answer;
  answer.kind = Answer::Kind::button;
  answer.button = button;
  push(std::move(answer));
}
std::optional<Answer> take() {
  if (answers().empty()) return std::nullopt;
  Answer answer = std::move(answers().front());
  answers().pop_front();
  return answer;
}
void clear() { answers().clear(); }
}  // namespace dialog_answers

BOOL GetOpenFileName(OPENFILENAME* record) { return file_dialog(record, false); }
BOOL GetSaveFileName(OPENFILENAME* record) { return file_dialog(record, true); }

std::optional<std::u16string> SHBrowseForFolder(const BROWSEINFO& info) {
  const std::string start = opening_folder(info.selection);
  if (current_display().scripted_dialogs()) return scripted_folder_dialog(start);
  auto dialog = std::make_shared<ShownFolderDialog>(start);
  dialog->title = info.lpszTitle;
  if (run_dialog(dialog, u"Choose Folder", info.hwndOwner, {360, 330}, build_folder_dialog) != IDOK)
    return std::nullopt;
  return utf16_of(dialog->chosen);
}

BOOL ChooseFont(CHOOSEFONT* record) {
  if (!record) return 0;
  const UINT dpi = controls::modal_dpi(record->hwndOwner);
  std::vector<FontFamily> families = dialog_families(record->Flags & CF_FIXEDPITCHONLY);
  const FontChoice start = opening_font(*record, dpi);
  if (current_display().scripted_dialogs()) return scripted_font_dialog(*record, families, start, dpi);
  auto dialog = std::make_shared<ShownFontDialog>(*record, std::move(families), start);
  dialog->dpi = dpi;
  return run_dialog(dialog, u"Font", record->hwndOwner, {440, 330}, build_font_dialog) == IDOK;
}

}  // namespace zel::display
