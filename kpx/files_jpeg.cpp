/*
 * Turns rows of blue, green, red pixels into a complete JPEG stream while holding only one band of
 * eight rows in memory. EncodeJpeg sends the headers first, then converts each band to three float
 * planes and passes their blocks, in the order Y, Cb, Cr, to CodeBlock, which transforms,
 * quantises and codes them into one BitWriter. The tables in the headers and those used for coding
 * come from the same arrays, so the two must change together. Each component's previous DC value
 * and the writer's unfinished byte run through the whole picture, so blocks must be coded in
 * order.
 */
#include "kpx/files_jpeg.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "kpx/driver_progress.h"

namespace {

// The quantisation tables of the JPEG standard's Annex K, in natural order.
const uint8_t kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint8_t kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Zig-zag position i's index in natural order.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The standard's Huffman tables: code counts by length 1 to 16, then the values.
const uint8_t kDcLuminanceBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChrominanceBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLuminanceBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kAcLuminanceValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
    0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
    0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kAcChrominanceBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChrominanceValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
    0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
    0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
    0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
    0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// A Huffman table's code and length for each value.
struct HuffmanCodes {
  uint16_t code[256] = {};
  uint8_t length[256] = {};
};

// Values take consecutive codes within a length, and the code doubles on moving to the next
// length. With kDcLuminanceBits, value 0 gets the 2-bit code 00; the code is then 1 and doubles to
// 2, so values 1 to 5 get 010 to 110, and value 6 gets 1110. A value without a code keeps length
// 0.
HuffmanCodes Codes(const uint8_t (&bits)[16], const uint8_t* values) {
  HuffmanCodes h;
  uint16_t code = 0;
  size_t k = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < bits[length - 1]; ++i, ++k) {
      h.code[values[k]] = code++;
      h.length[values[k]] = uint8_t(length);
    }
    code = uint16_t(code << 1);
  }
  return h;
}

// Entropy-coded bits, with a 0 stuffed after each 0xFF byte, handed to the sink in pieces.
class BitWriter {
 public:
  explicit BitWriter(const JpegSink& sink) : sink_(sink) { out_.reserve(kPiece + 16); }
  void Put(uint32_t code, int length) {
    // Fewer than 8 bits wait between calls and a code has at most 16, so the 64-bit store never
    // loses a pending bit. Bits already written only move up and are ignored, because count_ alone
    // says how many are pending.
    bits_ = bits_ << length | (code & ((1u << length) - 1));
    count_ += length;
    while (count_ >= 8) {
      const uint8_t byte = uint8_t(bits_ >> (count_ - 8));
      out_.push_back(byte);
      if (byte == 0xFF) out_.push_back(0);
      count_ -= 8;
    }
  }
  // The last byte filled with ones, as the standard pads it.
  void Pad() {
    if (count_ > 0) Put(0x7F, 8 - count_);
  }
  // Hands over the gathered bytes once there are 256 KiB of them, or whatever is left when all is
  // set. After a refusal ok_ stays false and later calls no longer reach the sink.
  bool Drain(bool all) {
    if (!ok_ || (!all && out_.size() < kPiece)) return ok_;
    ok_ = out_.empty() || sink_(out_.data(), out_.size());
    out_.clear();
    return ok_;
  }

 private:
  static constexpr size_t kPiece = size_t(256) << 10;
  const JpegSink& sink_;
  std::vector<uint8_t> out_;
  uint64_t bits_ = 0;
  int count_ = 0;
  bool ok_ = true;
};

// A value's magnitude category and its bits, as the entropy coding writes them.
int Category(int v) {
  int magnitude = v < 0 ? -v : v, bits = 0;
  while (magnitude > 0) {
    ++bits;
    magnitude >>= 1;
  }
  return bits;
}
// A negative value is sent as v + 2^category - 1, whose top bit is 0, while a positive value's top
// bit is 1, so the sign needs no bit of its own. In category 3, 5 is sent as 101 and -5 as -5 + 8
// - 1 = 2, or 010.
uint32_t ValueBits(int v, int category) { return uint32_t(v < 0 ? v + (1 << category) - 1 : v); }

struct Component {
  const float* divisors;  // in natural order
  const HuffmanCodes* dc;
  const HuffmanCodes* ac;
  int previousDc = 0;
};

