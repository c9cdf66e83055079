/*
 * Turns BMP bytes in memory into checked layouts and images, and images back into BMP bytes, with
 * each refusal given as text for the user. Decoding starts in ReadBmpLayout, which checks the
 * headers before their sizes and offsets are relied on; the pixel rows are then copied as stored
 * or expanded by DecodeBmpRle into a zeroed buffer. Encoding runs the other way: BmpImageProblem
 * vets the image, BmpHead builds the headers and colour table, and the rows follow unchanged. Rows
 * keep the file's order throughout, and BmpVisibleColor alone converts a row counted from the top.
 * No state is kept between calls.
 */
#include "kpx/files_bmp.h"

#include <limits.h>
#include <stdio.h>

namespace {

// The file header (14 bytes): "BM", file size, two reserved words, offset of the pixel data.
// The info header (40 bytes): size, width, height (negative: top-down), planes, bit count,
// compression, image size, two resolutions, colours used, colours important.
constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

uint32_t Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// Each byte is widened before its shift: a top byte of 0x80 or more, shifted by 24 as a plain int,
// would not fit.
uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(uint8_t(v >> shift));
}

// Reading and writing share this list, so a depth added here also needs a case in BmpStoredColor,
// which gives 0 for depths it does not know.
bool KnownDepth(int32_t depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 24 || depth == 32;
}

const char* CompressionName(uint32_t compression) {
  switch (compression) {
    case 1: return "RLE8";
    case 2: return "RLE4";
    case 3: return "BITFIELDS";
    case 4: return "JPEG";
    case 5: return "PNG";
    case 6: return "ALPHABITFIELDS";
    default: return "unknown";
  }
}

// Returns false so that a check can set its message and leave in one statement; error must not be
// null.
bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

std::string Num(uint64_t v) { return std::to_string(v); }
std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

}  // namespace

// Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes. The product is taken in 64 bits, and 0 stands for a row that is empty or too
// long for an int32_t, which callers must treat as a refusal.
int32_t BmpRowBytes(int32_t width, int32_t depth) {
  if (width <= 0 || depth <= 0) return 0;
  int64_t bytes = (int64_t(width) * depth + 31) / 32 * 4;
  return bytes > INT32_MAX ? 0 : int32_t(bytes);
}

