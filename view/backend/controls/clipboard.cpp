/*
 * Carries values between scripts and the display layer's clipboard by way of a `ClipboardContent`,
 * whose `kind` tells which of its fields count. `read` fetches one and picks the conversion by its
 * kind; `write` checks the value, fills one and hands it over in a single call at the end. No
 * state is kept between calls.
 */
#include "view/backend/controls/clipboard.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/display/clipboard.h"
#include "platform/display/utf16.h"
#include "runtime/codec/image-codecs.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/file.h"
#include "runtime/datatypes/image-record.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/series.h"
#include "runtime/natives/routines.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/controls/file-lists.h"

namespace zel::view::clipboard {
namespace {

using Kind = display::ClipboardContent::Kind;

Cell image_of(image_codec::Decoded decoded) {
    // Only running out of memory raises an error; data that cannot be decoded for another reason
    // reads as none.
    if (!decoded.bitmap) {
        if (decoded.failure == image_codec::Failure::no_memory) raise(ErrorId::internal_no_memory);
        return none_cell;
    }
    return image::cell(imaging::make_record(std::move(*decoded.bitmap)));
}

Cell image_of_pixels(int width, int height, const std::vector<uint32_t>& argb) {
    // The signs are tested before the casts, since -1 as a u32 would be 4294967295. The upper
    // limit keeps each side within what an image record allows.
    if (width <= 0 || height <= 0 || static_cast<u32>(width) > imaging::max_side ||
        static_cast<u32>(height) > imaging::max_side)
        return none_cell;
    // ARGB words in memory order are the straight BGRA bytes an image record keeps.
    return image::cell(imaging::make_from_memory(static_cast<u32>(width), static_cast<u32>(height), 0,
                                                 reinterpret_cast<const u8*>(argb.data())));
}

// An image as the clipboard takes it: its pixels, and the same encoded as PNG.
void put_image(const Cell& image, display::ClipboardContent& content) {
    content.kind = Kind::pixels;
    const u32 width = image::width(image);
    const u32 height = image::height(image);
    // An image without area leaves the content marked as pixels, but with no size, pixels or PNG
    // filled in.
    if (width == 0 || height == 0) return;
    content.width = static_cast<int>(width);
    content.height = static_cast<int>(height);
    // The product is taken in `size_t` so that it is not cut to 32 bits. Each pixel is one
    // four-byte word, hence the factor 4 in the copy: a 10 by 5 image has 50 words and copies 200
    // bytes.
    content.pixels.resize(std::size_t{width} * height);
    std::memcpy(content.pixels.data(), imaging::pixels(as_series(image).node), content.pixels.size() * 4);
    const auto png = image_codec::encode(reinterpret_cast<const u8*>(content.pixels.data()), width, height,
                                         image_codec::Format::png);
    // The PNG form is an extra: when encoding fails, the plain pixels still go out by themselves.
    if (png) {
        content.encoded.assign(png->begin(), png->end());
        content.encoding = u"PNG";
    }
}

// Every value of the block from its position, as the platform path it names.
void put_files(const Cell& block, display::ClipboardContent& content) {
    content.kind = Kind::files;
    // The length counts from the block's position, so the index is added back to reach each cell.
    const i32 n = block::length(block);
    for (i32 i = 0; i < n; ++i) {
        const Cell value = *block::cell_at(block, as_series(block).index + static_cast<u32>(i));
        // Any string type is accepted as a name, not just file!. An error part way through leaves
        // the clipboard as it was, because `write` hands the content over only after the whole
        // block is converted.
        if (!series::any_string(value.type())) raise(ErrorId::script_invalid_arg, &value);
        content.files.push_back(display::utf16_of(file::os_path(value)));
    }
}

}  // namespace

void read(Cell& result) {
    // Set first, so that a clipboard that cannot be read and a content of kind `none` both end as
    // none without further work.
    result = none_cell;
    const std::optional<display::ClipboardContent> content = display::read_clipboard();
    if (!content) return;
    switch (content->kind) {
    case Kind::none: return;
    case Kind::text: result = unicode::string_of_utf8(display::utf8_of(content->text)); return;
    // The paths are turned into a block of file! values, the reverse of what `put_files` does.
    case Kind::files: result = gui::zel_files(content->files); return;
    case Kind::encoded_image:
        result = image_of(image_codec::decode(
            {reinterpret_cast<const u8*>(content->encoded.data()), content->encoded.size()}));
        return;
    case Kind::pixels: result = image_of_pixels(content->width, content->height, content->pixels); return;
    }
}

void write(const Cell& data, Cell& result) {
    // Must come before the switch, which has no error branch of its own for types it does not
    // list.
    routines::check_clipboard_value(data);
    display::ClipboardContent content;
    switch (data.type()) {
    case Type::string:
        content.kind = Kind::text;
        content.text = display::utf16_of(unicode::utf8_of(data));
        break;
    case Type::block: put_files(data, content); break;
    case Type::image: put_image(data, content); break;
    // None arrives here and leaves the content as constructed, so handing it over just empties the
    // clipboard.
    default: break;
    }
    result = logic::cell(display::write_clipboard(content));
}

}  // namespace zel::view::clipboard