// The forward DCT of one 8 x 8 block, level-shifted samples in, by the separable product with
// the cosine matrix; then quantised and entropy-coded.
void CodeBlock(const float (&block)[64], const float (&cosines)[64], Component* c, BitWriter* out) {
  float rows[64], coefficients[64];
  // The first pass runs along each row, the second down each column of its results. Together they
  // take 1024 multiplications, against 4096 for the direct double sum.
  for (int y = 0; y < 8; ++y) {
    for (int u = 0; u < 8; ++u) {
      float sum = 0;
      for (int x = 0; x < 8; ++x) sum += block[y * 8 + x] * cosines[u * 8 + x];
      rows[y * 8 + u] = sum;
    }
  }
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      float sum = 0;
      for (int y = 0; y < 8; ++y) sum += rows[y * 8 + u] * cosines[v * 8 + y];
      coefficients[v * 8 + u] = sum;
    }
  }
  int quantised[64];
  for (int i = 0; i < 64; ++i) {
    // Both lookups go from zig-zag position to natural order, so quantised ends up in the order
    // the coding needs: i = 2 takes coefficient 8, the first one of the second row.
    const float q = coefficients[kZigzag[i]] / c->divisors[kZigzag[i]];
    // The cast drops the fraction, so a half is added away from zero first: -2.6 becomes -3.1 and
    // then -3.
    quantised[i] = int(q < 0 ? q - 0.5f : q + 0.5f);
  }
  // Only the change from the component's last block is coded. A decoder adds these changes up, so
  // previousDc must be the quantised value, not the exact one.
  const int difference = quantised[0] - c->previousDc;
  c->previousDc = quantised[0];
  const int dcCategory = Category(difference);
  out->Put(c->dc->code[dcCategory], c->dc->length[dcCategory]);
  if (dcCategory > 0) out->Put(ValueBits(difference, dcCategory), dcCategory);
  int run = 0;
  for (int i = 1; i < 64; ++i) {
    if (quantised[i] == 0) {
      ++run;
      continue;
    }
    // A symbol has four bits for the run, so 0xF0 stands for sixteen zeros: after 18 zeros one
    // 0xF0 goes out and a run of 2 remains. This waits until a nonzero value follows, since zeros
    // at the end need only the end-of-block code.
    while (run > 15) {
      out->Put(c->ac->code[0xF0], c->ac->length[0xF0]);
      run -= 16;
    }
    const int category = Category(quantised[i]);
    const int symbol = run << 4 | category;
    out->Put(c->ac->code[symbol], c->ac->length[symbol]);
    out->Put(ValueBits(quantised[i], category), category);
    run = 0;
  }
  // Symbol 0 ends the block early. A block whose last coefficient is nonzero has no zeros left
  // over and must not get it.
  if (run > 0) out->Put(c->ac->code[0], c->ac->length[0]);
}

void Put16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(uint8_t(v >> 8));
  b->push_back(uint8_t(v));
}

// The high four bits of classAndId are 0 for DC and 1 for AC, the low four are the table's number.
// The number of values is the sum of bits, so values must hold at least that many.
void PutHuffmanTable(std::vector<uint8_t>* b, uint8_t classAndId, const uint8_t (&bits)[16],
                     const uint8_t* values) {
  size_t count = 0;
  for (uint8_t n : bits) count += n;
  b->push_back(classAndId);
  b->insert(b->end(), bits, bits + 16);
  b->insert(b->end(), values, values + count);
}

}  // namespace

