/*
 * Builds a whole PNG in memory: scan lines from the image's visible colours, wrapped in a zlib
 * stream of uncompressed blocks, then cut into header, data and end chunks. Two checksums guard
 * different things: Adler-32 covers the raw scan lines inside the stream, CRC-32 each chunk around
 * it. An image that BmpImageProblem refuses gives an empty vector.
 */
#include "kpx/png_writer.h"

#include <array>

namespace {

void PutBig32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// A chunk: length, type, data, CRC over type and data.
void PutChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  // The length counts the data alone, whereas the CRC starts at the type, so start is taken after
  // the length is written.
  PutBig32(out, uint32_t(data.size()));
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  PutBig32(out, Crc32(out->data() + start, out->size() - start));
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The inversions here and at the end cancel out between calls, so passing an earlier result as
  // crc continues that checksum over further bytes.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(const uint8_t* data, size_t size) {
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < size; ++i) {
    // Reducing at every byte keeps both sums below 65521, so neither overflows. The single byte
    // 0x61 gives a = 98 and b = 98, hence 0x00620062.
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::vector<uint8_t> EncodePng(const BmpImage& image) {
  std::vector<uint8_t> png;
  if (!BmpImageProblem(image).empty()) return png;
  // The raw scan lines: filter type 0, then red, green, blue of each pixel, top row first.
  const size_t lineBytes = 1 + 3 * size_t(image.width);
  std::vector<uint8_t> raw(lineBytes * size_t(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* line = raw.data() + lineBytes * size_t(y);
    line[0] = 0;
    for (int32_t x = 0; x < image.width; ++x) {
      const uint32_t color = BmpVisibleColor(image, x, y);
      line[1 + 3 * x] = uint8_t(color >> 16);
      line[2 + 3 * x] = uint8_t(color >> 8);
      line[3 + 3 * x] = uint8_t(color);
    }
  }
  // zlib stream: header 78 01, stored deflate blocks of at most 65535 bytes, Adler-32.
  std::vector<uint8_t> zlib = {0x78, 0x01};
  size_t at = 0;
  do {
    // 70000 raw bytes become a block of 65535 and a last one of 4465; a stored block's length
    // field has only 16 bits.
    const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    const bool last = at + n == raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(uint8_t(n));
    zlib.push_back(uint8_t(n >> 8));
    // Deflate wants the length's complement after it, low byte first like the length.
    zlib.push_back(uint8_t(~n));
    zlib.push_back(uint8_t(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  PutBig32(&zlib, Adler32(raw.data(), raw.size()));

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> header;
  PutBig32(&header, uint32_t(image.width));
  PutBig32(&header, uint32_t(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter 0, no interlace
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", zlib);
  PutChunk(&png, "IEND", {});
  return png;
}
