#include "view/backend/controls/menu.h"

#include "platform/display/message-loop.h"
#include "platform/display/utf16.h"
#include "platform/display/window.h"
#include "runtime/core/cell-views.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/word.h"
#include "runtime/text/cycle.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/faces/facets.h"
#include "view/backend/windows/events.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui::menu {
namespace {

using namespace display;

// The last highlight (position and menu), the window whose context menu is open, that
// menu, and where the right press that opened it was.
int selected_item = -1;
HMENU selected_menu = 0;
HWND context_window = 0;
HMENU context_menu = 0;
POINT press_client, press_screen;
bool answering_context = false;

bool is_word(const Cell& value, const char* name) { return value.is(Type::word) && word::is_named(value, name); }

void insert(HMENU menu, UINT position, MENUITEMINFO& info) {
    info.wID = position;
    InsertMenuItem(menu, position, 1, &info);
}

void drop_context_menu() {
    if (context_menu) DestroyMenu(context_menu);
    context_menu = 0;
    context_window = 0;
}

// The items of a menu block, into `menu`; submenus are built as they come.
void fill(const Cell& block, HMENU menu) {
    const u32 start = as_series(block).index;
    const i32 length = block::length(block);
    UINT position = 0;
    for (i32 i = 0; i < length; ++i) {
        const Cell value = *block::cell_at(block, start + static_cast<u32>(i));
        MENUITEMINFO info;
        if (is_word(value, "---")) {
            info.fMask = MIIM_ID | MIIM_DATA | MIIM_FTYPE;
            info.fType = MFT_SEPARATOR;
            info.dwItemData = events::no_item_word;
            insert(menu, position++, info);
            continue;
        }
        if (!value.is(Type::string)) continue;
        info.fMask = MIIM_STRING | MIIM_ID | MIIM_DATA | MIIM_FTYPE;
        info.dwTypeData = utf16_of(unicode::utf8_of(value));
        info.dwItemData = events::no_item_word;
        // The value after a caption: its submenu, or its word (the separator word stays one).
        if (i + 1 < length) {
            const Cell next = *block::cell_at(block, start + static_cast<u32>(i) + 1);
            if (next.is(Type::block)) {
                info.fMask |= MIIM_SUBMENU;
                info.hSubMenu = build(next, CreatePopupMenu());
                ++i;
            } else if (next.is(Type::word) && !is_word(next, "---")) {
                info.dwItemData = next.w2;
                ++i;
            }
        }
        insert(menu, position++, info);
    }
}

}  // namespace

HMENU build(const Cell& block, HMENU menu) {
    if (!block.is(Type::block)) return 0;
    // A block met again inside itself would nest menus for ever: the cycle is an error, and
    // the menu filled so far goes with it.
    const Node node = as_series(block).node;
    try {
        cycle::refuse_cycle(node);
        const cycle::Entry guard(node);
        fill(block, menu);
    } catch (...) {
        DestroyMenu(menu);
        throw;
    }
    return menu;
}

bool is_bar(const Cell& block, const Cell& type) {
    if (!is_word(type, "window") || !block.is(Type::block) || block::length(block) <= 0) return false;
    return !is_word(*block::cell_at(block, as_series(block).index), "popup");
}

HMENU make_bar(const Cell& face) {
    const Cell block = object_field(face, face_field::menu);
    if (!is_bar(block, object_field(face, face_field::type))) return 0;
    return build(block, CreateMenu());
}

void update_bar(HWND window, const Cell& face) {
    const HMENU old = GetMenu(window);
    // The new bar goes in before the old one is destroyed, so that a rebuilt bar leaves the
    // client area as it was.
    SetMenu(window, make_bar(face));
    if (old) DestroyMenu(old);
}

void pressed(const MSG& message) {
    press_client = {GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
    press_screen = press_client;
    ClientToScreen(message.hwnd, &press_screen);
    clear_selection();
}

bool open_context(const MSG& message) {
    const HWND window = message.hwnd;
    const std::optional<Cell> face = face_of(window);
    if (!face || !IsWindow(window)) return false;
    const Cell block = object_field(*face, face_field::menu);
    if (!block.is(Type::block) || is_bar(block, object_field(*face, face_field::type))) return false;
    drop_context_menu();
    context_menu = build(block, CreatePopupMenu());
    context_window = window;
    const HWND parent = GetParent(window);
    const HWND owner = parent ? parent : window;
    const HMENU menu = context_menu;
    TrackPopupMenuEx(menu, 0, press_screen.x, press_screen.y, owner, nullptr);
    // A dismissed menu posts no command: nothing will answer it.
    MSG pending;
    if (context_menu == menu && !PeekMessage(&pending, owner, WM_COMMAND, WM_COMMAND, PM_NOREMOVE))
        drop_context_menu();
    return true;
}

void record_selection(WPARAM wparam, LPARAM lparam) {
    if (wparam == menu_closed) return;
    selected_item = static_cast<SHORT>(LOWORD(wparam));
    selected_menu = static_cast<HMENU>(lparam);
}

void clear_selection() {
    selected_item = -1;
    selected_menu = 0;
}

bool command(HWND window, WPARAM wparam, LPARAM lparam) {
    if (lparam != 0 || LOWORD(wparam) >= 1000) return false;
    const bool context = context_menu != 0;
    if (!context && !GetMenu(window)) return false;
    MENUITEMINFO info;
    info.fMask = MIIM_DATA;
    u32 data = events::no_item_word;
    if (selected_item >= 0 && GetMenuItemInfo(selected_menu, static_cast<UINT>(selected_item), 1, &info))
        data = static_cast<u32>(info.dwItemData);
    const HWND target = context ? context_window : window;
    const DWORD pos = GetMessagePos();
    const MSG message{target, WM_COMMAND, wparam, lparam, static_cast<DWORD>(GetMessageTime()),
                      {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}, 0};
    struct Answering {
        bool saved = answering_context;
        explicit Answering(bool context) { answering_context = context; }
        ~Answering() { answering_context = saved; }
    } answering(context);
    // The context menu is gone before the actor runs, which may open another.
    if (context) {
        drop_context_menu();
        clear_selection();
    }
    events::dispatch(message, data, events::Code::menu);
    return true;
}

std::optional<POINT> opened_at() {
    if (!answering_context) return std::nullopt;
    return press_client;
}

Cell item_word(u32 data) {
    if (data == events::no_item_word) return none_cell;
    Cell out = none_cell;
    word::init_global(data, out);
    return out;
}

}  // namespace zel::gui::menu