// size counts the bytes at hand and fileSize those of the whole file, so the start of a file is
// enough as long as it reaches the end of the colour table; the pixel data is only measured
// against fileSize. *variant becomes true when the file is refused for a form that is not read
// here, and stays false when it is damaged. The palette may already be filled when a later check
// fails, so the layout counts only on success.
bool ReadBmpLayout(const uint8_t* data, size_t size, uint64_t fileSize, BmpLayout* layout, std::string* error,
                   bool* variant) {
  *layout = BmpLayout();
  bool unused = false;
  // Bound to a local when the caller passes no variant, so the code below can set it without a
  // null test.
  bool& other = variant != nullptr ? *variant : unused;
  other = false;
  auto leave = [&](const std::string& text) {
    other = true;
    return Fail(error, text);
  };
  if (size < kFileHeaderBytes) {
    return Fail(error, "truncated file header: " + Num(size) + " of 14 bytes");
  }
  if (data[0] != 'B' || data[1] != 'M') {
    char text[80];
    snprintf(text, sizeof text, "not a BMP file: it starts with 0x%02X 0x%02X, not \"BM\"", data[0], data[1]);
    return Fail(error, text);
  }
  const uint32_t pixelOffset = Read32(data + 10);
  // The header's own size field must be present before it can be read to choose among the forms
  // below.
  if (size < kFileHeaderBytes + 4) {
    return Fail(error, "truncated info header: " + Num(size - kFileHeaderBytes) + " of 40 bytes");
  }
  const uint8_t* info = data + kFileHeaderBytes;
  const uint32_t headerBytes = Read32(info);
  if (headerBytes == 12) return leave("unsupported OS/2 core header (12 bytes)");
  // The info header and its later, longer forms (with masks, colour space, profile).
  if (headerBytes != kInfoHeaderBytes && headerBytes != 52 && headerBytes != 56 && headerBytes != 108 &&
      headerBytes != 124) {
    return leave("unsupported info header of " + Num(headerBytes) + " bytes");
  }
  // At least 18 bytes are present by now, so the subtraction cannot wrap. Once this passes, each
  // fixed field of the 40-byte form can be read without another check.
  if (size - kFileHeaderBytes < headerBytes) {
    return Fail(error, "truncated info header: " + Num(size - kFileHeaderBytes) + " of " + Num(headerBytes) +
                           " bytes");
  }
  const int32_t width = int32_t(Read32(info + 4));
  const int32_t rawHeight = int32_t(Read32(info + 8));
  const uint32_t planes = Read16(info + 12);
  const int32_t depth = int32_t(Read16(info + 14));
  const uint32_t compression = Read32(info + 16);
  const uint32_t colorsUsed = Read32(info + 32);

  // INT32_MIN is refused because its negation, needed below for a top-down height, does not fit an
  // int32_t.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) {
    return Fail(error, "impossible size " + std::to_string(width) + " x " + std::to_string(rawHeight));
  }
  if (planes != 1) return Fail(error, "impossible plane count " + Num(planes) + " (must be 1)");
  if (!KnownDepth(depth)) {
    return leave("unsupported bit depth " + Num(depth) + " (1, 4, 8, 24 and 32 are read)");
  }
  size_t tableStart = kFileHeaderBytes + headerBytes;
  if (compression == kBiBitfields && depth == 32) {
    // The masks follow a 40-byte header; larger headers hold them at byte 40.
    if (headerBytes == kInfoHeaderBytes) {
      if (size < tableStart + 12) return Fail(error, "truncated colour masks");
      tableStart += 12;
    }
    // The same address serves both forms: just after a 40-byte header, or inside a longer one, the
    // shortest of which (52 bytes) ends exactly where the three masks do.
    const uint8_t* masks = info + kInfoHeaderBytes;
    const uint32_t red = Read32(masks), green = Read32(masks + 4), blue = Read32(masks + 8);
    // These masks describe the byte order of an ordinary 32-bit picture, so once they match, the
    // pixels are handled as uncompressed.
    if (red != 0x00FF0000u || green != 0x0000FF00u || blue != 0x000000FFu) {
      return leave("unsupported colour masks " + Hex(red) + " " + Hex(green) + " " + Hex(blue) +
                   " (only 8-8-8 blue-green-red words are read)");
    }
  } else if ((compression == 1 && depth == 8) || (compression == 2 && depth == 4)) {
    if (rawHeight < 0)
      return Fail(error, std::string("a top-down ") + CompressionName(compression) + " BMP, which cannot be");
  } else if (compression != kBiRgb) {
    // A known code at a depth it does not go with, such as RLE8 at 4 bits or bit fields at 24,
    // also ends here, which is why the message gives both.
    return leave("unsupported compression " + Num(compression) + " (" + CompressionName(compression) +
                 ") at " + Num(depth) + " bits; uncompressed, RLE8 and RLE4 pictures are read");
  }
  const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  const int32_t rowBytes = BmpRowBytes(width, depth);
  const uint64_t pixelBytes = uint64_t(rowBytes) * uint64_t(height);
  // A row size of 0 needs its own test, since it makes pixelBytes 0, which would pass the limit.
  // The limit applies to the decoded size, so a small RLE file cannot ask for a huge buffer.
  if (rowBytes == 0 || pixelBytes > kBmpLargestPixelBytes) {
    return Fail(error, "impossible size " + std::to_string(width) + " x " + std::to_string(height) + " at " +
                           Num(depth) + " bits (more than " + kBmpLargestPixelText +
                           " of pixels, the host's limit for one picture)");
  }

  size_t headersEnd = tableStart;
  if (depth <= 8) {
    const uint32_t most = 1u << depth;
    // A count of 0 means a full table: 2, 16 or 256 entries at 1, 4 or 8 bits. The check that
    // follows keeps the resize below to at most 256 entries.
    const uint32_t entries = colorsUsed == 0 ? most : colorsUsed;
    if (entries > most) {
      return Fail(error, "impossible colour table of " + Num(entries) + " entries for a " + Num(depth) +
                             "-bit picture");
    }
    // The first test keeps size - tableStart from wrapping around.
    if (size < tableStart || size - tableStart < uint64_t(entries) * 4) {
      return Fail(error, "colour table runs past the end of the file");
    }
    layout->palette.resize(entries);
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* q = data + tableStart + 4 * i;
      // An entry is stored blue, green, red and a fourth byte that is dropped: 10 20 30 00 in
      // hexadecimal becomes 0x302010.
      layout->palette[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
    }
    headersEnd = tableStart + 4 * size_t(entries);
  }
  // Must come before the truncation test, whose fileSize - pixelOffset would otherwise wrap.
  if (pixelOffset >= fileSize) {
    return Fail(error, "pixel data offset " + Num(pixelOffset) + " is past the end of the file (" +
                           Num(fileSize) + " bytes)");
  }
  // A gap between the headers and the pixels is accepted; an overlap is not.
  if (pixelOffset < headersEnd) {
    return Fail(error, "pixel data offset " + Num(pixelOffset) +
                           " lies inside the headers, which end at byte " + Num(headersEnd));
  }
  const bool rle = compression == 1 || compression == 2;
  // Coded data has no length that can be told from the picture's size, so DecodeBmpRle finds a
  // truncation as it goes.
  if (!rle && fileSize - pixelOffset < pixelBytes) {
    return Fail(error,
                "truncated pixel data: " + Num(fileSize - pixelOffset) + " of " + Num(pixelBytes) + " bytes");
  }
  layout->width = width;
  layout->height = height;
  layout->depth = depth;
  layout->topDown = rawHeight < 0;
  layout->pixelOffset = pixelOffset;
  layout->rowBytes = rowBytes;
  layout->pixelBytes = pixelBytes;
  if (rle) {
    layout->compression = compression;
    // The image size, when given and within the file, bounds the coded data.
    const uint32_t imageBytes = Read32(info + 20);
    layout->rleBytes = fileSize - pixelOffset;
    // With 1000 bytes left in the file, a stated size of 900 gives 900, while 0 or 2000 gives
    // 1000.
    if (imageBytes != 0 && imageBytes < layout->rleBytes) layout->rleBytes = imageBytes;
  }
  return true;
}

