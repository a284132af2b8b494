// The layer's EDIT control on the headless display: typing, the limit, multi-line text with
// CR LF line ends, the caret and the selection moved by keys and the mouse, the clipboard,
// passwords, tab stops and the notifications its parent hears.
#include <cairo.h>

#include <string>
#include <vector>

#include "platform/display/controls/controls.h"
#include "platform/display/controls/edit.h"
#include "platform/display/text.h"
#include "platform/display/utf16.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

class EditTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    controls::register_edit_class();
    parent = top_level(100, 100, 400, 300);
    SetActiveWindow(parent);
  }
  HWND edit(DWORD style, const char16_t* text = u"", int width = 200, int height = 60) {
    HWND w = CreateWindowEx(0, u"EDIT", text, WS_CHILD | WS_VISIBLE | style, 10, 10, width, height, parent, 7, nullptr);
    SetFocus(w);
    pump();
    seen.clear();
    return w;
  }
  // The notification codes the parent heard from the control since the last call.
  std::vector<WORD> notifications() {
    std::vector<WORD> codes;
    for (const Seen& s : take({WM_COMMAND})) {
      EXPECT_EQ(LOWORD(s.wParam), 7);
      codes.push_back(HIWORD(s.wParam));
    }
    return codes;
  }
  static std::u16string text_of(HWND w) {
    char16_t buffer[64];
    const LRESULT n = SendMessage(w, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buffer));
    return std::u16string(buffer, static_cast<size_t>(n));
  }
  static void put_on_clipboard(std::u16string_view text) {
    OpenClipboard(0);
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, bytes_of(text) + std::string(2, '\0'));
    CloseClipboard();
  }
  static std::pair<DWORD, DWORD> selection(HWND w) {
    DWORD start = 0, end = 0;
    SendMessage(w, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }
  void chord(std::initializer_list<BYTE> held, BYTE key) {
    for (BYTE k : held) screen->key_down(k);
    screen->tap(key);
    for (BYTE k : held) screen->key_up(k);
    pump();
  }
  // The leftmost column of the control's picture holding a dark pixel, -1 for none.
  static int first_ink(HWND w) {
    cairo_surface_t* s = compose_picture(w);
    cairo_surface_flush(s);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int found = -1;
    for (int x = 0; x < width && found < 0; ++x)
      for (int y = 0; y < height; ++y)
        if ((reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFF) < 0x80) {
          found = x;
          break;
        }
    cairo_surface_destroy(s);
    return found;
  }
  static std::string pixels_of(HWND w) {
    cairo_surface_t* s = compose_picture(w);
    cairo_surface_flush(s);
    std::string bytes(reinterpret_cast<const char*>(cairo_image_surface_get_data(s)),
                      static_cast<size_t>(cairo_image_surface_get_stride(s) * cairo_image_surface_get_height(s)));
    cairo_surface_destroy(s);
    return bytes;
  }
  HWND parent = 0;
};

TEST_F(EditTest, TypedTextReachesTheTextAndTheParentHearsEachChange) {
  HWND w = edit(ES_AUTOHSCROLL);
  screen->type(U"ab");
  pump();
  EXPECT_EQ(text_of(w), u"ab");
  EXPECT_EQ(GetWindowText(w), u"ab");
  EXPECT_EQ(GetWindowTextLength(w), 2);
  EXPECT_EQ(notifications(), (std::vector<WORD>{EN_CHANGE, EN_CHANGE}));
  // A room too small for the text takes what fits, with its NUL.
  char16_t small[2];
  EXPECT_EQ(SendMessage(w, WM_GETTEXT, 2, reinterpret_cast<LPARAM>(small)), 1);
  EXPECT_EQ(small[0], u'a');
  EXPECT_EQ(small[1], u'\0');
}

