// Pictures and calls shared by the rotation and mirror tests.
#ifndef KPX_TESTS_DLL_ROTATION_SUPPORT_H
#define KPX_TESTS_DLL_ROTATION_SUPPORT_H

#include <stdint.h>

#include <vector>

#include "testhost/testhost.h"

namespace rotation_test {

// Lets the tests call picture methods by declaration text and builds 32-bit pictures with known
// words to check them against. A test typically makes a source picture, passes it to Rotate or
// Method, then compares stored pixels, SizeOf and NewPictureSizes.
constexpr const char* kRotate90 = "Rotate90 as picture";
constexpr const char* kRotate180 = "Rotate180 as picture";
constexpr const char* kRotate270 = "Rotate270 as picture";
constexpr const char* kHMirror = "HMirror as picture";
constexpr const char* kVMirror = "VMirror as picture";
constexpr const char* kRotate = "Rotate(angle as double,background as color) as picture";

inline PictureRef Method(const char* declaration, PictureRef picture) {
  return testhost::Invoke<PictureRef>("Picture", declaration, picture);
}

inline PictureRef Rotate(PictureRef picture, double angle, uint32_t background) {
  // The cast keeps all 32 bits, so a background such as 0xA5D0E0F0 arrives with its fourth byte
  // intact.
  return testhost::Invoke<PictureRef>("Picture", kRotate, picture, angle, static_cast<int32_t>(background));
}

// A 32-bit picture whose every pixel is a different word with a fourth byte that is not zero.
inline PictureRef DistinctPicture(int32_t width, int32_t height,
                                  testhost::RowOrder order = testhost::RowOrder::BottomUp) {
  PictureRef picture = testhost::NewPicture(width, height, 32, order);
  std::vector<uint32_t> words;
  // Column fills bits 0 to 11 and row bits 12 to 23, so words stay distinct only up to 4096 by
  // 4096. Row 2, column 5 gives 0x82002005.
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c)
      words.push_back((0x80u + static_cast<uint32_t>(r % 128)) << 24 | static_cast<uint32_t>(r) << 12 |
                      static_cast<uint32_t>(c));
  testhost::WritePixels32(picture, words);
  return picture;
}

inline PictureRef UniformPicture(int32_t width, int32_t height, uint32_t word,
                                 testhost::RowOrder order = testhost::RowOrder::BottomUp) {
  PictureRef picture = testhost::NewPicture(width, height, 32, order);
  // Widening before the multiplication keeps the product out of signed 32-bit arithmetic.
  testhost::WritePixels32(picture, std::vector<uint32_t>(static_cast<size_t>(width) * height, word));
  return picture;
}

struct Size {
  int32_t width, height;
  // Comparing whole std::vector<Size> lists needs this operator.
  bool operator==(const Size& other) const { return width == other.width && height == other.height; }
};

inline Size SizeOf(PictureRef picture) {
  testhost::PictureInfo info = testhost::Describe(picture);
  return {info.width, info.height};
}

// The sizes newPicture was asked for, in order.
inline std::vector<Size> NewPictureSizes() {
  // The list runs on across calls, so a test making several either clears the log or skips the
  // earlier entries. Refused requests are expected in it too.
  std::vector<Size> sizes;
  for (const testhost::NewPictureCall& call : testhost::NewPictureCalls())
    sizes.push_back({call.width, call.height});
  return sizes;
}

}  // namespace rotation_test

#endif
