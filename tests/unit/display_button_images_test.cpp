// Image lists and the pictures of buttons on the headless display: a list keeps copies of
// bitmaps of its size only, and a button draws the picture of its state centred (the only
// one of a list of one), hot while the pointer is over it.
#include <functional>
#include <vector>

#include "platform/display/controls/button.h"
#include "platform/display/controls/controls.h"
#include "tests/unit/display-fixture.h"

namespace zel::display::testing {
namespace {

// An opaque bitmap of one colour (0xRRGGBB).
HBITMAP solid(int cx, int cy, uint32_t rgb) {
  std::vector<uint32_t> pixels(static_cast<size_t>(cx * cy), 0xFF000000 | rgb);
  return CreateBitmap(cx, cy, 1, 32, pixels.data());
}

// A list of 16x16 pictures of the given colours.
HIMAGELIST list_of(const std::vector<uint32_t>& colours) {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, static_cast<int>(colours.size()), 0);
  for (uint32_t c : colours) {
    HBITMAP b = solid(16, 16, c);
    ImageList_Add(list, b, 0);
    DeleteBitmap(b);
  }
  return list;
}

class ButtonImagesTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    parent = top_level(100, 100, 300, 200);
  }
  // A push button at (10, 10) of the parent, 60 by 30, showing the list's pictures alone.
  HWND button(HIMAGELIST list) {
    HWND w = CreateWindowEx(0, u"BUTTON", u"Text", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_BITMAP, 10, 10, 60, 30,
                            parent, 42, nullptr);
    BUTTON_IMAGELIST given;
    given.himl = list;
    EXPECT_EQ(SendMessage(w, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&given)), 1);
    UpdateWindow(w);
    pump();
    return w;
  }
  // The colour at the button's middle.
  uint32_t middle() {
    pump();
    return pixel_at(parent, 40, 25);
  }
  HWND parent = 0;
};

TEST_F(ButtonImagesTest, AListKeepsCopiesOfBitmapsOfItsSize) {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 1, 0);
  HBITMAP right = solid(16, 16, 0xFF0000), wrong = solid(8, 16, 0xFF0000);
  EXPECT_EQ(ImageList_Add(list, right, 0), 0);
  EXPECT_EQ(ImageList_Add(list, wrong, 0), -1);
  EXPECT_EQ(CreateBitmap(16, 16, 1, 24, nullptr), 0u);
  EXPECT_TRUE(DeleteBitmap(right));
  EXPECT_EQ(ImageList_GetImageCount(list), 1);  // the copy outlives the bitmap
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  DeleteBitmap(wrong);
}

TEST_F(ButtonImagesTest, AButtonDrawsThePictureOfItsState) {
  const std::vector<uint32_t> colours{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  HIMAGELIST list = list_of(colours);
  HWND w = button(list);
  BUTTON_IMAGELIST held;
  SendMessage(w, BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&held));
  EXPECT_EQ(held.himl, list);
  struct Step {
    const char* what;
    std::function<void()> act;
    uint32_t colour;
  };
  const Step steps[] = {
      {"normal", [] {}, colours[0]},
      {"hot", [&] { screen->move(140, 125); }, colours[1]},
      {"pressed", [&] { screen->press(); }, colours[2]},
      {"focused after the release", [&] {
         screen->release();
         pump();
         screen->move(250, 250);
       }, colours[4]},
      {"disabled", [&] { EnableWindow(w, 0); }, colours[3]},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(middle(), s.colour);
  }
  ImageList_Destroy(list);
}

TEST_F(ButtonImagesTest, AListOfOnePictureShowsItInEveryState) {
  HIMAGELIST list = list_of({0x00FF00});
  HWND w = button(list);
  EXPECT_EQ(middle(), 0x00FF00u);
  screen->move(140, 125);
  screen->press();
  EXPECT_EQ(middle(), 0x00FF00u);
  screen->release();
  EnableWindow(w, 0);
  EXPECT_EQ(middle(), 0x00FF00u);
  ImageList_Destroy(list);
}

}  // namespace
}  // namespace zel::display::testing
