#include "serial/picture_string_kernels.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixels/kernel_helpers_kernels.h"

namespace {

// Byte offsets of the header fields, for writer and reader alike.
enum : uint32_t {
  kMagicAt = 0,
  kTotalLengthAt = 4,
  kWidthAt = 8,
  kHeightAt = 12,
  kDepthAt = 16,
  kDataOffsetAt = 20,
  kReservedAt = 24,
  kFieldsReadEnd = 24,  // the reader looks at nothing from here to the pixels
};

const uint8_t kMagic[4] = {0x50, 0x50, 0x49, 0x43};  // "PPIC"
// Written although each stored pixel takes three bytes; ParsePictureStringHeader does not look at
// this field.
constexpr uint32_t kWrittenDepth = 32;

void PutBig32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

uint32_t GetBig32(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | static_cast<uint32_t>(at[3]);
}

// A pixel word (blue, green, red, fourth byte) as the string's red, green, blue, read as a
// little-endian number: red | green << 8 | blue << 16.
inline uint32_t StringOrder(uint32_t word) {
  // The masks drop the top byte, so a caller may pass a word with a neighbour's byte there:
  // 0xFF112233 gives 0x00332211, stored as 11 22 33.
  return ((word >> 16) & 0xFFu) | (word & 0xFF00u) | ((word & 0xFFu) << 16);
}

// The end of a row: four pixels, three words, a step, then one pixel a step.
void EncodeRowWords(const uint8_t* from, uint8_t* to, int32_t width) {
  int32_t c = 0;
  for (; c + 4 <= width; c += 4, from += 16, to += 12) {
    uint32_t w[4];
    memcpy(w, from, 16);
    const uint32_t p0 = StringOrder(w[0]), p1 = StringOrder(w[1]), p2 = StringOrder(w[2]),
                   p3 = StringOrder(w[3]);
    // Each p has a zero top byte, so the pieces can be joined with OR. Pixel 1 is split after its
    // red, pixel 2 after its green.
    const uint32_t out[3] = {p0 | p1 << 24, p1 >> 8 | p2 << 16, p2 >> 16 | p3 << 8};
    memcpy(to, out, 12);
  }
  // The last one to three pixels go byte by byte, since a whole-word store would write past the
  // row's three-byte pixels.
  for (; c < width; ++c, from += 4, to += 3) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
  }
}

void DecodeRowWords(const uint8_t* from, uint8_t* to, int32_t width) {
  int32_t c = 0;
  for (; c + 4 <= width; c += 4, from += 12, to += 16) {
    uint32_t in[3];
    memcpy(in, from, 12);
    // StringOrder is its own inverse on the three colour bytes.
    const uint32_t out[4] = {StringOrder(in[0]), StringOrder(in[0] >> 24 | in[1] << 8),
                             StringOrder(in[1] >> 16 | in[2] << 16), StringOrder(in[2] >> 8)};
    memcpy(to, out, 16);
  }
  for (; c < width; ++c, from += 3, to += 4) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
    to[3] = 0;
  }
}

#if defined(__SSE2__)
// StringOrder of four words at once; the fourth byte comes out 0.
inline __m128i StringOrder4(__m128i words) {
  const __m128i low = _mm_set1_epi32(0xFF), middle = _mm_set1_epi32(0xFF00);
  return _mm_or_si128(
      _mm_or_si128(_mm_and_si128(_mm_srli_epi32(words, 16), low), _mm_and_si128(words, middle)),
      _mm_slli_epi32(_mm_and_si128(words, low), 16));
}

// Four words of three bytes each packed into the first twelve bytes, the rest 0.
inline __m128i Pack3(__m128i words) {
  const __m128i first = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF),
                second = _mm_set_epi32(0xFFFFFF, 0, 0xFFFFFF, 0);
  // Each 64-bit lane: word 0 in bytes 0-2, word 1 in bytes 3-5.
  const __m128i lanes =
      _mm_or_si128(_mm_and_si128(words, first), _mm_srli_epi64(_mm_and_si128(words, second), 8));
  // The upper lane's six bytes move down to follow the lower lane's six. EncodeRow relies on bytes
  // 12-15 being 0 when it ORs neighbours together.
  return _mm_or_si128(_mm_move_epi64(lanes),
                      _mm_slli_si128(_mm_unpackhi_epi64(lanes, _mm_setzero_si128()), 6));
}

// The inverse: bytes 0-11 as four three-byte words.
inline __m128i Unpack3(__m128i bytes) {
  const __m128i first = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF),
                second = _mm_set_epi32(0xFFFFFF, 0, 0xFFFFFF, 0);
  // The upper lane starts at byte 6, the third pixel, so both lanes hold two pixels in the same
  // places. Bytes 12-15 of the input never reach the result.
  const __m128i lanes = _mm_unpacklo_epi64(bytes, _mm_srli_si128(bytes, 6));
  return _mm_or_si128(_mm_and_si128(lanes, first), _mm_and_si128(_mm_slli_epi64(lanes, 8), second));
}

