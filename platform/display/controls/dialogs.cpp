#include "platform/display/controls/dialogs.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <string_view>

#include "platform/display/controls/message-box.h"
#include "platform/display/display.h"
#include "platform/display/system.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"

namespace zel::display {
namespace {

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
  std::string path(256, '\0');
  while (!::getcwd(path.data(), path.size())) {
    if (errno != ERANGE) return "/";
    path.resize(path.size() * 2);
  }
  path.resize(std::char_traits<char>::length(path.c_str()));
  return path;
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

// The folder a dialog opens in: the one given (relative ones from the current directory),
// else the current directory.
std::string opening_folder(std::u16string_view given) {
  return given.empty() ? normal(current_folder()) : joined(current_folder(), given);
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

BOOL file_dialog(OPENFILENAME* record, bool save) {
  if (!record) return 0;
  (void)save;
  FileDialog dialog{opening_folder(record->lpstrInitialDir), (record->Flags & OFN_ALLOWMULTISELECT) != 0};
  if (current_display().scripted_dialogs()) return scripted_file_dialog(*record, dialog);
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

UINT dialog_dpi(HWND owner) { return owner ? GetDpiForWindow(owner) : GetDpiForSystem(); }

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
  return std::nullopt;
}

BOOL ChooseFont(CHOOSEFONT* record) {
  if (!record) return 0;
  const UINT dpi = dialog_dpi(record->hwndOwner);
  const std::vector<FontFamily> families = dialog_families(record->Flags & CF_FIXEDPITCHONLY);
  const FontChoice start = opening_font(*record, dpi);
  if (current_display().scripted_dialogs()) return scripted_font_dialog(*record, families, start, dpi);
  return 0;
}

}  // namespace zel::display