// rows must hold height rows of rowBytes each, already zeroed by the caller: pixels that the codes
// jump over or leave out are not written. On a truncation the rows decoded so far stay in place.
// Data that fills the last row and ends its line succeeds even without an end-of-picture mark.
bool DecodeBmpRle(const uint8_t* data, size_t size, uint32_t compression, int32_t width, int32_t height,
                  uint8_t* rows, size_t rowBytes, std::string* error) {
  const bool four = compression == 2;
  int64_t x = 0, y = 0;  // y counts stored rows, from the bottom
  auto put = [&](uint32_t index) {
    // Pixels outside the picture are dropped, yet x still advances; a long run does not spill into
    // the next row, as only an end of line or a jump changes y.
    if (x < width && y < height) {
      uint8_t* row = rows + size_t(y) * rowBytes;
      if (!four) {
        row[x] = uint8_t(index);
      } else {
        const size_t at = size_t(x) / 2;
        // Two pixels share a byte, the even column in the high half, and the other half is kept:
        // index 5 at column 1 turns 0x30 into 0x35.
        row[at] = uint8_t(x % 2 == 0 ? (row[at] & 0x0F) | (index << 4) : (row[at] & 0xF0) | (index & 0x0F));
      }
    }
    ++x;
  };
  const char* name = four ? "RLE4" : "RLE8";
  auto truncated = [&]() {
    return Fail(error, std::string("truncated: its ") + name + " data ends at row " + Num(uint64_t(y + 1)) +
                           " of " + Num(uint64_t(height)) + ", before its end-of-picture mark");
  };
  size_t at = 0;
  while (y < height) {
    // at never exceeds size, so this subtraction, like those below, cannot wrap.
    if (size - at < 2) return truncated();
    const uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      // An RLE4 run alternates the two halves of its value: count 5 with 0x12 gives 1, 2, 1, 2, 1.
      for (uint32_t i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of picture
      return true;
    } else if (value == 2) {  // a jump right and up
      if (size - at < 2) return truncated();
      // The jump may land outside the picture: put then drops what follows, and a row past the
      // last ends the loop.
      x += data[at];
      y += data[at + 1];
      at += 2;
    } else {  // value pixels as they are, in whole 16-bit words
      const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
      // Five RLE4 pixels take 3 bytes, padded to 4. Only the 3 are required above, so data ending
      // without its pad byte is accepted, and the step below stops at the end of the data.
      const size_t padded = (bytes + 1) / 2 * 2;
      if (size - at < bytes) return truncated();
      for (uint32_t i = 0; i < value; ++i)
        put(four ? (i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 0x0F) : data[at + i]);
      at += padded < size - at ? padded : size - at;
    }
  }
  return true;
}

