// The layer's common dialogs. On a screen (a headless display that shows them, the user's
// input fed as their loop waits): what they list, what typing, clicks and keys choose, the
// owner disabled meanwhile, and their pictures. Without a screen: what queued answers choose.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/controls/controls.h"
#include "platform/display/controls/dialogs.h"
#include "platform/display/controls/list-box.h"
#include "platform/display/controls/message-box.h"
#include "platform/display/utf16.h"
#include "tests/support/feeding-headless.h"
#include "tests/unit/display-fixture.h"
#include "tests/unit/golden-picture.h"

namespace zel::display::testing {
namespace {

namespace fs = std::filesystem;
using Answer = dialog_answers::Answer;
using Names = std::vector<std::u16string>;

// Shows the dialogs, unless told to take the queue's answers as a display without a screen.
class DialogDisplay : public zel::test::FeedingHeadless {
 public:
  // The tests flip the field, not the override: it is false for each new display, so a test that
  // wants the queue's answers sets it before it opens a dialog.
  bool scripted_dialogs() override { return scripted; }
  bool scripted = false;
};

// A folder of its own: b.txt, a.zel, sub/ and .hidden.
fs::path scratch_folder(const char* at) {
  // The folders are made only if they are missing and the files are written afresh, so the same
  // path can be prepared again. Each file holds its own name as its contents.
  const fs::path folder = at;
  fs::create_directories(folder / "sub");
  for (const char* name : {"b.txt", "a.zel", ".hidden"}) std::ofstream(folder / name) << name;
  return folder;
}

// Each test gets a display, a folder and an owner window of its own. A test queues its steps first
// and then calls the dialog function, which blocks; the steps run inside that call, find the
// controls through the owner and must end by closing the dialog, or the call would not return.
class DialogTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    auto owned = std::make_unique<DialogDisplay>();
    // The plain pointer is taken before the move, since install_display takes over the display.
    // From then on feeder and the base fixture's screen point to the same object.
    feeder = owned.get();
    install_display(std::move(owned));
    screen = feeder;
    register_classes();
    dialog_answers::clear();
    // mkdtemp writes the name it made over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zel-dialogs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = scratch_folder(pattern);
    owner = top_level(100, 100, 300, 200);
  }
  void TearDown() override {
    fs::remove_all(folder);
    DisplayTest::TearDown();
  }

  // Normalised so that it compares equal to the path a dialog returns. With no name the result
  // ends in a slash, which is why folder_path is separate and gives the folder without one.
  std::u16string path(const char* name = "") const { return utf16_of((folder / name).lexically_normal().string()); }
  std::u16string folder_path() const { return utf16_of(folder.string()); }
  // Steps run later but before the dialog function returns, so they may capture the test's locals
  // by reference as long as those are declared ahead of the call.
  void then(std::function<void()> step) { feeder->steps.push_back(std::move(step)); }