TEST_F(EditTest, TheLimitKeepsWhatTheUserMayTypeButNotWhatIsSet) {
  HWND w = edit(ES_AUTOHSCROLL);
  SendMessage(w, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessage(w, EM_GETLIMITTEXT, 0, 0), 3);
  screen->type(U"abcd");
  pump();
  EXPECT_EQ(text_of(w), u"abc");
  // The key the limit refused is heard as such.
  EXPECT_EQ(notifications(), (std::vector<WORD>{EN_CHANGE, EN_CHANGE, EN_CHANGE, EN_MAXTEXT}));
  // A paste is cut to the room left, and says so.
  SendMessage(w, EM_SETSEL, 1, 2);
  put_on_clipboard(u"XYZ");
  SendMessage(w, WM_PASTE, 0, 0);
  EXPECT_EQ(text_of(w), u"aXc");
  EXPECT_EQ(notifications(), (std::vector<WORD>{EN_MAXTEXT, EN_CHANGE}));
  // A multi-line control counts each line end as the two units it stores.
  HWND lines = edit(ES_MULTILINE | ES_AUTOVSCROLL);
  SendMessage(lines, EM_LIMITTEXT, 5, 0);
  put_on_clipboard(u"a\nb\rc");
  SendMessage(lines, WM_PASTE, 0, 0);
  EXPECT_EQ(text_of(lines), u"a\r\nb");
  EXPECT_EQ(notifications(), (std::vector<WORD>{EN_MAXTEXT, EN_CHANGE}));
  EXPECT_EQ(controls::stored_length(u"a\nb\rc\r\n", true), 9u);
  EXPECT_EQ(controls::stored_length(u"ab\r\nc", false), 2u);
  // Text the styles give no room is refused whole, and says so.
  HWND narrow = edit(0, u"", 30);
  put_on_clipboard(u"a text far wider than the control");
  SendMessage(narrow, WM_PASTE, 0, 0);
  EXPECT_EQ(text_of(narrow), u"");
  EXPECT_EQ(notifications(), (std::vector<WORD>{EN_MAXTEXT}));
  SetWindowText(w, u"longer");
  EXPECT_EQ(text_of(w), u"longer");
}

TEST_F(EditTest, AMultiLineTextHoldsItsLinesWithCarriageReturnsAndLineFeeds) {
  HWND w = edit(ES_MULTILINE | ES_AUTOVSCROLL);
  screen->type(U"a");
  screen->tap(VK_RETURN);
  screen->type(U"b");
  pump();
  EXPECT_EQ(text_of(w), u"a\r\nb");
  // A line end is one step for the caret and one for Backspace.
  chord({}, VK_LEFT);
  chord({}, VK_LEFT);
  EXPECT_EQ(selection(w), (std::pair<DWORD, DWORD>{1, 1}));
  chord({}, VK_RIGHT);
  chord({}, VK_BACK);
  EXPECT_EQ(text_of(w), u"ab");
  // A single-line control takes no line end, typed or pasted.
  HWND single = edit(ES_AUTOHSCROLL);
  screen->type(U"x");
  screen->tap(VK_RETURN);
  pump();
  put_on_clipboard(u"y\nz");
  SendMessage(single, WM_PASTE, 0, 0);
  EXPECT_EQ(text_of(single), u"xy");
}

