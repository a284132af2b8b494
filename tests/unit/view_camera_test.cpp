// Camera frames into pictures: YUYV in both ranges against python3's BT.601 formulas,
// MJPEG with and without its Huffman tables, raw BGRX made opaque, frames that do not
// decode refused; and the fit of a video into its window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "runtime/codec/image-codecs.h"
#include "view/backend/camera/camera.h"

namespace zel::gui {
namespace {

using camera::Frame;
using camera::Quantization;

// Builds small camera frames by hand, turns them into BGRA pictures with frame_to_picture and
// compares the bytes, then checks the rectangle that fit_video gives a video in its box. The YUYV
// test takes its expected colours from a Python script, whose printed output is collected here
// through a pipe. The MJPEG test encodes a picture, cuts the Huffman tables out and expects both
// versions to decode to the same pixels. The tests share no state, so they can run in any order.
std::string run(const std::string& command) {
    // A failed popen gives null: the loop then reads nothing, the result is empty, and unique_ptr
    // does not call pclose on null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char chunk[65536];
    size_t n;
    while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe.get())) > 0) out.append(chunk, n);
    return out;
}

TEST(CameraFrames, YuyvMatchesTheBt601FormulasInBothRanges) {
    std::istringstream table(run(std::string(PYTHON3) + " " + YUV_ORACLE));
    int rows = 0;
    for (int y, u, v; table >> y >> u >> v; ++rows) {
        // Each row holds Y, U and V, then blue, green and red for full range, then the same three
        // for limited range.
        int expected[2][3];
        for (auto& range : expected)
            for (int& c : range) table >> c;
        // Two pixels of equal luma share one U and one V, four bytes in all, so both must come out
        // identical.
        const uint8_t pair[4] = {static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(y),
                                 static_cast<uint8_t>(v)};
        const Quantization ranges[2] = {Quantization::full, Quantization::limited};
        for (int r = 0; r < 2; ++r) {
            CameraPicture picture;
            ASSERT_TRUE(frame_to_picture(Frame{camera::format_yuyv, 2, 1, 4, ranges[r], pair}, picture));
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(picture.bgra[static_cast<size_t>(c)], expected[r][c], 1)
                    << "Y " << y << " U " << u << " V " << v << (r ? " limited" : " full") << " byte " << c;
            EXPECT_EQ(picture.bgra[3], 255);
            EXPECT_EQ(0, std::memcmp(picture.bgra.data(), picture.bgra.data() + 4, 4));
        }
    }
    // Empty output would end the loop at once with nothing compared, so the row count has to be
    // checked as well.
    EXPECT_GT(rows, 1000) << "the oracle gave no table";
}

TEST(CameraFrames, YuyvWithoutAQuantizationIsLimitedAndRowsFollowTheStride) {
    // Two rows of two pixels, each row padded to 8 bytes: black and white of limited video.
    const uint8_t frame[16] = {16, 128, 16, 128, 0xEE, 0xEE, 0xEE, 0xEE, 235, 128, 235, 128, 0xEE, 0xEE, 0xEE, 0xEE};
    // Limited luma 16 must stretch to 0 and 235 to 255. The 0xEE padding would show up if the
    // second row were read from byte 4 instead of byte 8.
    CameraPicture picture;
    ASSERT_TRUE(frame_to_picture(Frame{camera::format_yuyv, 2, 2, 8, Quantization::standard, frame}, picture));
    ASSERT_EQ(picture.bgra.size(), 16u);
    EXPECT_EQ(picture.bgra[0], 0);
    EXPECT_EQ(picture.bgra[8], 255) << "the second row, top first";
}

// The JPEG without its DHT segments, as most cameras send their frames.
std::vector<uint8_t> without_huffman_tables(const std::vector<uint8_t>& jpeg) {
    // The first two bytes are the start-of-image marker, which has no length field.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const uint8_t marker = jpeg[i + 1];
        // Compressed data follows the start-of-scan header without a length of its own, so walking
        // by segments ends here and the rest is copied whole.
        if (marker == 0xDA) break;
        // The length is big-endian and counts its own two bytes but not the marker's: a length of
        // 17 means 19 bytes to step over.
        const size_t length = size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
        if (marker != 0xC4) out.insert(out.end(), jpeg.begin() + static_cast<long>(i), jpeg.begin() + static_cast<long>(i + 2 + length));
        i += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<long>(i), jpeg.end());
    return out;
}