  // The dialog open over the owner (0: none) and its controls of a class, in their order.
  HWND dialog() const {
    // The dialog is known by its owner, not by class or title, so this works for all three dialogs
    // but needs hwndOwner set in the record. Once the dialog has closed the answer is 0 again.
    for (HWND top : ChildWindows(0))
      if (GetParent(top) == owner) return top;
    return 0;
  }
  // Counts only controls of the class asked for. In the file dialog EDIT 0 is the folder's path
  // and EDIT 1 the name; in the font dialog LISTBOX 0 is the families and LISTBOX 1 the styles.
  HWND control(const char16_t* cls, size_t nth = 0) const {
    std::vector<HWND> found;
    for (HWND child : ChildWindows(dialog()))
      if (GetClassName(child) == cls) found.push_back(child);
    return nth < found.size() ? found[nth] : 0;
  }
  HWND button(std::u16string_view text) const {
    for (HWND child : ChildWindows(dialog()))
      if (GetClassName(child) == u"BUTTON" && GetWindowText(child) == text) return child;
    return 0;
  }
  static Names items(HWND list) {
    Names out;
    const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      // LB_GETTEXTLEN leaves out the terminating NUL that LB_GETTEXT writes, hence one unit more.
      // For "a.zel" the buffer holds 6 units and is cut back to the 5 that LB_GETTEXT reports.
      std::u16string text(static_cast<size_t>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, u'\0');
      text.resize(static_cast<size_t>(
          SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()))));
      out.push_back(text);
    }
    return out;
  }
  // Clicks the middle of a control, or of a row of a list (counted from the top shown).
  void click(HWND w, int row = -1, bool ctrl = false) {
    RECT r;
    GetWindowRect(w, &r);
    const int height = stock_font_height();
    // Rows are taken to be one stock font height tall. With a height of 16, row 1 is clicked at
    // top + 16 + 8, the middle of the second row; a negative row means the middle of the whole
    // control.
    const int y = row < 0 ? (r.top + r.bottom) / 2 : r.top + row * height + height / 2;
    if (ctrl) feeder->key_down(VK_CONTROL);
    feeder->click(r.left + 20, y);
    if (ctrl) feeder->key_up(VK_CONTROL);
  }

  // Sets the owner, which dialog() relies on, and starts the dialog in the scratch folder, so that
  // names typed or listed belong to the files made there.
  OPENFILENAME file_record(std::vector<std::pair<std::u16string, std::u16string>> filters = {}, DWORD flags = 0) {
    OPENFILENAME record;
    record.hwndOwner = owner;
    record.lpstrInitialDir = folder_path();
    record.filters = std::move(filters);
    record.Flags = OFN_EXPLORER | flags;
    return record;
  }

  DialogDisplay* feeder = nullptr;
  fs::path folder;
  HWND owner = 0;
};

