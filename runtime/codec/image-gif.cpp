// GIF through giflib: the first image of a file, with its own or the global palette and
// its transparent index, interlaced or not; written with its own colours when they fit in
// the palette, else quantised to 256 colours by giflib's quantiser, a pixel more than half
// transparent taking a reserved transparent index.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "runtime/codec/image-codecs.h"

namespace zel::image_codec {
namespace {

// The cursor giflib reads through, handed over as UserData. `at` grows only by what read_bytes
// copied, so it never passes bytes.size() and the subtraction there cannot wrap.
struct Source {
    std::span<const u8> bytes;
    std::size_t at = 0;
};

// Near the end this returns fewer than n bytes, and 0 once all are used; giflib takes a short read
// as an error, which is how a truncated file gets refused.
int read_bytes(GifFileType* gif, GifByteType* out, int n) {
    auto* s = static_cast<Source*>(gif->UserData);
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), s->bytes.size() - s->at);
    std::memcpy(out, s->bytes.data() + s->at, count);
    s->at += count;
    return static_cast<int>(count);
}

int write_bytes(GifFileType* gif, const GifByteType* in, int n) {
    auto* out = static_cast<std::vector<u8>*>(gif->UserData);
    out->insert(out->end(), in, in + n);
    return n;
}

// Closes the decoder on every return path of decode_gif. Closing also frees the palettes giflib
// owns, so no pointer to them may be used afterwards.
struct Closer {
    GifFileType* gif;
    ~Closer() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// Skips extensions up to the first image, keeping the transparent index of the last
// graphic control block seen.
bool find_image(GifFileType* gif, int& transparent) {
    while (true) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        // Reading the descriptor fills gif->Image and leaves the stream at the first line of
        // pixels, where decode_gif goes on.
        if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
        // The block's first byte is its length and the data starts at block + 1.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock gcb;
            // A control block without transparency gives NO_TRANSPARENT_COLOR, so it also clears
            // an index set by an earlier one.
            if (DGifExtensionToGCB(block[0], block + 1, &gcb) != GIF_ERROR) transparent = gcb.TransparentColor;
        }
        // All sub-blocks must be read up to the null that ends them, or the next record type would
        // be taken from extension data.
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        }
    }
}

// The palette of the image's own colours, with each opaque pixel's index, when there are
// at most `size` of them: the quantiser would move every colour onto its 5-bit grid.
bool exact_palette(const u8* bgra, u64 count, int size, GifColorType* palette, GifByteType* indices) {
    std::unordered_map<u32, GifByteType> seen;
    for (u64 i = 0; i < count; ++i) {
        const u8* p = bgra + i * 4;
        // Such pixels use up no palette entry and their index stays as it was; encode_gif sets it
        // afterwards.
        if (p[3] < 128) continue;
        const u32 key = u32{p[2]} << 16 | u32{p[1]} << 8 | p[0];
        // A new colour gets the count of colours before it, so the first is 0. With size 256, the
        // 257th would wrap to index 0, but the check below returns before it is stored.
        auto [at, added] = seen.try_emplace(key, static_cast<GifByteType>(seen.size()));
        if (added) {
            if (seen.size() > static_cast<std::size_t>(size)) return false;
            palette[at->second] = GifColorType{p[2], p[1], p[0]};
        }
        indices[i] = at->second;
    }
    return true;
}

}  // namespace