bool EncodeJpeg(uint32_t width, uint32_t height, int quality, const JpegRowSource& rows, const JpegSink& sink,
                std::string* error) {
  if (width == 0 || height == 0 || width > 65535 || height > 65535) {
    *error = "a JPEG cannot be " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return false;
  }
  // Keeps the division below away from zero and the scale from going negative.
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  // The Independent JPEG Group's scaling of the standard tables.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  uint8_t tables[2][64];
  float divisors[2][64];
  for (int i = 0; i < 64; ++i) {
    for (int t = 0; t < 2; ++t) {
      // At quality 75 the scale is 50, and 16 becomes (800 + 50) / 100 = 8. At quality 100 the
      // scale is 0 and every divisor is raised to 1, as none may be zero; the upper limit is 255
      // because an entry is written as one byte.
      int q = ((t == 0 ? kLuminance[i] : kChrominance[i]) * scale + 50) / 100;
      q = q < 1 ? 1 : q > 255 ? 255 : q;
      tables[t][i] = uint8_t(q);
      divisors[t][i] = float(q);
    }
  }
  // The orthonormal DCT's cosine matrix: C(u) / 2 * cos((2x + 1) u pi / 16).
  float cosines[64];
  for (int u = 0; u < 8; ++u) {
    for (int x = 0; x < 8; ++x)
      cosines[u * 8 + x] =
          float((u == 0 ? sqrt(0.125) : 0.5) * cos((2 * x + 1) * u * 3.14159265358979323846 / 16));
  }

  std::vector<uint8_t> head = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                               0,    1,    1,    0,    0, 1,  0,   1,   0,   0};
  for (int t = 0; t < 2; ++t) {
    // The length 67 counts its own two bytes, the table's number and the 64 entries, which the
    // file holds in zig-zag order.
    head.insert(head.end(), {0xFF, 0xDB, 0, 67, uint8_t(t)});
    for (int i = 0; i < 64; ++i) head.push_back(tables[t][kZigzag[i]]);
  }
  head.insert(head.end(), {0xFF, 0xC0, 0, 17, 8});
  Put16(&head, height);
  Put16(&head, width);
  // Each component has its id, sampling factors and quantisation table. 0x11 for all three means
  // that one block of each makes up a unit of the scan, which the block loop below relies on.
  head.insert(head.end(), {3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1});
  // Gathered first because the segment begins with its length, which counts its own two bytes too.
  std::vector<uint8_t> huffman;
  PutHuffmanTable(&huffman, 0x00, kDcLuminanceBits, kDcValues);
  PutHuffmanTable(&huffman, 0x10, kAcLuminanceBits, kAcLuminanceValues);
  PutHuffmanTable(&huffman, 0x01, kDcChrominanceBits, kDcValues);
  PutHuffmanTable(&huffman, 0x11, kAcChrominanceBits, kAcChrominanceValues);
  head.insert(head.end(), {0xFF, 0xC4});
  Put16(&head, uint32_t(huffman.size() + 2));
  head.insert(head.end(), huffman.begin(), huffman.end());
  head.insert(head.end(), {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
  if (!sink(head.data(), head.size())) return false;

  static const HuffmanCodes dcLuminance = Codes(kDcLuminanceBits, kDcValues);
  static const HuffmanCodes acLuminance = Codes(kAcLuminanceBits, kAcLuminanceValues);
  static const HuffmanCodes dcChrominance = Codes(kDcChrominanceBits, kDcValues);
  static const HuffmanCodes acChrominance = Codes(kAcChrominanceBits, kAcChrominanceValues);
  Component components[3] = {{divisors[0], &dcLuminance, &acLuminance},
                             {divisors[1], &dcChrominance, &acChrominance},
                             {divisors[1], &dcChrominance, &acChrominance}};
  BitWriter out(sink);
  const size_t stride = size_t(width) * 3;
  std::vector<uint8_t> band(stride * 8);
  // The band's samples of each component, level-shifted, the picture's edges repeated out to
  // whole blocks.
  const size_t blocksAcross = (width + 7) / 8;
  std::vector<float> planes[3];
  for (std::vector<float>& plane : planes) plane.resize(blocksAcross * 8 * 8);
  for (uint32_t y = 0; y < height; y += 8) {
    ProgressUnits(y, height);
    const uint32_t count = height - y < 8 ? height - y : 8;
    rows(y, count, band.data(), stride);
    for (uint32_t r = 0; r < 8; ++r) {
      // A short last band repeats its last row. Rows of band from count on may still hold the band
      // before, so they must not be read.
      const uint8_t* line = band.data() + stride * (r < count ? r : count - 1);
      for (size_t x = 0; x < blocksAcross * 8; ++x) {
        // For a width of 10 there are 2 blocks across, and columns 10 to 15 repeat column 9.
        const uint8_t* p = line + 3 * (x < width ? x : width - 1);
        const float blue = p[0], green = p[1], red = p[2];
        const size_t at = r * blocksAcross * 8 + x;
        planes[0][at] = 0.299f * red + 0.587f * green + 0.114f * blue - 128.0f;
        // The chroma offset of 128 and the level shift of 128 cancel out, so neither appears here.
        planes[1][at] = -0.168736f * red - 0.331264f * green + 0.5f * blue;
        planes[2][at] = 0.5f * red - 0.418688f * green - 0.081312f * blue;
      }
    }
    for (size_t b = 0; b < blocksAcross; ++b) {
      for (int k = 0; k < 3; ++k) {
        float block[64];
        for (int r = 0; r < 8; ++r)
          memcpy(block + r * 8, &planes[k][r * blocksAcross * 8 + b * 8], 8 * sizeof(float));
        CodeBlock(block, cosines, &components[k], &out);
      }
    }
    if (!out.Drain(false)) return false;
  }
  // The end marker must start on a whole byte, so the padding comes after the last block and
  // before the final drain.
  out.Pad();
  if (!out.Drain(true)) return false;
  static const uint8_t kEnd[2] = {0xFF, 0xD9};
  return sink(kEnd, 2);
}
