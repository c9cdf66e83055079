#include "serial/picture_string_kernels.h"

#include <string.h>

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

}  // namespace

int64_t PictureStringLength(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return -1;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);  // < 2^62
  if (pixels > (INT32_MAX - kPictureStringHeaderBytes) / 3) return -1;
  return kPictureStringHeaderBytes + 3 * static_cast<int64_t>(pixels);
}

void EncodePictureString(const uint8_t* origin, int32_t rowBytes, int32_t width, int32_t height,
                         uint8_t* out) {
  memcpy(out + kMagicAt, kMagic, sizeof kMagic);
  PutBig32(out + kTotalLengthAt, static_cast<uint32_t>(PictureStringLength(width, height)));
  PutBig32(out + kWidthAt, static_cast<uint32_t>(width));
  PutBig32(out + kHeightAt, static_cast<uint32_t>(height));
  PutBig32(out + kDepthAt, kWrittenDepth);
  PutBig32(out + kDataOffsetAt, kPictureStringHeaderBytes);
  memset(out + kReservedAt, 0, kPictureStringHeaderBytes - kReservedAt);

  uint8_t* to = out + kPictureStringHeaderBytes;
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* from = origin + static_cast<intptr_t>(r) * rowBytes;
    for (int32_t c = 0; c < width; ++c, from += 4, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
}

bool ParsePictureStringHeader(const uint8_t* bytes, int32_t length, PictureStringHeader* header) {
  if (bytes == nullptr || length < static_cast<int32_t>(kFieldsReadEnd)) return false;
  if (memcmp(bytes + kMagicAt, kMagic, sizeof kMagic) != 0) return false;
  if (GetBig32(bytes + kTotalLengthAt) != static_cast<uint32_t>(length)) return false;
  const auto width = static_cast<int32_t>(GetBig32(bytes + kWidthAt));
  const auto height = static_cast<int32_t>(GetBig32(bytes + kHeightAt));
  const uint32_t dataOffset = GetBig32(bytes + kDataOffsetAt);
  if (width < 0 || height < 0) return false;
  // width * height < 2^62, but three times that can pass 2^63: refuse a count that cannot fit
  // before multiplying.
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (pixels > static_cast<uint64_t>(length) / 3) return false;
  if (dataOffset + 3 * pixels > static_cast<uint64_t>(length)) return false;
  header->width = width;
  header->height = height;
  header->dataOffset = dataOffset;
  return true;
}

void DecodePictureRows(const uint8_t* pixels, int32_t sourceRowBytes, uint8_t* origin,
                       int32_t rowBytes, int32_t width, int32_t height) {
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* from = pixels + static_cast<intptr_t>(r) * sourceRowBytes;
    uint8_t* to = origin + static_cast<intptr_t>(r) * rowBytes;
    for (int32_t c = 0; c < width; ++c, from += 3, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = 0;
    }
  }
}
