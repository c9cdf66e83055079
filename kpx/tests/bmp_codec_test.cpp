/*
 * Checks that five 24-bit pixels, 15 bytes, pad to 16.
 */
#include <gtest/gtest.h>

#include "kpx/bmp_codec.h"

TEST(BmpCodec, Placeholder) { EXPECT_EQ(BmpRowBytes(5, 24), 16); }