TEST_F(EditTest, KeysMoveAndExtendTheSelection) {
  HWND w = edit(ES_AUTOHSCROLL, u"one two-three");
  const struct {
    const char* what;
    std::initializer_list<BYTE> held;
    BYTE key;
    std::pair<DWORD, DWORD> selection;
  } cases[] = {
      {"End", {}, VK_END, {13, 13}},
      {"Ctrl+Left: the word before", {VK_CONTROL}, VK_LEFT, {8, 8}},
      {"Ctrl+Left: the punctuation", {VK_CONTROL}, VK_LEFT, {7, 7}},
      {"Ctrl+Shift+Left extends", {VK_CONTROL, VK_SHIFT}, VK_LEFT, {4, 7}},
      {"Left collapses to the start", {}, VK_LEFT, {4, 4}},
      {"Shift+Home", {VK_SHIFT}, VK_HOME, {0, 4}},
      {"Ctrl+Right from the start", {VK_CONTROL}, VK_RIGHT, {4, 4}},
      {"Shift+Right", {VK_SHIFT}, VK_RIGHT, {4, 5}},
  };
  SendMessage(w, EM_SETSEL, 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chord(c.held, c.key);
    EXPECT_EQ(selection(w), c.selection);
  }
  // Ctrl+A selects all; what is typed then replaces it.
  chord({VK_CONTROL}, 'A');
  EXPECT_EQ(selection(w), (std::pair<DWORD, DWORD>{0, 13}));
  screen->type(U"x");
  pump();
  EXPECT_EQ(text_of(w), u"x");
}

TEST_F(EditTest, SetSelectionTakesEitherOrderAndTheWholeText) {
  HWND w = edit(ES_AUTOHSCROLL, u"hello");
  const struct {
    int start, end;
    std::pair<DWORD, DWORD> selection;
  } cases[] = {{1, 3, {1, 3}}, {4, 2, {2, 4}}, {0, -1, {0, 5}}, {2, 99, {2, 5}}, {-1, 0, {5, 5}}};
  for (const auto& c : cases) {
    SendMessage(w, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
    EXPECT_EQ(selection(w), c.selection) << c.start << " " << c.end;
  }
  // A position inside a line end or a surrogate pair moves off it.
  HWND lines = edit(ES_MULTILINE, u"a\r\nb\U0001F600");
  SendMessage(lines, EM_SETSEL, 2, 5);
  EXPECT_EQ(selection(lines), (std::pair<DWORD, DWORD>{1, 4}));
}

TEST_F(EditTest, CutCopyAndPasteGoThroughTheClipboard) {
  HWND w = edit(ES_AUTOHSCROLL, u"cut me");
  SendMessage(w, EM_SETSEL, 0, 4);
  chord({VK_CONTROL}, 'X');
  EXPECT_EQ(text_of(w), u"me");
  chord({VK_CONTROL}, VK_END);
  chord({VK_CONTROL}, 'V');
  EXPECT_EQ(text_of(w), u"mecut ");
  SendMessage(w, EM_SETSEL, 0, 2);
  chord({VK_CONTROL}, 'C');
  chord({VK_CONTROL}, VK_HOME);
  chord({VK_SHIFT}, VK_INSERT);
  EXPECT_EQ(text_of(w), u"memecut ");
  // A password is neither copied nor cut.
  HWND secret = edit(ES_AUTOHSCROLL | ES_PASSWORD, u"pw");
  SendMessage(secret, EM_SETSEL, 0, -1);
  SendMessage(secret, WM_COPY, 0, 0);
  SendMessage(secret, WM_CUT, 0, 0);
  EXPECT_EQ(text_of(secret), u"pw");
  SendMessage(w, EM_SETSEL, 0, 0);
  SendMessage(w, WM_PASTE, 0, 0);
  EXPECT_EQ(text_of(w), u"me" u"memecut ");
}

TEST_F(EditTest, TheMouseSetsTheCaretDragsASelectionAndADoubleClickTakesAWord) {
  HWND w = edit(ES_AUTOHSCROLL, u"alpha beta");
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  screen->click(origin.x + 1, origin.y + 5);
  pump();
  EXPECT_EQ(selection(w), (std::pair<DWORD, DWORD>{0, 0}));
  screen->advance(1000);  // not a double click
  screen->press();
  screen->move(origin.x + 190, origin.y + 5);
  screen->release();
  pump();
  EXPECT_EQ(selection(w), (std::pair<DWORD, DWORD>{0, 10}));
  TEXTMETRIC tm;
  GetTextMetrics(GetStockFont(), &tm);
  const int in_beta = origin.x + 2 + 8 * tm.tmAveCharWidth;
  screen->click(in_beta, origin.y + 5);
  screen->click(in_beta, origin.y + 5);
  pump();
  EXPECT_EQ(selection(w), (std::pair<DWORD, DWORD>{6, 10}));
}

// A double click takes the word of the character under the pointer, whichever half of it
// the pointer is on; past the end of the text, the last word.
TEST_F(EditTest, ADoubleClickTakesTheWordOfTheCharacterUnderThePointer) {
  HWND w = edit(ES_AUTOHSCROLL, u"alpha beta", 300);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  // x of a point `fraction` of the way across the character at `index`
  auto across = [&](size_t index, double fraction) {
    SIZE before, through;
    GetTextExtentPoint32(GetStockFont(), std::u16string_view(u"alpha beta").substr(0, index), &before);
    GetTextExtentPoint32(GetStockFont(), std::u16string_view(u"alpha beta").substr(0, index + 1), &through);
    return origin.x + 2 + static_cast<int>(before.cx + fraction * (through.cx - before.cx));
  };
  const struct {
    const char* name;
    int x;
    std::pair<DWORD, DWORD> selection;
  } clicks[] = {
      {"the right half of a word's last character", across(4, 0.8), {0, 5}},
      {"the left half of a word's last character", across(4, 0.2), {0, 5}},
      {"the right half of the space after it", across(5, 0.8), {5, 6}},
      {"the left half of the next word's first character", across(6, 0.2), {6, 10}},
      {"the right half of the text's last character", across(9, 0.8), {6, 10}},
      {"past the end of the text", across(9, 0.8) + 40, {6, 10}},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.name);
    screen->advance(1000);  // no double click with the one before
    screen->click(c.x, origin.y + 5);
    screen->click(c.x, origin.y + 5);
    pump();
    EXPECT_EQ(selection(w), c.selection);
  }
}