// Names the form of a BMP in words that fit into a sentence, without judging whether it can be
// decoded. Each field is read only after a size check, so a cut-off file gets a shorter
// description.
std::string DescribeBmp(const uint8_t* data, size_t size) {
  // 30 bytes reach through the bit count of either header form, at byte 10 of the 12-byte one and
  // byte 14 of the longer ones; the compression needs the four more asked for below.
  if (size < kFileHeaderBytes + 16 || data[0] != 'B' || data[1] != 'M') return "a damaged BMP";
  const uint8_t* info = data + kFileHeaderBytes;
  const uint32_t headerBytes = Read32(info);
  if (headerBytes == 12) {
    return "an OS/2 BMP (12-byte header) of " + Num(Read16(info + 10)) + " bits per pixel";
  }
  if (size < kFileHeaderBytes + 20) return "a BMP with a " + Num(headerBytes) + "-byte header";
  const uint32_t depth = Read16(info + 14);
  const uint32_t compression = Read32(info + 16);
  std::string text = headerBytes == kInfoHeaderBytes || headerBytes == 52 || headerBytes == 56 ||
                             headerBytes == 108 || headerBytes == 124
                         ? std::string()
                         : " (" + Num(headerBytes) + "-byte header" +
                               (headerBytes >= 16 && headerBytes <= 64 ? ", OS/2" : "") + ")";
  if (compression == kBiBitfields || compression == 6) {
    // The masks follow a 40-byte header, or lie inside a larger one.
    const size_t at = kFileHeaderBytes + kInfoHeaderBytes;
    const int count = compression == 6 ? 4 : 3;
    std::string masks;
    // The masks are listed only when all of them are present; otherwise the text says just that
    // there are bit fields.
    if (size >= at + 4 * size_t(count)) {
      for (int i = 0; i < count; ++i) {
        char hex[16];
        snprintf(hex, sizeof hex, depth == 16 ? " 0x%04X" : " 0x%08X", Read32(data + at + 4 * size_t(i)));
        masks += hex;
      }
    }
    return "a " + Num(depth) + "-bit BMP" + text + " (bit fields" + masks + ")";
  }
  if (compression == kBiRgb) {
    return "a " + Num(depth) + "-bit BMP" + text + (depth == 16 ? " (5-5-5)" : "");
  }
  if (compression == 1 || compression == 2) {
    return std::string("an ") + CompressionName(compression) + " BMP" + text + " of " + Num(depth) +
           " bits per pixel";
  }
  if (compression == 4 || compression == 5)
    return std::string("a BMP holding a ") + CompressionName(compression) + text;
  return "a BMP" + text + " with compression " + Num(compression) + ", " + Num(depth) + " bits per pixel";
}

// The data is the whole file, so its size serves as both sizes, and the layout's checks then cover
// the pixel bytes read below. When the RLE data is cut off, false is returned with the image's
// sizes and partial rows already set.
bool DecodeBmp(const uint8_t* data, size_t size, BmpImage* image, std::string* error) {
  *image = BmpImage();
  BmpLayout layout;
  if (!ReadBmpLayout(data, size, size, &layout, error)) return false;
  image->width = layout.width;
  image->height = layout.height;
  image->depth = layout.depth;
  image->topDown = layout.topDown;
  image->palette = std::move(layout.palette);
  if (layout.compression != 0) {
    image->rows.assign(size_t(layout.pixelBytes), 0);
    return DecodeBmpRle(data + layout.pixelOffset, size_t(layout.rleBytes), layout.compression, layout.width,
                        layout.height, image->rows.data(), size_t(layout.rowBytes), error);
  }
  image->rows.assign(data + layout.pixelOffset, data + layout.pixelOffset + layout.pixelBytes);
  return true;
}

// An empty string means that the image can be written. The size limit is tested before the row
// data's length, so the product compared there is known to be within bounds.
std::string BmpImageProblem(const BmpImage& image) {
  if (image.width <= 0 || image.height <= 0) {
    return "impossible size " + std::to_string(image.width) + " x " + std::to_string(image.height);
  }
  if (!KnownDepth(image.depth))
    return "no BMP is written at " + std::to_string(image.depth) + " bits per pixel";
  const int32_t rowBytes = BmpRowBytes(image.width, image.depth);
  if (rowBytes == 0 || uint64_t(rowBytes) * uint64_t(image.height) > kBmpLargestPixelBytes) {
    return "picture too large";
  }
  if (image.rows.size() != size_t(rowBytes) * size_t(image.height)) return "row data of the wrong length";
  if (image.depth <= 8) {
    if (image.palette.empty() || image.palette.size() > (size_t(1) << image.depth)) {
      return "colour table of " + std::to_string(image.palette.size()) + " entries for a " +
             std::to_string(image.depth) + "-bit picture";
    }
  } else if (!image.palette.empty()) {
    return "colour table given for a " + std::to_string(image.depth) + "-bit picture";
  }
  return std::string();
}

