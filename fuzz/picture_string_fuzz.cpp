// The picture-string reader on arbitrary bytes. It reads nothing outside the string (the
// sanitizers watch the exact-size input), it accepts exactly the strings whose magic, total length
// and sizes hold and refuses every other, and what it accepts decodes, as the plain reference
// decodes it, to pixels whose fourth byte is 0 and which the writer turns back into the same
// width, height and pixel bytes, a string the reader accepts again and decodes to the same pixels.
// A null span is refused whatever its length, and the length the writer asks for is checked on the
// width and height fields of every input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "serial/picture_string_kernels.h"
#include "serial/picture_string_reference_kernels.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

uint32_t Big32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// What the reader must accept, worked out independently: 24 header bytes it reads, "PPIC", the
// total length equal to the string's, width and height not negative, and the pixels within.
bool Acceptable(const uint8_t* bytes, size_t size) {
  if (size < 24 || memcmp(bytes, "PPIC", 4) != 0 || Big32(bytes + 4) != size) return false;
  const auto width = static_cast<int32_t>(Big32(bytes + 8));
  const auto height = static_cast<int32_t>(Big32(bytes + 12));
  if (width < 0 || height < 0) return false;
  const unsigned __int128 end =
      static_cast<unsigned __int128>(Big32(bytes + 20)) + static_cast<unsigned __int128>(3) * width * height;
  return end <= size;
}

// The writer's length for width x height, worked out independently: -1 for a negative size or a
// string past a 32-bit signed length.
int64_t ExpectedLength(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return -1;
  const unsigned __int128 length = 40 + static_cast<unsigned __int128>(3) * width * height;
  return length > INT32_MAX ? -1 : static_cast<int64_t>(length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs stay far below this; it keeps 4 * width within 32 bits.
  if (size >= (1u << 30)) return 0;
  if (size >= 16) {
    const auto width = static_cast<int32_t>(Big32(data + 8)), height = static_cast<int32_t>(Big32(data + 12));
    Check(PictureStringLength(width, height) == ExpectedLength(width, height));
  }
  PictureStringHeader header{-1, -1, 0};
  Check(!ParsePictureStringHeader(nullptr, static_cast<int32_t>(size), &header));
  const bool accepted = ParsePictureStringHeader(data, static_cast<int32_t>(size), &header);
  Check(accepted == Acceptable(data, size));
  if (!accepted) return 0;
  Check(header.width == static_cast<int32_t>(Big32(data + 8)));
  Check(header.height == static_cast<int32_t>(Big32(data + 12)));
  Check(header.dataOffset == Big32(data + 20));

  const size_t pixels = static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
  // No pixels, but possibly half a billion empty rows to walk: the codec's loops would only take
  // time (a host makes no picture of width or height 0).
  if (pixels == 0) return 0;
  const int32_t rowBytes = 4 * header.width;  // width <= size / 3 now that there are pixels
  const int32_t sourceRowBytes = 3 * header.width;
  std::vector<uint8_t> words(4 * pixels + 1), reference(words);
  const PixelPlane plane = {words.data(), rowBytes, header.width, header.height};
  DecodePictureRows(data + header.dataOffset, sourceRowBytes, plane);
  DecodePictureRowsReference(data + header.dataOffset, sourceRowBytes,
                             {reference.data(), rowBytes, header.width, header.height});
  Check(words == reference);
  for (size_t i = 0; i < pixels; ++i) Check(words[4 * i + 3] == 0);

  const int64_t length = PictureStringLength(header.width, header.height);
  Check(length >= kPictureStringHeaderBytes);
  std::vector<uint8_t> written(static_cast<size_t>(length));
  EncodePictureString(plane, written.data());
  Check(memcmp(written.data(), "PPIC", 4) == 0);
  Check(Big32(written.data() + 4) == static_cast<uint32_t>(length));
  Check(Big32(written.data() + 8) == static_cast<uint32_t>(header.width));
  Check(Big32(written.data() + 12) == static_cast<uint32_t>(header.height));
  Check(Big32(written.data() + 20) == static_cast<uint32_t>(kPictureStringHeaderBytes));
  Check(memcmp(written.data() + kPictureStringHeaderBytes, data + header.dataOffset, 3 * pixels) == 0);

  PictureStringHeader again{};
  Check(ParsePictureStringHeader(written.data(), static_cast<int32_t>(length), &again));
  Check(again.width == header.width && again.height == header.height &&
        again.dataOffset == static_cast<uint32_t>(kPictureStringHeaderBytes));
  std::vector<uint8_t> reread(4 * pixels + 1);
  DecodePictureRows(written.data() + again.dataOffset, sourceRowBytes,
                    {reread.data(), rowBytes, again.width, again.height});
  Check(memcmp(reread.data(), words.data(), 4 * pixels) == 0);
  return 0;
}