// A drag from a double click extends the selection by whole words, either way from the word
// first taken, which stays selected; the release ends it.
TEST_F(EditTest, ADragFromADoubleClickSelectsWholeWords) {
  HWND w = edit(ES_AUTOHSCROLL, u"alpha beta gamma delta", 380);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  // x of the middle of the character at `n`
  auto at_character = [&](size_t n) {
    SIZE before, through;
    GetTextExtentPoint32(GetStockFont(), std::u16string_view(u"alpha beta gamma delta").substr(0, n), &before);
    GetTextExtentPoint32(GetStockFont(), std::u16string_view(u"alpha beta gamma delta").substr(0, n + 1), &through);
    return origin.x + 2 + static_cast<int>((before.cx + through.cx) / 2);
  };
  const struct {
    const char* name;
    size_t character;  // under the pointer
    std::pair<DWORD, DWORD> selection;
  } moves[] = {
      {"within the word", 8, {6, 10}},
      {"into the next word", 13, {6, 16}},
      {"into the last word", 19, {6, 22}},
      {"back into the word before", 2, {0, 10}},
      {"back into the word", 7, {6, 10}},
  };
  screen->click(at_character(7), origin.y + 5);
  screen->press();
  pump();
  ASSERT_EQ(selection(w), (std::pair<DWORD, DWORD>{6, 10}));
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    screen->move(at_character(m.character), origin.y + 5);
    pump();
    EXPECT_EQ(selection(w), m.selection);
  }
  screen->move(at_character(19), origin.y + 5);
  screen->release();
  screen->move(at_character(2), origin.y + 5);
  pump();
  EXPECT_EQ(selection(w), (std::pair<DWORD, DWORD>{6, 22}));
  EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(EditTest, TheParentHearsTheFocusComeAndGo) {
  HWND w = edit(ES_AUTOHSCROLL);
  SetFocus(parent);
  SetFocus(w);
  EXPECT_EQ(notifications(), (std::vector<WORD>{EN_KILLFOCUS, EN_SETFOCUS}));
}