// The first filter is the one in force on opening: "one pattern" also offers *.*, yet b.txt is
// missing. Folders are listed whatever the pattern, .hidden in no case, and patterns match without
// regard to case.
TEST_F(DialogTest, TheFileDialogListsItsFolderAsTheFilterSays) {
  const struct {
    const char* name;
    std::vector<std::pair<std::u16string, std::u16string>> filters;
    Names listed;
  } cases[] = {
      {"no filter", {}, {u"..", u"sub/", u"a.zel", u"b.txt"}},
      {"every name", {{u"All files", u"*.*"}}, {u"..", u"sub/", u"a.zel", u"b.txt"}},
      {"one pattern", {{u"Zel", u"*.zel"}, {u"All files", u"*.*"}}, {u"..", u"sub/", u"a.zel"}},
      {"several, any case", {{u"Both", u"*.ZEL; *.Txt"}}, {u"..", u"sub/", u"a.zel", u"b.txt"}},
      {"none matching", {{u"Pictures", u"*.png"}}, {u"..", u"sub/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OPENFILENAME record = file_record(c.filters);
    // Filled by the step, because the controls are gone by the time the call returns and the
    // checks run.
    Names listed;
    std::u16string shown_folder;
    then([&] {
      listed = items(control(u"LISTBOX"));
      shown_folder = GetWindowText(control(u"EDIT"));
      feeder->tap(VK_ESCAPE);
    });
    EXPECT_FALSE(GetOpenFileName(&record));
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(shown_folder, folder_path());
    EXPECT_EQ(dialog(), 0u);  // closed
  }
}

TEST_F(DialogTest, ANameTypedAndReturnIsChosenWithTheOwnerDisabledMeanwhile) {
  OPENFILENAME record = file_record({{u"All files", u"*.*"}});
  // Starts as true so that the check below fails if the step does not run, instead of passing by
  // default.
  bool owner_enabled = true;
  then([&] {
    owner_enabled = IsWindowEnabled(owner);
    feeder->type(U"b.txt");
    feeder->tap(VK_RETURN);
  });
  ASSERT_TRUE(GetOpenFileName(&record));
  // The bare name typed comes back joined to the folder shown, as one whole path.
  EXPECT_EQ(record.lpstrFile, Names{path("b.txt")});
  EXPECT_FALSE(owner_enabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // An empty queue shows that every step ran; one left over would mean the dialog closed earlier
  // than the test intends.
  EXPECT_TRUE(feeder->steps.empty());
}

TEST_F(DialogTest, CtrlClicksChooseSeveralFilesUnderMultiSelect) {
  OPENFILENAME record = file_record({}, OFN_ALLOWMULTISELECT);
  std::u16string typed;
  // Rows 0 and 1 are ".." and "sub/", so row 2 is a.zel and row 3, clicked with Ctrl in the next
  // step, is b.txt.
  then([&] { click(control(u"LISTBOX"), 2); });
  then([&] {
    feeder->advance(1000);  // no double click
    click(control(u"LISTBOX"), 3, true);
  });
  then([&] {
    typed = GetWindowText(control(u"EDIT", 1));
    click(button(u"Open"));
  });
  ASSERT_TRUE(GetOpenFileName(&record));
  EXPECT_EQ(typed, u"\"a.zel\" \"b.txt\"");
  // With several files the folder comes first and the bare names follow, unlike a single choice,
  // which is one whole path.
  EXPECT_EQ(record.lpstrFile, (Names{folder_path(), u"a.zel", u"b.txt"}));
}

// Keys go to the control that has the focus when they are given: a click that moves the
// focus is a step of its own.
TEST_F(DialogTest, AFolderIsEnteredByADoubleClickOrByItsNameTyped) {
  OPENFILENAME record = file_record();
  Names inside;
  std::u16string shown_folder;
  // Two clicks with no time passing between them count as a double click on row 1, "sub/". The
  // list read in the next step then has only "..", as sub is empty.
  then([&] { click(control(u"LISTBOX"), 1), click(control(u"LISTBOX"), 1); });
  then([&] {
    inside = items(control(u"LISTBOX"));
    shown_folder = GetWindowText(control(u"EDIT"));
    click(control(u"EDIT", 1));
  });
  // Typing ".." with Return goes back up and leaves the dialog open, so the name typed in the next
  // step is taken in the folder it started from. The path expected at the end, without sub, proves
  // it.
  then([&] {
    feeder->type(U"..");
    feeder->tap(VK_RETURN);
  });
  then([&] {
    feeder->type(U"a.zel");
    feeder->tap(VK_RETURN);
  });
  // a.zel exists already. The record sets no flag for an overwrite prompt, and no step is queued
  // that could answer one.
  ASSERT_TRUE(GetSaveFileName(&record));
  EXPECT_EQ(inside, Names{u".."});
  EXPECT_EQ(shown_folder, path("sub"));
  EXPECT_EQ(record.lpstrFile, Names{path("a.zel")});
}

TEST_F(DialogTest, TheFolderDialogListsSubfoldersAndChoosesTheOneSelected) {
  BROWSEINFO info;
  info.hwndOwner = owner;
  info.selection = folder_path();
  Names listed;
  then([&] {
    listed = items(control(u"LISTBOX"));
    click(control(u"LISTBOX"), 1);
  });
  then([&] { click(button(u"OK")); });
  EXPECT_EQ(SHBrowseForFolder(info), path("sub"));
  EXPECT_EQ(listed, (Names{u"..", u"sub/"}));
  // The second opening checks the other way out: a cancelled dialog returns nullopt, which is
  // distinct from any path.
  then([&] { feeder->tap(VK_ESCAPE); });
  EXPECT_EQ(SHBrowseForFolder(info), std::nullopt);
}

// Return is OK wherever the focus is: on the list it opens with, on a folder selected in it,
// on the path typed; it never moves into the folder ".." or another.
TEST_F(DialogTest, ReturnInTheFolderDialogChoosesAsOKDoes) {
  BROWSEINFO info;
  info.hwndOwner = owner;
  info.selection = folder_path();
  then([&] { feeder->tap(VK_RETURN); });
  EXPECT_EQ(SHBrowseForFolder(info), folder_path());
  // The click only selects sub, and Return comes in a later step with the focus on the list. If
  // Return entered the folder instead, the dialog would stay open with no step left to close it.
  then([&] { click(control(u"LISTBOX"), 1); });
  then([&] { feeder->tap(VK_RETURN); });
  EXPECT_EQ(SHBrowseForFolder(info), path("sub"));
  then([&] { click(control(u"EDIT")); });
  then([&] {
    // Sets the whole text, where typed keys would go in at the caret among the path already there.
    // The relative "sub" is taken from the folder the dialog opened on.
    SetWindowText(control(u"EDIT"), u"sub");
    feeder->tap(VK_RETURN);
  });
  EXPECT_EQ(SHBrowseForFolder(info), path("sub"));
}

TEST_F(DialogTest, TheFontDialogListsTheFontMapsFamiliesOrItsFixedPitchOnes) {
  // The fixed-pitch pass expects an exact list, so it needs a font map with no other fixed-pitch
  // family. The other pass only looks for names, so further families installed do no harm.
  for (DWORD fixed : {0u, CF_FIXEDPITCHONLY}) {
    LOGFONT font;
    CHOOSEFONT record;
    record.hwndOwner = owner;
    record.lpLogFont = &font;
    record.Flags = CF_SCREENFONTS | fixed;
    Names listed;
    then([&] {
      listed = items(control(u"LISTBOX"));
      feeder->tap(VK_ESCAPE);
    });
    EXPECT_FALSE(ChooseFont(&record));
    // The elements are strings, so this compares the text and not the pointers.
    auto has = [&listed](const char16_t* name) { return std::find(listed.begin(), listed.end(), name) != listed.end(); };
    if (fixed) {
      EXPECT_EQ(listed, Names{u"DejaVu Sans Mono"});
    } else {
      for (const char16_t* family : {u"DejaVu Sans", u"DejaVu Sans Mono", u"DejaVu Serif"}) EXPECT_TRUE(has(family));
      for (const char16_t* generic : {u"Sans", u"Serif", u"Monospace"}) EXPECT_FALSE(has(generic));
    }
  }
}

TEST_F(DialogTest, TheFontDialogOpensOnTheFontGivenAndReturnsTheOneChosen) {
  LOGFONT font;
  font.lfFaceName = u"DejaVu Serif";
  font.lfHeight = -19;  // 14 points at 96 DPI
  font.lfWeight = FW_BOLD;
  CHOOSEFONT record;
  record.hwndOwner = owner;
  record.lpLogFont = &font;
  record.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  // Read on opening, to show that the height given became a size: 19 pixels * 72 / 96 is 14.25,
  // shown as 14.
  std::u16string size;
  then([&] {
    size = GetWindowText(control(u"EDIT"));
    click(control(u"LISTBOX", 1), 3);  // Bold Italic
  });
  then([&] { feeder->tap(VK_RETURN); });
  ASSERT_TRUE(ChooseFont(&record));
  EXPECT_EQ(size, u"14");
  EXPECT_EQ(font.lfFaceName, u"DejaVu Serif");
  // iPointSize is in tenths of a point, so 14 points give 140. Back in pixels, 14 * 96 / 72 is
  // 18.67, rounded to 19 and negative as a character height.
  EXPECT_EQ(record.iPointSize, 140);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfHeight, -19);
}

// Tab to the size selects it, so that a size typed replaces it; a size OK cannot take is
// refused in a message box, after which the size is selected again.
TEST_F(DialogTest, TheFontSizeTabbedToIsReplacedByTheOneTypedAndABadOneIsRefusedAloud) {
  LOGFONT font;
  font.lfFaceName = u"DejaVu Sans";
  font.lfHeight = -15;  // 11 points at 96 DPI
  CHOOSEFONT record;
  record.hwndOwner = owner;
  record.lpLogFont = &font;
  record.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  std::u16string typed, retyped, box_caption;
  // The dialog opens on the families; one Tab goes to the styles and the second to the size. The
  // typing waits for the next step, when the focus has arrived.
  then([&] {
    feeder->tap(VK_TAB);
    feeder->tap(VK_TAB);
  });
  then([&] { feeder->type(U"20"); });
  // Tab away and Shift+Tab back select the "20" again. The "0" typed next therefore replaces it
  // and is refused; added at the end it would make 200, which could pass as a size.
  then([&] {
    typed = GetWindowText(control(u"EDIT"));
    feeder->tap(VK_TAB);
    feeder->key_down(VK_SHIFT);
    feeder->tap(VK_TAB);
    feeder->key_up(VK_SHIFT);
  });
  then([&] {
    feeder->type(U"0");
    feeder->tap(VK_RETURN);
  });
  // This step runs while the message box waits, on top of the font dialog. The box is found by the
  // dialog class and by being visible, its caption is kept, and Return dismisses it.
  then([&] {
    for (HWND top : ChildWindows(0))
      if (GetClassName(top) == u"#32770" && IsWindowVisible(top)) box_caption = GetWindowText(top);
    feeder->tap(VK_RETURN);
  });
  // No Tab comes first: the field must have its text selected again after the box, or the "24"
  // would join the refused "0" and the text read back would differ.
  then([&] { feeder->type(U"24"); });
  then([&] {
    retyped = GetWindowText(control(u"EDIT"));
    feeder->tap(VK_RETURN);
  });
  ASSERT_TRUE(ChooseFont(&record));
  EXPECT_EQ(typed, u"20");
  EXPECT_EQ(box_caption, u"Font");
  EXPECT_EQ(retyped, u"24");
  EXPECT_EQ(record.iPointSize, 240);
  EXPECT_TRUE(feeder->steps.empty());
}

// Tab moves the focus through a dialog's controls in their order, Shift+Tab back, each way
// round from the last to the first; labels are passed over.
TEST_F(DialogTest, TabAndShiftTabMoveTheFocusRoundEachDialog) {
  // The ids of the controls the focus is on: before each key, then once more.
  auto walk = [this](std::initializer_list<bool> backs) {
    // Shared between the caller and the queued steps, because walk returns before any of them has
    // run. The caller reads the ids only after the dialog has closed.
    auto ids = std::make_shared<std::vector<int>>();
    // One step for each key, so that the dialog has handled a Tab before the focus is read again.
    // With the closing step, n keys give n + 1 ids.
    for (bool back : backs)
      then([this, ids, back] {
        ids->push_back(static_cast<int>(GetWindowLongPtr(GetFocus(), GWLP_ID)));
        if (back) feeder->key_down(VK_SHIFT);
        feeder->tap(VK_TAB);
        if (back) feeder->key_up(VK_SHIFT);
      });
    then([this, ids] {
      ids->push_back(static_cast<int>(GetWindowLongPtr(GetFocus(), GWLP_ID)));
      feeder->tap(VK_ESCAPE);
    });
    return ids;
  };
  // Path 100, list 101, name 102, types 103, styles 104, size 105, sizes 106.
  OPENFILENAME record = file_record({{u"All files", u"*.*"}});
  // From the name, 102, six Tabs pass 103, OK, Cancel, 100 and 101 and come round to 102; two back
  // give 101 and 100.
  auto file = walk({false, false, false, false, false, false, true, true});
  EXPECT_FALSE(GetOpenFileName(&record));
  EXPECT_EQ(*file, (std::vector<int>{102, 103, IDOK, IDCANCEL, 100, 101, 102, 101, 100}));

  BROWSEINFO info;
  info.hwndOwner = owner;
  info.selection = folder_path();
  auto folders = walk({false, false, false, false, true});
  EXPECT_EQ(SHBrowseForFolder(info), std::nullopt);
  EXPECT_EQ(*folders, (std::vector<int>{101, IDOK, IDCANCEL, 100, 101, 100}));

  LOGFONT font;
  CHOOSEFONT choose;
  choose.hwndOwner = owner;
  choose.lpLogFont = &font;
  choose.Flags = CF_SCREENFONTS;
  // Six Tabs from the families, 101, lead round to them again, and the one Shift+Tab from there
  // must wrap back to Cancel.
  auto fonts = walk({false, false, false, false, false, false, true});
  EXPECT_FALSE(ChooseFont(&choose));
  EXPECT_EQ(*fonts, (std::vector<int>{101, 104, 105, 106, IDOK, IDCANCEL, 101, IDCANCEL}));
  EXPECT_TRUE(feeder->steps.empty());
}

Answer names(Names n) {
  Answer a;
  a.kind = Answer::Kind::names;
  a.names = std::move(n);
  return a;
}
// For the kinds that need nothing more; the caller fills in what the others carry.
Answer of_kind(Answer::Kind kind) {
  Answer a;
  a.kind = kind;
  return a;
}
Answer font_answer(const char16_t* family, int points, bool bold) {
  Answer a = of_kind(Answer::Kind::font);
  a.family = family;
  a.points = points;
  a.bold = bold;
  return a;
}

// Each case queues its answers, opens the dialog once and compares the outcome. An answer the
// dialog cannot use, such as a font or two names without multi-select, ends as a cancel once the
// queue is empty.
TEST_F(DialogTest, WithoutAScreenTheFileDialogTakesTheQueuedAnswersInTurn) {
  feeder->scripted = true;
  // A message box's button answer: its OK must accept the name just as the accept kind does.
  Answer ok_button = of_kind(Answer::Kind::button);
  ok_button.button = IDOK;
  const struct {
    const char* name;
    std::vector<Answer> answers;
    DWORD flags;
    Names chosen;  // empty: cancelled
  } cases[] = {
      {"an empty queue", {}, 0, {}},
      {"none", {of_kind(Answer::Kind::cancel), of_kind(Answer::Kind::accept)}, 0, {}},
      {"ok on the name given", {of_kind(Answer::Kind::accept)}, 0, {path("a.zel")}},
      {"the message box's OK", {ok_button}, 0, {path("a.zel")}},
      {"a folder entered, then a name", {names({u"sub"}), names({u"new.txt"})}, 0, {path("sub/new.txt")}},
      {"a whole path", {names({u"/etc/hosts"})}, 0, {u"/etc/hosts"}},
      {"several without multi-select", {names({u"a.zel", u"b.txt"})}, 0, {}},
      {"several", {names({u"a.zel", u"b.txt"})}, OFN_ALLOWMULTISELECT, {folder_path(), u"a.zel", u"b.txt"}},
      {"a font", {font_answer(u"DejaVu Sans", 9, false)}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case may leave answers behind: in "none" the cancel ends the dialog with the accept still
    // queued. Without clearing, the next case would begin with that one.
    dialog_answers::clear();
    for (const Answer& a : c.answers) dialog_answers::push(a);
    OPENFILENAME record = file_record({}, c.flags);
    // The name the dialog starts with, so that a plain accept has something to choose. A names
    // answer replaces it.
    record.lpstrFile = {u"a.zel"};
    const BOOL chosen = GetOpenFileName(&record);
    EXPECT_EQ(chosen, !c.chosen.empty());
    if (chosen) {
      EXPECT_EQ(record.lpstrFile, c.chosen);
    }
    // The one top-level window is the owner, so no dialog was left on the display.
    EXPECT_EQ(ChildWindows(0).size(), 1u);  // nothing shown
  }
}

TEST_F(DialogTest, WithoutAScreenTheFolderAndFontDialogsTakeTheQueuedAnswers) {
  feeder->scripted = true;
  BROWSEINFO info;
  info.selection = folder_path();
  dialog_answers::push(of_kind(Answer::Kind::accept));
  EXPECT_EQ(SHBrowseForFolder(info), folder_path());
  // Both answers are queued for a single call: b.txt is a file, so the dialog goes on to the next
  // answer and returns sub. The call after that finds nothing queued and is a cancel.
  dialog_answers::push(names({u"b.txt"}));  // no folder: passed over
  dialog_answers::push(names({u"sub"}));
  EXPECT_EQ(SHBrowseForFolder(info), path("sub"));
  EXPECT_EQ(SHBrowseForFolder(info), std::nullopt);

  const struct {
    const char* name;
    Answer answer;
    DWORD flags;
    const char16_t* family;  // null: cancelled
  } fonts[] = {
      {"a family of the list in another case", font_answer(u"dejavu serif", 14, true), 0, u"DejaVu Serif"},
      {"a family not in the list", font_answer(u"No Such Family", 14, false), 0, nullptr},
      {"a family the fixed-pitch list lacks", font_answer(u"DejaVu Sans", 14, false), CF_FIXEDPITCHONLY, nullptr},
      {"no size", font_answer(u"DejaVu Sans", 0, false), 0, nullptr},
      {"a file", names({u"a.zel"}), 0, nullptr},
  };
  for (const auto& c : fonts) {
    SCOPED_TRACE(c.name);
    // One answer for each call, so a refused one has no other behind it and ChooseFont returns
    // false.
    dialog_answers::push(c.answer);
    LOGFONT font;
    CHOOSEFONT record;
    record.lpLogFont = &font;
    record.Flags = CF_SCREENFONTS | c.flags;
    const BOOL chosen = ChooseFont(&record);
    EXPECT_EQ(chosen, c.family != nullptr);
    if (!chosen) continue;
    // The name returned is spelled as in the list, not as in the answer: "dejavu serif" comes back
    // as "DejaVu Serif".
    EXPECT_EQ(font.lfFaceName, c.family);
    EXPECT_EQ(record.iPointSize, c.answer.points * 10);
    EXPECT_EQ(font.lfWeight, c.answer.bold ? FW_BOLD : FW_NORMAL);
  }
}

// The dialogs' pictures, on a folder of a fixed name (its path shows) and the one monospaced
// family, which every machine with the DejaVu fonts has.
TEST_F(DialogTest, SnapshotsOfTheThreeDialogs) {
  const fs::path fixed = scratch_folder("/tmp/zel-dialog-snapshots");
  // Queues a step that draws the open dialog, compares it with the stored picture and then
  // cancels. It must be called just before the dialog is opened, and each opening uses up one
  // step.
  auto snapshot = [this](const char* name) {
    // The name is captured by value, since the parameter is gone when the step runs; the literal
    // it points to lives on.
    then([this, name] {
      cairo_surface_t* picture = compose_picture(dialog());
      EXPECT_TRUE(zel::test::matches_golden(picture, std::string(DIALOG_SNAPSHOTS) + "/" + name + ".png"));
      // The caller owns the composed surface and must release it.
      cairo_surface_destroy(picture);
      feeder->tap(VK_ESCAPE);
    });
  };
  OPENFILENAME record = file_record({{u"Zel scripts", u"*.zel"}, {u"All files", u"*.*"}});
  record.lpstrInitialDir = utf16_of(fixed.string());
  record.lpstrFile = {u"a.zel"};
  snapshot("file");
  EXPECT_FALSE(GetOpenFileName(&record));

  BROWSEINFO info;
  info.hwndOwner = owner;
  info.lpszTitle = u"Choose the folder of the scripts";
  info.selection = utf16_of(fixed.string());
  snapshot("folder");
  EXPECT_EQ(SHBrowseForFolder(info), std::nullopt);

  LOGFONT font;
  font.lfFaceName = u"DejaVu Sans Mono";
  font.lfHeight = -15;  // 11 points
  CHOOSEFONT choose;
  choose.hwndOwner = owner;
  choose.lpLogFont = &font;
  // The fixed-pitch flag also keeps the list of families in the picture from changing with the
  // proportional fonts a machine has.
  choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FIXEDPITCHONLY;
  snapshot("font");
  EXPECT_FALSE(ChooseFont(&choose));
  EXPECT_TRUE(feeder->steps.empty());
}

}  // namespace
}  // namespace zel::display::testing