// Sixteen pixels a step.
void EncodeRow(const uint8_t* from, uint8_t* to, int32_t width) {
  int32_t c = 0;
  for (; c + 16 <= width; c += 16, from += 64, to += 48) {
    const __m128i r0 = Pack3(StringOrder4(Load4(from))), r1 = Pack3(StringOrder4(Load4(from + 16)));
    const __m128i r2 = Pack3(StringOrder4(Load4(from + 32))), r3 = Pack3(StringOrder4(Load4(from + 48)));
    // Four groups of 12 bytes fill three registers: r1 is split 4 and 8, r2 8 and 4.
    Store4(to, _mm_or_si128(r0, _mm_slli_si128(r1, 12)));
    Store4(to + 16, _mm_or_si128(_mm_srli_si128(r1, 4), _mm_slli_si128(r2, 8)));
    Store4(to + 32, _mm_or_si128(_mm_srli_si128(r2, 8), _mm_slli_si128(r3, 4)));
  }
  EncodeRowWords(from, to, width - c);
}

void DecodeRow(const uint8_t* from, uint8_t* to, int32_t width) {
  int32_t c = 0;
  for (; c + 16 <= width; c += 16, from += 48, to += 64) {
    const __m128i i0 = Load4(from), i1 = Load4(from + 16), i2 = Load4(from + 32);
    Store4(to, StringOrder4(Unpack3(i0)));
    Store4(to + 16, StringOrder4(Unpack3(_mm_or_si128(_mm_srli_si128(i0, 12), _mm_slli_si128(i1, 4)))));
    Store4(to + 32, StringOrder4(Unpack3(_mm_or_si128(_mm_srli_si128(i1, 8), _mm_slli_si128(i2, 8)))));
    Store4(to + 48, StringOrder4(Unpack3(_mm_srli_si128(i2, 4))));
  }
  DecodeRowWords(from, to, width - c);
}
#else
// The plain path: four pixels a step all along the row.
void EncodeRow(const uint8_t* from, uint8_t* to, int32_t width) { EncodeRowWords(from, to, width); }
void DecodeRow(const uint8_t* from, uint8_t* to, int32_t width) { DecodeRowWords(from, to, width); }
#endif

}  // namespace

int64_t PictureStringLength(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return -1;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);  // < 2^62
  // Keeps the whole length within int32_t, and is tested before multiplying by 3. An empty picture
  // passes and gives the header's length alone.
  if (pixels > (INT32_MAX - kPictureStringHeaderBytes) / 3) return -1;
  return kPictureStringHeaderBytes + 3 * static_cast<int64_t>(pixels);
}

// The size must be one that PictureStringLength accepts, since its -1 would be written as the
// total length.
void WritePictureStringHeader(int32_t width, int32_t height, uint8_t* out) {
  memcpy(out + kMagicAt, kMagic, sizeof kMagic);
  PutBig32(out + kTotalLengthAt, static_cast<uint32_t>(PictureStringLength(width, height)));
  PutBig32(out + kWidthAt, static_cast<uint32_t>(width));
  PutBig32(out + kHeightAt, static_cast<uint32_t>(height));
  PutBig32(out + kDepthAt, kWrittenDepth);
  PutBig32(out + kDataOffsetAt, kPictureStringHeaderBytes);
  // Clears the rest of the header, so that no leftover bytes of the caller's buffer end up in the
  // string.
  memset(out + kReservedAt, 0, kPictureStringHeaderBytes - kReservedAt);
}

void EncodePictureString(const PixelPlane& source, uint8_t* out) {
  WritePictureStringHeader(source.width, source.height, out);
  uint8_t* to = out + kPictureStringHeaderBytes;
  // Rows follow each other without padding: at width 5 the next one starts 15 bytes on.
  for (int32_t r = 0; r < source.height; ++r, to += 3 * static_cast<intptr_t>(source.width)) {
    EncodeRow(PlaneRow(source, r), to, source.width);
  }
}

// Fills in the header only when it returns true.
bool ParsePictureStringHeader(const uint8_t* bytes, int32_t length, PictureStringHeader* header) {
  if (bytes == nullptr || length < static_cast<int32_t>(kFieldsReadEnd)) return false;
  if (memcmp(bytes + kMagicAt, kMagic, sizeof kMagic) != 0) return false;
  // The lengths must match exactly, so a string cut short or with bytes added is refused.
  if (GetBig32(bytes + kTotalLengthAt) != static_cast<uint32_t>(length)) return false;
  const auto width = static_cast<int32_t>(GetBig32(bytes + kWidthAt));
  const auto height = static_cast<int32_t>(GetBig32(bytes + kHeightAt));
  const uint32_t dataOffset = GetBig32(bytes + kDataOffsetAt);
  if (width < 0 || height < 0) return false;
  // width * height < 2^62, but three times that can pass 2^63: refuse a count that cannot fit
  // before multiplying.
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (pixels > static_cast<uint64_t>(length) / 3) return false;
  // With the count bounded above, this 64-bit sum cannot wrap. For a length of 100 and 5 by 4
  // pixels, the data may start at 40 at the latest.
  if (dataOffset + 3 * pixels > static_cast<uint64_t>(length)) return false;
  header->width = width;
  header->height = height;
  header->dataOffset = dataOffset;
  return true;
}

// sourceRowBytes comes from the string's own width, so a narrower destination skips the right-hand
// columns and still finds the next row.
void DecodePictureRows(const uint8_t* pixels, int32_t sourceRowBytes, const PixelPlane& destination) {
  for (int32_t r = 0; r < destination.height; ++r) {
    DecodeRow(pixels + static_cast<intptr_t>(r) * sourceRowBytes, PlaneRow(destination, r),
              destination.width);
  }
}