TEST_F(EditTest, APasswordShowsItsCharacterAndAnswersItsText) {
  HWND secret = edit(ES_AUTOHSCROLL | ES_PASSWORD, u"abc");
  HWND dots = edit(ES_AUTOHSCROLL, u"\u25CF\u25CF\u25CF");
  SetFocus(parent);
  UpdateWindow(secret);
  UpdateWindow(dots);
  EXPECT_EQ(text_of(secret), u"abc");
  EXPECT_EQ(pixels_of(secret), pixels_of(dots));
  // Without the character the text shows.
  HWND plain = edit(ES_AUTOHSCROLL, u"abc");
  SetFocus(parent);
  SendMessage(secret, EM_SETPASSWORDCHAR, 0, 0);
  UpdateWindow(secret);
  UpdateWindow(plain);
  EXPECT_EQ(pixels_of(secret), pixels_of(plain));
  EXPECT_FALSE(GetWindowLongPtr(secret, GWL_STYLE) & ES_PASSWORD);
}

TEST_F(EditTest, TabStopsCountInQuartersOfTheAverageCharacterWidth) {
  TEXTMETRIC tm;
  GetTextMetrics(GetStockFont(), &tm);
  HWND w = edit(ES_MULTILINE, u"\t|");
  SetFocus(parent);
  UpdateWindow(w);
  const int plain = first_ink(w);
  int stops = 32;
  SendMessage(w, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stops));
  UpdateWindow(w);
  EXPECT_NEAR(first_ink(w), 2 + 8 * tm.tmAveCharWidth, 2);
  EXPECT_EQ(first_ink(w), plain);  // 32 is the default
  stops = 16;
  SendMessage(w, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stops));
  UpdateWindow(w);
  EXPECT_NEAR(first_ink(w), 2 + 4 * tm.tmAveCharWidth, 2);
}

TEST_F(EditTest, StopsBeyondTheGivenOnesFollowAtTheLastStopsDistance) {
  TEXTMETRIC tm;
  GetTextMetrics(GetStockFont(), &tm);
  const int stops[] = {8, 40};
  struct Case {
    const char16_t* text;
    int quarters;  // where the bar stands, in quarters of the average width
  } cases[] = {{u"\t|", 8}, {u"\t\t|", 40}, {u"\t\t\t|", 80}, {u"\t\t\t\t|", 120}};
  for (const Case& c : cases) {
    HWND w = edit(ES_MULTILINE, c.text, 380);
    SendMessage(w, EM_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
    SetFocus(parent);
    UpdateWindow(w);
    EXPECT_NEAR(first_ink(w), 2 + c.quarters * tm.tmAveCharWidth / 4, 2) << c.quarters;
    DestroyWindow(w);
  }
}

// A field whose text is set again and again (a form showing a changing value) keeps what it
// lays out for the text it holds, not for every text it held.
TEST_F(EditTest, TextsSetOneAfterAnotherLeaveNoLayoutsBehind) {
  for (DWORD style : {DWORD{0}, DWORD{ES_MULTILINE}}) {
    HWND w = edit(style);
    auto set = [w](int i) {
      const std::u16string text = utf16_of("value " + std::to_string(i));
      SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      UpdateWindow(w);
    };
    for (int i = 0; i < 200; ++i) set(i);
    const int64_t before = heap_in_use();
    for (int i = 200; i < 3200; ++i) set(i);
    EXPECT_LT(heap_in_use() - before, 200 * 1024) << style;
    DestroyWindow(w);
  }
}

// The layouts a control keeps for its texts follow each change of the text, the font and the
// width: after each step of a row the control draws, caret included, as one made afresh in
// that state does.
TEST_F(EditTest, AControlDrawsWhatItHoldsNowNotALayoutKeptFromBefore) {
  const HFONT large = CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
  struct Step {
    const char* what;
    std::u16string text;
    HFONT font;  // 0: the default
    int width;
  };
  const struct {
    DWORD style;
    std::vector<Step> steps;
  } rows[] = {
      {ES_AUTOHSCROLL,
       {{"text", u"one two", 0, 120}, {"text again", u"three", 0, 120}, {"back", u"one two", 0, 120},
        {"font", u"one two", large, 120}, {"font back", u"one two", 0, 120}, {"same text", u"one two", 0, 120}}},
      {ES_MULTILINE,
       {{"text", u"one two three four five", 0, 120}, {"narrower", u"one two three four five", 0, 60},
        {"wider", u"one two three four five", 0, 200}, {"font", u"one two three four five", large, 200},
        {"narrower in the font", u"one two three four five", large, 90}}},
  };
  for (const auto& row : rows) {
    HWND w = edit(row.style, u"", 120, 60);
    for (const Step& step : row.steps) {
      SendMessage(w, WM_SETFONT, step.font, 1);
      SetWindowPos(w, 0, 0, 0, step.width, 60, SWP_NOMOVE | SWP_NOZORDER);
      SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.text.c_str()));
      SendMessage(w, EM_SETSEL, static_cast<WPARAM>(step.text.size()), static_cast<LPARAM>(step.text.size()));
      pump();
      HWND fresh = edit(row.style, step.text.c_str(), step.width, 60);
      SendMessage(fresh, WM_SETFONT, step.font, 1);
      SendMessage(fresh, EM_SETSEL, static_cast<WPARAM>(step.text.size()), static_cast<LPARAM>(step.text.size()));
      SetFocus(w);
      pump();
      const std::string kept = pixels_of(w);
      SetFocus(fresh);
      pump();
      // compared whole, not printed: a picture's bytes say nothing read as text
      EXPECT_TRUE(kept == pixels_of(fresh)) << "style " << row.style << ", " << step.what;
      DestroyWindow(fresh);
      SetFocus(w);
      pump();
    }
    DestroyWindow(w);
  }
  DeleteFont(large);
}

