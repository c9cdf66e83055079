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

#include "pixels/pixel_plane.h"

enum : int32_t { kPictureStringHeaderBytes = 40 };

// Bytes of the string for a picture of width x height, computed in 64 bits; -1 for a negative
// size or a string longer than a 32-bit signed length can say.
int64_t PictureStringLength(int32_t width, int32_t height);

// Writes the 40 header bytes for a picture of width x height into out.
void WritePictureStringHeader(int32_t width, int32_t height, uint8_t* out);

// Writes the string of the source plane's width x height pixels into out, which holds
// PictureStringLength(width, height) bytes: its stored rows in order, each pixel's fourth byte
// dropped.
void EncodePictureString(const PixelPlane& source, uint8_t* out);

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

// Writes every pixel of the destination plane, (r, c) as the word (blue, green, red, 0) of the
// three bytes red, green, blue at pixels + r * sourceRowBytes + 3 * c.
//
// Both directions move sixteen pixels a step (SSE2), then four, then one, with no alignment
// needed; picture_string_reference_kernels.h has the plain loops they must match.
void DecodePictureRows(const uint8_t* pixels, int32_t sourceRowBytes, const PixelPlane& destination);

#endif
