#include "view/backend/controls/range-faces.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/display/controls/controls.h"
#include "platform/display/controls/progress.h"
#include "platform/display/controls/scroll-bar-control.h"
#include "platform/display/controls/trackbar.h"
#include "platform/display/input.h"
#include "platform/display/message-loop.h"
#include "platform/display/system.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "view/backend/faces/facets.h"
#include "view/backend/faces/points.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::range_faces {
namespace {

using namespace display;
using events::Code;

// A scroller's arrows move it by this share of its range when its face has no `steps`.
constexpr double default_step = 0.1;

bool is_slider(const Cell& face) { return face_type_is(face, "slider"); }
bool is_scroller(const Cell& face) { return face_type_is(face, "scroller"); }

// The length a slider or progress bar counts over, the larger of the face's width and
// height, and whether the face stands upright.
int length_of(const Cell& face, bool& vertical) {
    const Extent size = extent_of(object_field(face, face_field::size)).value_or(Extent{});
    vertical = size.height > size.width;
    return static_cast<int>(std::clamp(std::max(size.width, size.height), 0.0, 65535.0));
}

// A share of 0 to 1 from a number (integer!, float! or percent!); -1 for anything else.
double share_of(const Cell& value) {
    double v = 0;
    if (value.is(Type::integer))
        v = integer::get(value);
    else if (value.is(Type::float_) || value.is(Type::percent))
        v = float_::get(value);
    else
        return -1;
    return std::isnan(v) ? -1 : std::clamp(v, 0.0, 1.0);
}

// The position `data` stands for: its share of the length, truncated (0 when `data` is no
// float! or percent!); an upright slider counts from the bottom (its trackbar's minimum is
// at the top), an upright progress bar fills from the bottom itself.
int position_of(const Cell& face, int length, bool vertical) {
    vertical = vertical && is_slider(face);
    const Cell data = object_field(face, face_field::data);
    int position = 0;
    if (data.is(Type::float_) || data.is(Type::percent)) {
        const double share = std::isnan(float_::get(data)) ? 0.0 : std::clamp(float_::get(data), 0.0, 1.0);
        position = static_cast<int>(share * length);
    }
    return vertical ? length - position : position;
}

// A slider's or progress bar's range from its length, and its position from `data`.
void set_range(HWND window, const Cell& face) {
    bool vertical = false;
    const int length = length_of(face, vertical);
    if (is_slider(face)) {
        SendMessage(window, TBM_SETRANGE, 1, MAKELPARAM(0, length));
        SendMessage(window, TBM_SETPOS, 1, position_of(face, length, vertical));
    } else {
        SendMessage(window, PBM_SETRANGE, 0, MAKELPARAM(0, length));
        SendMessage(window, PBM_SETPOS, static_cast<WPARAM>(position_of(face, length, vertical)), 0);
    }
}

void set_position(HWND window, const Cell& face) {
    const Cell data = object_field(face, face_field::data);
    if (!data.is(Type::float_) && !data.is(Type::percent)) return;
    bool vertical = false;
    const int length = length_of(face, vertical);
    const int position = position_of(face, length, vertical);
    if (is_slider(face))
        SendMessage(window, TBM_SETPOS, 1, position);
    else
        SendMessage(window, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

SCROLLINFO bar_info(HWND window) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    GetScrollInfo(window, SB_CTL, &info);
    return info;
}

// A scroller's `data`: its position's share of the range.
void take_scroller_data(HWND window, const Cell& face) {
    const SCROLLINFO info = bar_info(window);
    const double span = static_cast<double>(info.nMax) - info.nMin;
    store_field_quietly(face, face_field::data, float_::cell(span > 0 ? (info.nPos - info.nMin) / span : 0.0));
}

// A slider's `data` from its position: a percent! unless it held a float!.
void take_slider_data(HWND window, const Cell& face) {
    bool vertical = false;
    const int length = length_of(face, vertical);
    const auto position = static_cast<int>(SendMessage(window, TBM_GETPOS, 0, 0));
    const double share = length > 0 ? static_cast<double>(vertical ? length - position : position) / length : 0.0;
    const Type type = object_field(face, face_field::data).is(Type::float_) ? Type::float_ : Type::percent;
    store_field_quietly(face, face_field::data, float_::cell(share, type));
}

// The share of the range a scroller's arrows move it by: the first field after the standard
// face fields, which the scroller style names `steps`.
double step_of(const Cell& face) {
    const double step = share_of(object_field(face, face_field::on_deep_change + 1));
    return step < 0 ? default_step : step;
}

// A scroller's bar moved by the part pressed: an arrow by its step (kept in the range), a
// page by `selected` (the bar's page when `selected` is no number), the thumb to where it is
// dragged. The bar keeps the position where a whole page still shows, and `data` takes the
// position the bar kept, so that it never leaves 0 to 1.
void move_scroller(HWND window, const Cell& face, WORD code) {
    const SCROLLINFO info = bar_info(window);
    const double span = static_cast<double>(info.nMax) - info.nMin;
    double position = info.nPos;
    switch (code) {
    case SB_LINEUP:
    case SB_LINEDOWN: {
        const double step = span * step_of(face);
        position = std::clamp(position + (code == SB_LINEUP ? -step : step), static_cast<double>(info.nMin),
                              static_cast<double>(info.nMax));
        break;
    }
    case SB_PAGEUP:
    case SB_PAGEDOWN: {
        const double ratio = share_of(object_field(face, face_field::selected));
        const double page = ratio < 0 ? static_cast<double>(info.nPage) : span * ratio;
        position += code == SB_PAGEUP ? -page : page;
        break;
    }
    case SB_THUMBTRACK: position = info.nTrackPos; break;
    default: break;
    }
    SCROLLINFO moved;
    moved.fMask = SIF_POS;
    moved.nPos = static_cast<int>(
        std::clamp(std::round(position), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    SetScrollInfo(window, SB_CTL, &moved, 1);
    take_scroller_data(window, face);
}

void set_up_scroller(HWND window, const Cell& face) {
    double ratio = share_of(object_field(face, face_field::selected));
    if (ratio < 0) {
        ratio = 0.1;
        store_field_quietly(face, face_field::selected, float_::cell(ratio, Type::percent));
    }
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = 100;
    info.nPage = static_cast<UINT>(std::lround(ratio * 100));
    info.nPos = 0;
    SetScrollInfo(window, SB_CTL, &info, 1);
    store_field_quietly(face, face_field::data, float_::cell(0.0));
}

// A scroller's `data` (a float! only) places its thumb; its `selected` (a number) sizes its
// page.
void apply_scroller(HWND window, const Cell& face, u32 changed) {
    const SCROLLINFO info = bar_info(window);
    const double span = static_cast<double>(info.nMax) - info.nMin;
    SCROLLINFO out;
    if (changed & (1u << face_field::data)) {
        const Cell data = object_field(face, face_field::data);
        if (data.is(Type::float_) && !std::isnan(float_::get(data))) {
            out.fMask = SIF_POS;
            out.nPos = info.nMin + static_cast<int>(std::lround(std::clamp(float_::get(data), 0.0, 1.0) * span));
            SetScrollInfo(window, SB_CTL, &out, 1);
        }
    }
    if (changed & (1u << face_field::selected)) {
        const double ratio = share_of(object_field(face, face_field::selected));
        if (ratio >= 0) {
            out.fMask = SIF_PAGE;
            out.nPage = static_cast<UINT>(std::lround(span * ratio));
            SetScrollInfo(window, SB_CTL, &out, 1);
        }
    }
}

}  // namespace

bool is_range(const Cell& face) {
    return is_slider(face) || is_scroller(face) || face_type_is(face, "progress");
}

DWORD styles(const Cell& face, double width, double height) {
    if (height <= width) return 0;
    if (is_slider(face)) return TBS_VERT | TBS_DOWNISLEFT;
    if (is_scroller(face)) return SBS_VERT;
    return face_type_is(face, "progress") ? PBS_VERTICAL : 0;
}

void set_up(HWND window, const Cell& face) {
    if (is_scroller(face))
        set_up_scroller(window, face);
    else
        set_range(window, face);
}

void apply(HWND window, const Cell& face, u32 changed) {
    if (is_scroller(face)) {
        apply_scroller(window, face, changed);
    } else if (changed & (1u << face_field::size)) {
        set_range(window, face);
    } else if (changed & (1u << face_field::data)) {
        set_position(window, face);
    }
}

bool scrolled(UINT message, WPARAM wparam, LPARAM lparam) {
    const auto control = static_cast<HWND>(lparam);
    const std::optional<Cell> found = control ? face_of(control) : std::nullopt;
    if (!found) return false;
    const Cell face = *found;
    const WORD code = LOWORD(wparam);
    if (is_slider(face)) {
        // The end of a press or a key, and a dragged thumb let go, move nothing more.
        if (code == TB_ENDTRACK || code == TB_THUMBPOSITION) return true;
        take_slider_data(control, face);
    } else if (is_scroller(face)) {
        if (code == SB_ENDSCROLL) return true;
        move_scroller(control, face, code);
    } else {
        return false;
    }
    const DWORD pos = GetMessagePos();
    const MSG current{control, message, wparam, lparam, static_cast<DWORD>(GetMessageTime()),
                      {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}, 0};
    events::dispatch(current, 0, Code::change);
    return true;
}

}  // namespace zel::gui::range_faces