Decoded decode_gif(std::span<const u8> bytes) {
    Source source{bytes};
    int error = 0;
    Closer c{DGifOpen(&source, read_bytes, &error)};
    GifFileType* gif = c.gif;
    // NO_TRANSPARENT_COLOR is -1, which no pixel index equals, so without a control block no pixel
    // is made transparent.
    int transparent = NO_TRANSPARENT_COLOR;
    if (!gif || !find_image(gif, transparent)) return {};
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0) return {};
    // With neither palette, colours is 0 and map is never dereferenced: each pixel not transparent
    // becomes opaque black.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    const int colours = map ? map->ColorCount : 0;
    // The bitmap has the size of the image itself, not of the GIF's screen, and its offset on that
    // screen is not applied.
    Allocation a = allocate(static_cast<u32>(d.Width), static_cast<u32>(d.Height));
    if (!a.bitmap) return {std::nullopt, a.failure};
    Bitmap& out = *a.bitmap;
    std::vector<GifPixelType> line(out.width);
    // Lines must be read in file order, since giflib hands out the next one at each call; y only
    // says where that line is stored.
    auto put_row = [&](u32 y) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return false;
        u8* dst = out.row(y);
        for (u32 x = 0; x < out.width; ++x, dst += 4) {
            const int index = line[x];
            // Tested before the palette, so a transparent index works even when it lies beyond the
            // last colour.
            if (index == transparent) {
                std::memset(dst, 0, 4);
            } else if (index < colours) {
                const GifColorType& e = map->Colors[index];
                dst[0] = e.Blue, dst[1] = e.Green, dst[2] = e.Red, dst[3] = 255;
            } else {
                dst[0] = dst[1] = dst[2] = 0, dst[3] = 255;
            }
        }
        return true;
    };
    if (d.Interlace) {
        // Interlaced lines come in four passes. For a height of 10 they fill rows 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9.
        static constexpr u32 start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (u32 pass = 0; pass < 4; ++pass)
            for (u32 y = start[pass]; y < out.height; y += step[pass])
                if (!put_row(y)) return {};
    } else {
        for (u32 y = 0; y < out.height; ++y)
            if (!put_row(y)) return {};
    }
    return {std::move(a.bitmap), Failure::bad_media};
}

std::optional<std::vector<u8>> encode_gif(const u8* bgra, u32 width, u32 height) {
    if (width > max_side || height > max_side) return std::nullopt;
    const u64 count = u64{width} * height;
    std::vector<GifByteType> r(count), g(count), b(count), indices(count);
    bool any_transparent = false;
    for (u64 i = 0; i < count; ++i) {
        b[i] = bgra[i * 4], g[i] = bgra[i * 4 + 1], r[i] = bgra[i * 4 + 2];
        any_transparent |= bgra[i * 4 + 3] < 128;
    }
    constexpr int transparent_index = 255;
    // With transparency only 255 colours may be used, indices 0 to 254, which keeps 255 free for
    // the transparent pixels.
    int size = any_transparent ? 255 : 256;
    GifColorType palette[256];
    // An exact palette may fill only a few entries, yet all 256 are copied into the colour map
    // below.
    std::memset(palette, 0, sizeof palette);
    // The quantiser runs only when the exact palette does not fit, and it replaces the indices
    // left by that unfinished attempt.
    if (!exact_palette(bgra, count, size, palette, indices.data()) &&
        GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &size, r.data(), g.data(),
                          b.data(), indices.data(), palette) == GIF_ERROR)
        return std::nullopt;
    // Has to follow the quantiser, which gives every pixel a colour index, transparent ones
    // included.
    if (any_transparent)
        for (u64 i = 0; i < count; ++i)
            if (bgra[i * 4 + 3] < 128) indices[i] = transparent_index;
    // giflib accepts only powers of two as a map's size, so the full 256 are passed even when
    // fewer colours are in use.
    ColorMapObject* map = GifMakeMapObject(256, palette);
    if (!map) return std::nullopt;
    std::vector<u8> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_bytes, &error);
    bool ok = gif != nullptr;
    if (ok) {
        // Selects GIF89a, which the graphic control extension belongs to. It must come before the
        // screen descriptor, as the version is written along with it.
        EGifSetGifVersion(gif, true);
        ok = EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map) != GIF_ERROR;
        if (ok && any_transparent) {
            // A control block applies to the image after it, so it is written before the image
            // descriptor.
            GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparent_index};
            GifByteType extension[4];
            EGifGCBToExtension(&gcb, extension);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_ERROR;
        }
        ok = ok && EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), false, nullptr) !=
                       GIF_ERROR;
        for (u32 y = 0; ok && y < height; ++y)
            ok = EGifPutLine(gif, indices.data() + u64{y} * width, static_cast<int>(width)) != GIF_ERROR;
        // The close stands left of `&& ok` so that it runs after a failed step too, freeing the
        // encoder; on success it also writes the trailer.
        ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    }
    GifFreeMapObject(map);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace zel::image_codec
