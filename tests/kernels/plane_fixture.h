// A 32-bit plane in test memory: rows padded past their pixels and guard bytes before and after,
// all filled with a marker, so that a kernel writing outside its pixels shows.
#ifndef KPX_TESTS_KERNELS_PLANE_FIXTURE_H
#define KPX_TESTS_KERNELS_PLANE_FIXTURE_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "pixels/pixel_plane.h"

class TestPlane {
 public:
  static constexpr uint8_t kMarker = 0xAB;
  static constexpr size_t kGuard = 16;

  TestPlane(int32_t width, int32_t height, int32_t padWords = 1)
      : rowBytes_(4 * (width + padWords)),
        bytes_(2 * kGuard + static_cast<size_t>(rowBytes_) * height, kMarker),
        plane_{bytes_.data() + kGuard, rowBytes_, width, height} {}

  const PixelPlane& plane() const { return plane_; }
  int32_t width() const { return plane_.width; }
  int32_t height() const { return plane_.height; }

  uint32_t At(int32_t row, int32_t column) const { return LoadPixel(Address(row, column)); }
  void Set(int32_t row, int32_t column, uint32_t word) { StorePixel(Address(row, column), word); }
  std::vector<uint32_t> Row(int32_t row) const {
    std::vector<uint32_t> words;
    for (int32_t c = 0; c < width(); ++c) words.push_back(At(row, c));
    return words;
  }
  std::vector<uint32_t> Column(int32_t column) const {
    std::vector<uint32_t> words;
    for (int32_t r = 0; r < height(); ++r) words.push_back(At(r, column));
    return words;
  }
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> words;
    for (int32_t r = 0; r < height(); ++r)
      for (int32_t c = 0; c < width(); ++c) words.push_back(At(r, c));
    return words;
  }
  // Every pixel a different word on planes of up to 2^24 pixels, whatever their shape; fourth
  // bytes vary and none is zero. The seed gives another arrangement of other words.
  void FillDistinct(uint32_t seed = 0) {
    for (int32_t r = 0; r < height(); ++r)
      for (int32_t c = 0; c < width(); ++c) Set(r, c, DistinctWord(r, c, width(), seed));
  }
  // The word FillDistinct gives pixel (row, column) of a plane `width` pixels wide. Its low three
  // bytes are a bijection of the pixel's index row * width + column modulo 2^24, so two pixels
  // of fewer than 2^24 share them only at the same index: an odd multiplier, additions and
  // xor-shifts to the right each map the 24-bit numbers one to one. The fourth byte is 1 ... 255.
  static uint32_t DistinctWord(int32_t row, int32_t column, int32_t width, uint32_t seed) {
    const uint32_t index =
        static_cast<uint32_t>(row) * static_cast<uint32_t>(width) + static_cast<uint32_t>(column);
    const uint32_t low = Mix24(index + seed * 0x9E3779u);
    const uint32_t fourth = 1 + Mix24(index ^ (seed + 1) * 0x5BD1E9u) % 255;
    return fourth << 24 | low;
  }
  void Fill(uint32_t word) {
    for (int32_t r = 0; r < height(); ++r)
      for (int32_t c = 0; c < width(); ++c) Set(r, c, word);
  }
  // True when no byte outside the pixels (guards, row padding) was touched.
  bool OutsideUntouched() const {
    for (size_t i = 0; i < bytes_.size(); ++i) {
      const size_t offset = i - kGuard;
      const bool inPixels = i >= kGuard && offset < static_cast<size_t>(rowBytes_) * height() &&
                            offset % rowBytes_ < static_cast<size_t>(4 * width());
      if (!inPixels && bytes_[i] != kMarker) return false;
    }
    return true;
  }

 private:
  // A permutation of 0 ... 2^24 - 1 that scatters neighbouring numbers.
  static uint32_t Mix24(uint32_t x) {
    constexpr uint32_t kMask = 0xFFFFFFu;
    x &= kMask;
    x ^= x >> 12;
    x = (x * 0x2C1B3Du) & kMask;
    x ^= x >> 11;
    x = (x * 0x297A2Du) & kMask;
    x ^= x >> 13;
    return x;
  }

  const uint8_t* Address(int32_t row, int32_t column) const { return PlaneRow(plane_, row) + 4 * column; }
  uint8_t* Address(int32_t row, int32_t column) { return PlaneRow(plane_, row) + 4 * column; }

  int32_t rowBytes_;
  std::vector<uint8_t> bytes_;
  PixelPlane plane_;
};

#endif
