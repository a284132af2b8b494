// The common dialogs, drawn by the layer from its controls: open and save
// (GetOpenFileName, GetSaveFileName), folder (SHBrowseForFolder) and font (ChooseFont).
// Each is modal: its owner is disabled while it is open and a loop of its own runs until it
// closes. On a display without a screen none is shown: each takes its answers from a queue
// at once, an empty queue cancelling, so that nothing ever waits for a user who is not there.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/text.h"
#include "platform/display/types.h"

namespace zel::display {

// What the dialogs and the message box answer on a display without a screen, first queued
// first.
namespace dialog_answers {
struct Answer {
  enum class Kind {
    cancel,  // as Escape
    accept,  // as OK on what the dialog opens with
    button,  // a message box's button
    names,   // typed as the file or folder name, then OK
    font,    // a family, size and style chosen, then OK
  };
  Kind kind = Kind::cancel;
  int button = 0;
  // One name, relative to the dialog's folder or a whole path; or several in that folder.
  std::vector<std::u16string> names;
  std::u16string family;
  int points = 0;
  bool bold = false, italic = false;
};
void push(Answer);
// Queues a message box's button.
void push(int button);
// The next answer, taken from the queue; none when it is empty.
std::optional<Answer> take();
void clear();
}  // namespace dialog_answers

inline constexpr DWORD OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8, OFN_ALLOWMULTISELECT = 0x200,
                       OFN_EXPLORER = 0x80000;
struct OPENFILENAME {
  HWND hwndOwner = 0;
  // Label and pattern pairs; a pattern holds one or more shell patterns split at ";",
  // matched without regard to case ("*.*" matches every name). None: every file is listed.
  std::vector<std::pair<std::u16string, std::u16string>> filters;
  DWORD nFilterIndex = 1;  // 1-based, in and out
  // The name buffer's parts. In: the initial file name, or nothing. Out: the whole path of
  // the file chosen; with OFN_ALLOWMULTISELECT and several files chosen, their folder and
  // then their names. No length limit.
  std::vector<std::u16string> lpstrFile;
  std::u16string lpstrInitialDir;  // empty: the current directory
  std::u16string lpstrTitle;       // empty: "Open" or "Save As"
  DWORD Flags = 0;
};
// False when cancelled.
BOOL GetOpenFileName(OPENFILENAME*);
BOOL GetSaveFileName(OPENFILENAME*);

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x1, BIF_EDITBOX = 0x10, BIF_NEWDIALOGSTYLE = 0x40;
struct BROWSEINFO {
  HWND hwndOwner = 0;
  std::u16string lpszTitle;  // shown above the folders
  UINT ulFlags = 0;
  std::u16string selection;  // the folder it opens on; empty: the current directory
};
// The folder chosen as a whole path; nothing when cancelled.
std::optional<std::u16string> SHBrowseForFolder(const BROWSEINFO&);

inline constexpr DWORD CF_SCREENFONTS = 0x1, CF_INITTOLOGFONTSTRUCT = 0x40, CF_FIXEDPITCHONLY = 0x4000;
struct CHOOSEFONT {
  HWND hwndOwner = 0;
  // The font chosen; with CF_INITTOLOGFONTSTRUCT also the one it opens on.
  LOGFONT* lpLogFont = nullptr;
  int iPointSize = 0;  // out: the size chosen in tenths of a point (always whole points)
  DWORD Flags = 0;
};
// False when cancelled.
BOOL ChooseFont(CHOOSEFONT*);

}  // namespace zel::display