TEST(CameraFrames, MjpegWithoutHuffmanTablesDecodesLikeTheFrameWithThem) {
    constexpr uint32_t w = 64, h = 48;
    std::vector<uint8_t> bgra(w * h * 4);
    // The products stay within a byte: blue reaches 63 * 4 = 252 and green 47 * 5 = 235.
    for (uint32_t i = 0; i < w * h; ++i) {
        bgra[i * 4] = static_cast<uint8_t>(i % w * 4), bgra[i * 4 + 1] = static_cast<uint8_t>(i / w * 5);
        bgra[i * 4 + 2] = static_cast<uint8_t>((i * 7) % 256), bgra[i * 4 + 3] = 255;
    }
    const auto jpeg = image_codec::encode(bgra.data(), w, h, image_codec::Format::jpeg);
    ASSERT_TRUE(jpeg);
    const auto stripped = without_huffman_tables(*jpeg);
    // If nothing had been cut out, the comparison below would pass without trying the missing
    // tables.
    ASSERT_LT(stripped.size(), jpeg->size()) << "the encoder wrote no Huffman tables to take out";
    CameraPicture with, without;
    ASSERT_TRUE(frame_to_picture(Frame{camera::format_mjpeg, w, h, 0, Quantization::standard, *jpeg}, with));
    ASSERT_TRUE(frame_to_picture(Frame{camera::format_mjpeg, w, h, 0, Quantization::standard, stripped}, without));
    EXPECT_EQ(without.width, w);
    EXPECT_EQ(without.height, h);
    EXPECT_EQ(with.bgra, without.bgra);
}

TEST(CameraFrames, RawFramesAreOpaqueAndFramesThatDoNotDecodeAreRefused) {
    const uint8_t bgrx[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    CameraPicture picture;
    ASSERT_TRUE(frame_to_picture(Frame{camera::format_bgrx, 2, 1, 8, Quantization::standard, bgrx}, picture));
    EXPECT_EQ(picture.bgra, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

    const uint8_t junk[16] = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11};
    const uint8_t yuyv[8] = {};
    struct Case {
        const char* what;
        Frame frame;
    } cases[] = {
        {"a broken JPEG", {camera::format_mjpeg, 8, 8, 0, Quantization::standard, junk}},
        {"a short YUYV frame", {camera::format_yuyv, 2, 2, 4, Quantization::standard, {yuyv, 6}}},
        {"an odd YUYV width", {camera::format_yuyv, 3, 1, 6, Quantization::standard, yuyv}},
        {"a stride below the width", {camera::format_bgra, 2, 1, 4, Quantization::standard, bgrx}},
        {"an unknown format", {camera::fourcc('N', 'V', '1', '2'), 2, 1, 2, Quantization::standard, yuyv}},
    };
    for (const Case& c : cases) {
        // The nines show that a refused frame leaves the caller's picture as it was.
        CameraPicture kept{1, 1, {9, 9, 9, 9}};
        EXPECT_FALSE(frame_to_picture(c.frame, kept)) << c.what;
        EXPECT_EQ(kept.bgra, (std::vector<uint8_t>{9, 9, 9, 9})) << c.what;
    }
}

// The ratio is width over height. For 640:480 in a 250x250 box the width fills the box, the height
// is 187.5 rounded to 188, and the remaining 62 rows leave 31 above.
TEST(CameraFrames, VideoIsFittedIntoItsBoxCentred) {
    struct Case {
        long box_w, box_h;
        double ratio;
        VideoPlace place;
    } cases[] = {
        {250, 250, 640.0 / 480, {0, 31, 250, 188}},
        {250, 250, 480.0 / 640, {31, 0, 188, 250}},
        {320, 240, 4.0 / 3, {0, 0, 320, 240}},
        {100, 50, 1.0, {25, 0, 50, 50}},
        {99, 50, 1.0, {25, 0, 50, 50}},  // 24.5 rounds up
    };
    for (const Case& c : cases) {
        const VideoPlace got = fit_video(c.box_w, c.box_h, c.ratio);
        EXPECT_EQ((std::vector<long>{got.left, got.top, got.width, got.height}),
                  (std::vector<long>{c.place.left, c.place.top, c.place.width, c.place.height}))
            << c.box_w << "x" << c.box_h << " at " << c.ratio;
    }
}

}  // namespace
}  // namespace zel::gui
