// The EDIT control: a single-line or multi-line text field of the layer's own, drawn with
// cairo and Pango. It keeps its text itself (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH; a
// multi-line text's lines end with CR LF), a caret and a selection moved by the mouse (a
// double click selects a word, a drag from it whole words) and the keys (Shift extends,
// Ctrl moves by words), cuts, copies and pastes through the clipboard, and answers
// EM_GETSEL, EM_SETSEL, EM_LIMITTEXT, EM_GETLIMITTEXT, EM_SETPASSWORDCHAR, EM_SETCUEBANNER,
// EM_SETTABSTOPS (dialog units: a quarter of the font's average character width),
// WM_SETFONT and WM_GETFONT. Its styles:
// ES_MULTILINE, ES_PASSWORD, ES_AUTOHSCROLL (without it a multi-line text wraps, a
// single-line one takes no more than its width), ES_AUTOVSCROLL (without it a multi-line
// text takes no more lines than it shows), ES_NOHIDESEL, ES_CENTER, ES_RIGHT, and its own
// scroll bars (WS_VSCROLL, WS_HSCROLL). Its parent hears EN_SETFOCUS, EN_KILLFOCUS,
// EN_CHANGE and EN_MAXTEXT (typed or pasted text cut or refused at the limit or at the
// room the styles give), and is asked for the colours of its background with WM_CTLCOLOREDIT
// (WM_CTLCOLORSTATIC while it is disabled).
#pragma once
#include <cstddef>
#include <string_view>

#include "platform/display/types.h"

namespace zel::display::controls {

// Registers the class "EDIT" unless it is registered already.
void register_edit_class();

// The units a control stores for `text` typed or pasted in: a multi-line one keeps each line
// end (CR LF, a lone CR or a lone LF) as CR LF, a single-line one the text before the first.
size_t stored_length(std::u16string_view text, bool multiline);

}  // namespace zel::display::controls