// Checks nothing itself, so the caller vouches for the sizes. Without fileHeader the result starts
// at the info header. The pixel offset is 54 plus 4 bytes an entry, so 1078 with a full 8-bit
// table.
std::vector<uint8_t> BmpHead(const BmpHeadOf& of) {
  std::vector<uint8_t> out;
  const size_t entries = of.palette != nullptr ? of.palette->size() : 0;
  const uint32_t tableBytes = uint32_t(entries) * 4;
  const uint32_t offset = uint32_t(kFileHeaderBytes) + kInfoHeaderBytes + tableBytes;
  out.reserve(offset);
  if (of.fileHeader) {
    out.push_back('B');
    out.push_back('M');
    Put32(&out, offset + of.pixelBytes);
    Put32(&out, 0);
    Put32(&out, offset);
  }
  Put32(&out, kInfoHeaderBytes);
  Put32(&out, uint32_t(of.width));
  // A top-down picture is marked by a negative height, which ReadBmpLayout turns back into
  // topDown.
  Put32(&out, uint32_t(of.topDown ? -of.height : of.height));
  Put16(&out, 1);
  Put16(&out, uint32_t(of.depth));
  Put32(&out, kBiRgb);
  Put32(&out, of.pixelBytes);
  Put32(&out, uint32_t(of.pixelsPerMeter));
  Put32(&out, uint32_t(of.pixelsPerMeter));
  Put32(&out, uint32_t(entries));
  Put32(&out, 0);
  // Written low byte first, 0x302010 becomes 10 20 30 00, the order ReadBmpLayout takes apart; the
  // mask keeps the fourth byte 0.
  for (size_t i = 0; i < entries; ++i) Put32(&out, (*of.palette)[i] & 0x00FFFFFFu);
  return out;
}

// An empty result means that BmpImageProblem found a fault; the caller asks it for the reason.
std::vector<uint8_t> EncodeBmp(const BmpImage& image) {
  std::vector<uint8_t> out;
  if (!BmpImageProblem(image).empty()) return out;
  BmpHeadOf of;
  of.width = image.width;
  of.height = image.height;
  of.depth = image.depth;
  of.topDown = image.topDown;
  of.palette = &image.palette;
  of.pixelBytes = uint32_t(image.rows.size());
  out = BmpHead(of);
  out.insert(out.end(), image.rows.begin(), image.rows.end());
  return out;
}

// row counts stored rows, and neither it nor column is checked against the image. The colour comes
// back as 0x00RRGGBB, and an index beyond a short palette gives black.
uint32_t BmpStoredColor(const BmpImage& image, int32_t row, int32_t column) {
  const uint8_t* line = image.rows.data() + size_t(row) * size_t(BmpRowBytes(image.width, image.depth));
  uint32_t index = 0;
  switch (image.depth) {
    case 32: return BmpStoredWord(image, row, column) & 0x00FFFFFFu;
    case 24: {
      const uint8_t* p = line + 3 * size_t(column);
      return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    case 8: index = line[column]; break;
    case 4: index = (line[column / 2] >> (column % 2 == 0 ? 4 : 0)) & 0x0F; break;
    // The leftmost pixel is the highest bit: column 10 is bit 5 of the second byte.
    case 1: index = (line[column / 8] >> (7 - column % 8)) & 1; break;
    default: return 0;
  }
  return index < image.palette.size() ? image.palette[index] & 0x00FFFFFFu : 0;
}

// In a bottom-up picture of height 10, the top line y = 0 is stored row 9.
uint32_t BmpVisibleColor(const BmpImage& image, int32_t x, int32_t y) {
  return BmpStoredColor(image, image.topDown ? y : image.height - 1 - y, x);
}

// Keeps the fourth byte that BmpStoredColor masks off. The column step is fixed at 4 bytes, so the
// image must be 32 bits deep.
uint32_t BmpStoredWord(const BmpImage& image, int32_t row, int32_t column) {
  return Read32(image.rows.data() + size_t(row) * size_t(BmpRowBytes(image.width, image.depth)) +
                4 * size_t(column));
}
