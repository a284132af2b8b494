// A button's pictures: BCM_SETIMAGELIST gives it an image list (lParam: a BUTTON_IMAGELIST),
// whose one picture, or one for each state it can show (normal, hot, pressed, disabled,
// defaulted, and a sixth for a stylus), it draws centred; with BS_BITMAP the picture
// stands alone, without the text. The list stays its giver's to destroy.
#pragma once
#include "platform/display/controls/image-list.h"
#include "platform/display/types.h"

namespace zel::display {

inline constexpr UINT BCM_SETIMAGELIST = 0x1602, BCM_GETIMAGELIST = 0x1603;
inline constexpr UINT BUTTON_IMAGELIST_ALIGN_CENTER = 4;
struct BUTTON_IMAGELIST {
  HIMAGELIST himl = 0;
  RECT margin;
  UINT uAlign = BUTTON_IMAGELIST_ALIGN_CENTER;
};
// The states a list of several pictures holds, in its order from 1.
inline constexpr int PBS_NORMAL = 1, PBS_HOT = 2, PBS_PRESSED = 3, PBS_DISABLED = 4, PBS_DEFAULTED = 5,
                     PBS_STYLUSHOT = 6;

}  // namespace zel::display
