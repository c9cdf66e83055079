// The binary picture string, both directions, over plain byte spans: no host, no Windows.
//
//   offset  field         (32-bit big-endian numbers)
//   0       magic         "PPIC"
//   4       total length  40 + 3 * width * height
//   8       width
//   12      height        number of rows
//   16      depth         32 as written, never read
//   20      data offset   where the pixels begin; 40 as written
//   24      reserved      16 zero bytes
//   40      pixels        red, green, blue per pixel; rows in stored order, nothing between them
#ifndef KPX_SERIAL_PICTURE_STRING_KERNELS_H
#define KPX_SERIAL_PICTURE_STRING_KERNELS_H

#include <stdint.h>

enum : int32_t { kPictureStringHeaderBytes = 40 };

// Bytes of the string for a picture of width x height, computed in 64 bits; -1 for a negative
// size or a string longer than a 32-bit signed length can say.
int64_t PictureStringLength(int32_t width, int32_t height);

// Writes the 40 header bytes for a picture of width x height into out.
void WritePictureStringHeader(int32_t width, int32_t height, uint8_t* out);

// Writes the whole string into out, which holds PictureStringLength(width, height) bytes. The
// source is a walk over 32-bit pixel words (blue, green, red, fourth byte): stored row r begins at
// origin + r * rowBytes. The fourth byte is dropped.
void EncodePictureString(const uint8_t* origin, int32_t rowBytes, int32_t width, int32_t height,
                         uint8_t* out);

// What the reader takes from a header it has accepted.
struct PictureStringHeader {
  int32_t width;
  int32_t height;
  uint32_t dataOffset;
};

// True when bytes[0, length) is a string the reader accepts: the exact magic, a total length
// equal to length, a width and height of 0 or more, and data offset + 3 * width * height bytes
// within the string. Reads nothing outside the span; a null span is refused.
bool ParsePictureStringHeader(const uint8_t* bytes, int32_t length, PictureStringHeader* header);

// Writes width x height pixel words (blue, green, red, 0) into stored rows origin + r * rowBytes,
// from three bytes red, green, blue per pixel at pixels + r * sourceRowBytes + 3 * c.
//
// Both directions move sixteen pixels a step (SSE2), then four, then one, with no alignment
// needed; picture_string_reference_kernels.h has the plain loops they must match.
void DecodePictureRows(const uint8_t* pixels, int32_t sourceRowBytes, uint8_t* origin, int32_t rowBytes,
                       int32_t width, int32_t height);

#endif