TEST_F(EditTest, ACueBannerShowsOnlyInAnEmptyControl) {
  HWND w = edit(ES_AUTOHSCROLL);
  SetFocus(parent);
  UpdateWindow(w);
  const std::string empty = pixels_of(w);
  SendMessage(w, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(u"hint"));
  UpdateWindow(w);
  EXPECT_NE(pixels_of(w), empty);
  SetFocus(w);
  UpdateWindow(w);
  pump();
  SetWindowText(w, u"x");
  SendMessage(w, EM_SETSEL, 0, -1);
  SendMessage(w, WM_CHAR, 8, 0);
  SetFocus(parent);
  UpdateWindow(w);
  EXPECT_EQ(text_of(w), u"");
  EXPECT_NE(pixels_of(w), empty);
}

TEST_F(EditTest, AMultiLineControlScrollsToItsCaretThroughItsOwnBar) {
  HWND w = edit(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, u"", 200, 60);
  for (int i = 0; i < 20; ++i) {
    screen->type(U"line");
    screen->tap(VK_RETURN);
  }
  pump();
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollInfo(w, SB_VERT, &info);
  EXPECT_EQ(info.nMax, 20);
  EXPECT_GT(info.nPos, 0);
  EXPECT_EQ(static_cast<UINT>(info.nPos) + info.nPage, 21u);
  SendMessage(w, WM_VSCROLL, SB_TOP, 0);
  GetScrollInfo(w, SB_VERT, &info);
  EXPECT_EQ(info.nPos, 0);
  // Without ES_AUTOVSCROLL the text takes no more lines than show.
  HWND fixed = edit(ES_MULTILINE, u"", 200, 60);
  for (int i = 0; i < 20; ++i) screen->tap(VK_RETURN);
  pump();
  const std::u16string text = text_of(fixed);
  EXPECT_GT(text.size(), 0u);
  EXPECT_LT(text.size(), 20u);
}

}  // namespace
}  // namespace zel::display::testing
