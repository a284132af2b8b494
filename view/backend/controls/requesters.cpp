/*
 * Runs the display layer's file, folder and font dialogs and turns their outcome into script
 * values, none when no choice comes back. Each request reads its arguments by position from
 * `args`, fills a dialog record, calls the dialog and writes `result`; paths go in through
 * `path_of` and come back as file values through `zel_files`. The only state kept here between
 * calls is the folder remembered by the folder request. A second path parses a text of prepared
 * answers with the language's own scanner and pushes them to `display::dialog_answers`, all of
 * them or, if one is wrong, none.
 */
#include "view/backend/controls/requesters.h"

#include <cstdio>
#include <vector>

#include "platform/display/controls/dialogs.h"
#include "platform/display/input.h"
#include "platform/display/utf16.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/file.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/standard.h"
#include "runtime/datatypes/word.h"
#include "runtime/eval/exits.h"
#include "runtime/lexer/lexer.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/controls/file-lists.h"
#include "view/backend/faces/facets.h"
#include "view/backend/text/font.h"
#include "view/backend/windows/dpi.h"
#include "view/backend/windows/events.h"

namespace zel::gui {
namespace {

using display::dialog_answers::Answer;

// Offered when the script gives no filter block.
const std::pair<std::u16string, std::u16string> default_filters[] = {
    {u"All files", u"*.*"},
    {u"Zel scripts", u"*.zel;*.zels"},
    {u"Lurin scripts", u"*.lu"},
    {u"Text files", u"*.txt"},
};

// The font dialog opens on the fixed font at this size without a font to start from.
constexpr int start_points = 11;

// The folder last chosen with keep?, a path of the system.
std::u16string remembered_folder;

std::u16string text_of(const Cell& string) { return display::utf16_of(unicode::utf8_of(string)); }

bool is_name(const Cell& value) { return value.is(Type::string) || value.is(Type::file); }

// A file! or string! as the system's path.
std::u16string path_of(const Cell& name) { return display::utf16_of(file::os_path(name)); }

// A filter block's values, labels and patterns in turn; each must be a string! or a file!.
// A label left without its pattern is dropped.
std::vector<std::pair<std::u16string, std::u16string>> filters_of(const Cell& block) {
    std::vector<std::u16string> texts;
    // Reading starts at the block's current position, not its head, so a block that was moved
    // forward gives only the values from there on.
    const u32 head = as_series(block).index, n = series::buffer_length(block);
    for (u32 i = head; i < n; ++i) {
        const Cell value = *block::cell_at(block, i);
        if (!is_name(value)) raise(ErrorId::script_invalid_arg, &value);
        texts.push_back(text_of(value));
    }
    std::vector<std::pair<std::u16string, std::u16string>> filters;
    // The bound `i + 1` is what drops an unpaired label: five values give the pairs 0-1 and 2-3,
    // and value 4 is left out.
    for (size_t i = 0; i + 1 < texts.size(); i += 2) filters.emplace_back(texts[i], texts[i + 1]);
    return filters;
}

// Sends the one path through the same conversion as a list of paths and takes the first value of
// the block that comes back.
Cell file_of(const std::u16string& path) {
    const Cell files = zel_files({path});
    return *block::cell_at(files, as_series(files).index);
}

// A font's style as a script writes it: bold, italic, a block of both, or none.
Cell style_of(const display::LOGFONT& font) {
    // Only a weight of exactly FW_BOLD counts as bold; a lighter or heavier weight is reported as
    // not bold.
    const bool bold = font.lfWeight == display::FW_BOLD, italic = font.lfItalic != 0;
    if (!bold && !italic) return none_cell;
    // One of the two is set here, since neither was handled above; both together fall through to
    // the block.
    if (bold != italic) return word::make_global(bold ? "bold" : "italic");
    Cell style;
    block::make_at(&style, 2);
    block::append_value(style, word::make_global("bold"));
    block::append_value(style, word::make_global("italic"));
    return style;
}

// The font the dialog opens on: the start font's own, when it was made, else the fixed
// font at 11 points.
display::LOGFONT opening_font(const Cell& selected) {
    display::LOGFONT font;
    // `font::made` is asked only about an object, so any other start value goes straight to the
    // fixed font.
    const display::HFONT made = selected.is(Type::object) ? font::made(selected) : 0;
    if (made && display::GetObject(made, &font)) return font;
    font = {};
    const Cell* fixed =
        standard::system_value({standard::Field::system_view, standard::Field::view_fonts, standard::Field::fonts_fixed});
    if (fixed && fixed->is(Type::string)) font.lfFaceName = text_of(*fixed);
    // A negative height asks for the character height rather than the cell height. The division
    // truncates before the sign is applied: at 96 dpi, 11 * 96 / 72 gives 14, so the height is
    // -14. The cast to a signed type keeps the negation from wrapping.
    font.lfHeight = -(start_points * static_cast<i32>(dpi::current()) / 72);
    font.lfCharSet = display::DEFAULT_CHARSET;
    return font;
}

// An answer as a value of the answers file gives it; false for a value that is none.
bool answer_of(const Cell& value, Answer& answer) {
    if (word::is_named(value, "none")) return answer.kind = Answer::Kind::cancel, true;
    if (word::is_named(value, "ok")) return answer.kind = Answer::Kind::accept, true;
    if (value.is(Type::integer)) {
        answer.kind = Answer::Kind::button;
        answer.button = integer::get(value);
        return true;
    }
    if (value.is(Type::file)) {
        answer.kind = Answer::Kind::names;
        answer.names = {text_of(value)};
        return true;
    }
    if (!value.is(Type::block) || block::length(value) == 0) return false;
    const u32 head = as_series(value).index, n = series::buffer_length(value);
    const Cell first = *block::cell_at(value, head);
    // The first value decides how the block is read: once it is a file, a later value of another
    // type refuses the whole block instead of ending the list.
    if (first.is(Type::file)) {
        answer.kind = Answer::Kind::names;
        for (u32 i = head; i < n; ++i) {
            const Cell name = *block::cell_at(value, i);
            if (!name.is(Type::file)) return false;
            answer.names.push_back(text_of(name));
        }
        return true;
    }
    if (n - head != 3 || !first.is(Type::string)) return false;
    const Cell size = *block::cell_at(value, head + 1), style = *block::cell_at(value, head + 2);
    if (!size.is(Type::integer)) return false;
    answer.kind = Answer::Kind::font;
    answer.family = text_of(first);
    answer.points = integer::get(size);
    // Sets the flag a style word names; `none` is accepted and sets nothing, and anything else is
    // refused.
    const auto take_word = [&answer](const Cell& item) {
        if (word::is_named(item, "bold")) answer.bold = true;
        else if (word::is_named(item, "italic")) answer.italic = true;
        else return word::is_named(item, "none");
        return true;
    };
    // A style is one word or a block of them; an empty block passes and leaves both flags as they
    // were.
    if (!style.is(Type::block)) return take_word(style);
    const u32 style_end = series::buffer_length(style);
    for (u32 i = as_series(style).index; i < style_end; ++i)
        if (!take_word(*block::cell_at(style, i))) return false;
    return true;
}

}  // namespace

void request_file(const Cell&, const Cell* args, Cell& result) {
    events::release_held_press();
    const Cell title = args[0], name = args[1], filter = args[2];
    const bool save = as_logic(args[3]).value, multi = as_logic(args[4]).value;
    display::OPENFILENAME record;
    record.hwndOwner = display::GetForegroundWindow();
    if (title.is(Type::string)) record.lpstrTitle = text_of(title);
    if (is_name(name)) {
        // The folder before the last "/", the name after it.
        const std::u16string path = path_of(name);
        // "/home/a.txt" opens in "/home" with "a.txt" as the name. A slash at position 0 must stay
        // as the folder "/", because the part before it is empty.
        const size_t slash = path.rfind(u'/');
        if (slash == std::u16string::npos) {
            record.lpstrFile = {path};
        } else {
            record.lpstrInitialDir = slash == 0 ? u"/" : path.substr(0, slash);
            record.lpstrFile = {path.substr(slash + 1)};
        }
    }
    if (filter.is(Type::block)) record.filters = filters_of(filter);
    else record.filters.assign(std::begin(default_filters), std::end(default_filters));
    record.Flags = display::OFN_EXPLORER | display::OFN_NOCHANGEDIR | display::OFN_HIDEREADONLY |
                   (multi ? display::OFN_ALLOWMULTISELECT : 0);
    // An empty list counts as a cancel too; the `front()` calls below rely on at least one entry.
    if (!(save ? display::GetSaveFileName(&record) : display::GetOpenFileName(&record)) || record.lpstrFile.empty()) {
        result = none_cell;
        return;
    }
    // The shape of the result follows the request, not the number chosen: without `multi` a single
    // file value, with it a block even for one file.
    if (!multi) {
        result = file_of(record.lpstrFile.front());
        return;
    }
    if (record.lpstrFile.size() == 1) {
        result = zel_files(record.lpstrFile);
        return;
    }
    // A folder and the names chosen in it.
    std::u16string folder = record.lpstrFile.front();
    // The separator is added only when absent, so the root folder "/" does not become "//".
    if (folder.empty() || folder.back() != u'/') folder += u'/';
    std::vector<std::u16string> paths;
    // Entry 0 is the folder itself, so the names start at 1.
    for (size_t i = 1; i < record.lpstrFile.size(); ++i) paths.push_back(folder + record.lpstrFile[i]);
    result = zel_files(paths);
}

void request_dir(const Cell&, const Cell* args, Cell& result) {
    events::release_held_press();
    const Cell title = args[0], dir = args[1];
    const bool keep = as_logic(args[3]).value;
    display::BROWSEINFO info;
    info.hwndOwner = display::GetForegroundWindow();
    if (title.is(Type::string)) info.lpszTitle = text_of(title);
    info.ulFlags = display::BIF_RETURNONLYFSDIRS | display::BIF_NEWDIALOGSTYLE | display::BIF_EDITBOX;
    // With `keep`, a folder remembered earlier wins over the `dir` argument, which then serves
    // only until a first choice has been kept.
    if (keep && !remembered_folder.empty()) info.selection = remembered_folder;
    else if (is_name(dir)) info.selection = path_of(dir);
    std::optional<std::u16string> chosen = display::SHBrowseForFolder(info);
    if (!chosen) {
        result = none_cell;
        return;
    }
    // Stored before the slash is added below, so the next dialog starts from the path just as this
    // one returned it. A cancelled dialog returns earlier and leaves the remembered folder alone.
    if (keep) remembered_folder = *chosen;
    if (chosen->empty() || chosen->back() != u'/') *chosen += u'/';
    result = file_of(*chosen);
}

// `args[0]` is the font object that is filled in and returned, `args[1]` the font to start from,
// and `args[2]` limits the choice to fixed-pitch fonts. A cancel returns before any field is
// stored, so the object stays unchanged.
void request_font(const Cell&, const Cell* args, Cell& result) {
    events::release_held_press();
    const Cell font = args[0];
    display::LOGFONT chosen = opening_font(args[1]);
    display::CHOOSEFONT record;
    record.hwndOwner = display::GetForegroundWindow();
    // The same structure carries the opening font in and the chosen one out.
    record.lpLogFont = &chosen;
    record.Flags = display::CF_SCREENFONTS | display::CF_INITTOLOGFONTSTRUCT |
                   (as_logic(args[2]).value ? display::CF_FIXEDPITCHONLY : 0);
    if (!display::ChooseFont(&record)) {
        result = none_cell;
        return;
    }
    store_field(font, font_field::name, unicode::string_of_utf8(display::utf8_of(chosen.lfFaceName)));
    // The dialog reports tenths of a point, and the division drops the fraction: 120 becomes 12,
    // 105 becomes 10.
    store_field(font, font_field::size, integer::cell(record.iPointSize / 10));
    store_field(font, font_field::style, style_of(chosen));
    result = font;
}

// Returns an empty string on success, otherwise a message that starts with the path; the reasons
// from `queue_answer_text` begin with a colon so that they can be appended directly.
std::string queue_answers(const char* path) {
    const std::string refusal = std::string("ZEL_REQUESTER_ANSWERS: ") + path;
    std::string text;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return refusal + ": cannot be read";
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    std::fclose(f);
    const std::string why = queue_answer_text(text);
    return why.empty() ? why : refusal + why;
}

std::string queue_answer_text(const std::string& text) {
    std::vector<Answer> answers;
    // Taken before scanning, so that the handler below can put the exit state back after a caught
    // `Throw`.
    const exits::Mark mark = exits::mark();
    try {
        const Cell values =
            lexer::scan_utf8(reinterpret_cast<const u8*>(text.data()), static_cast<u32>(text.size()), {}).value;
        const u32 n = series::buffer_length(values);
        for (u32 i = as_series(values).index; i < n; ++i) {
            Answer answer;
            // The position in the message counts from 1, while `i` counts from 0.
            if (!answer_of(*block::cell_at(values, i), answer))
                return ": value " + std::to_string(i + 1) + " is no answer";
            answers.push_back(std::move(answer));
        }
    } catch (const Throw&) {
        exits::restore(mark);
        return ": cannot be loaded";
    }
    // Pushed only once every value has been accepted, so a bad value late in the text leaves
    // nothing of it queued.
    for (Answer& answer : answers) display::dialog_answers::push(std::move(answer));
    return {};
}

}  // namespace zel::gui
