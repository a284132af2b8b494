#include <gtest/gtest.h>

#include <string>

#include "runtime/text/base-codecs.h"

using namespace zel;

namespace {

// enbase writes the digits into a text of this size, and debase the bytes into a binary
// of the decoded size of the digits: neither may be below what the codec writes. Every
// encoding decodes back to its bytes.
TEST(BaseCodecs, SizesBoundTheCodecs) {
    std::string bytes;
    for (u32 n = 0; n < 70; ++n) {
        for (const u32 base : {2u, 16u, 58u, 64u}) {
            std::string text(base_codec::encoded_size(base, n), '\0');
            const std::size_t written =
                base_codec::encode(base, reinterpret_cast<const u8*>(bytes.data()), n, reinterpret_cast<u8*>(text.data()));
            if (base == 58) {
                EXPECT_LE(written, text.size()) << n;
            } else {
                EXPECT_EQ(written, text.size()) << "base " << base << ", " << n << " bytes";
            }
            text.resize(written);
            std::string decoded(base_codec::decoded_size(base, written), '\0');
            std::size_t count = 0;
            EXPECT_TRUE(base_codec::decode(base, text, reinterpret_cast<u8*>(decoded.data()), count)) << text;
            EXPECT_EQ(decoded.substr(0, count), bytes) << "base " << base << ", " << n << " bytes";
        }
        bytes.push_back(static_cast<char>(n * 37 + 255));
    }
}

TEST(BaseCodecs, EncodedSizeIsComputedWithoutOverflow) {
    EXPECT_EQ(base_codec::encoded_size(2, 0x20000000), 0x100000000u);
    EXPECT_EQ(base_codec::encoded_size(64, 0xFFFFFFFF), 0x155555554u);
}

}  // namespace
