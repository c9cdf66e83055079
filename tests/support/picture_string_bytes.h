// The bytes of a well-formed picture string, for tests that hand one to the plug-in: "PPIC", the
// header of big-endian numbers (total length, width, height, depth 32, data offset 40, 16 zero
// bytes) and 3 * width * height pixel bytes, byte i being i * step + first (taken to 8 bits).
#ifndef KPX_TESTS_SUPPORT_PICTURE_STRING_BYTES_H
#define KPX_TESTS_SUPPORT_PICTURE_STRING_BYTES_H

#include <stdint.h>

#include <vector>

inline std::vector<uint8_t> PictureStringBytes(int32_t width, int32_t height, uint32_t step = 7,
                                               uint32_t first = 1) {
  std::vector<uint8_t> s = {'P', 'P', 'I', 'C'};
  auto put = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(v >> shift));
  };
  const uint32_t pixels = 3u * static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  put(40 + pixels);
  put(static_cast<uint32_t>(width));
  put(static_cast<uint32_t>(height));
  put(32);
  put(40);
  s.resize(40, 0);
  for (uint32_t i = 0; i < pixels; ++i) s.push_back(static_cast<uint8_t>(i * step + first));
  return s;
}

#endif
