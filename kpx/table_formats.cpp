/*
 * Answers questions about picture formats from one constant table, kFormats: which format some
 * bytes are, which format an output name or --format word asks for, and how to list the formats in
 * messages. Bytes go through SniffFormat, which tries each row's recogniser; names go through
 * FormatForName or ParseWrittenFormat, which pass over rows without a writer, so GIF is read but
 * never chosen for output. A TIFF is looked into further, since its compression decides whether it
 * can be decoded. Row order is also the order of the lists shown to users.
 */
#include "kpx/table_formats.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "kpx/files_bmp.h"
#include "kpx/files_headers.h"

namespace {

// Like the other recognisers, it tests the length before it touches a byte, so short or empty
// input is simply not recognised.
bool IsBmp(const uint8_t* d, size_t n) { return n >= 2 && d[0] == 'B' && d[1] == 'M'; }
// The hex escape ends at the P, which is no hex digit, so the literal holds exactly the eight
// signature bytes.
bool IsPng(const uint8_t* d, size_t n) { return n >= 8 && memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0; }
bool IsJpeg(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool IsGif(const uint8_t* d, size_t n) {
  return n >= 6 && (memcmp(d, "GIF87a", 6) == 0 || memcmp(d, "GIF89a", 6) == 0);
}
// The signatures contain a zero byte, which memcmp compares like any other; a string comparison
// would stop there.
bool IsTiff(const uint8_t* d, size_t n) {
  return n >= 4 && (memcmp(d, "II*\0", 4) == 0 || memcmp(d, "MM\0*", 4) == 0);
}

// Each row: the format, its name, its --format names, its extensions, its recogniser, reader,
// writer and container; alpha, several frames, 32 bits written; its header's frame counter and
// damage; whether --quality and --sampling are its writer's.
const FormatRow kFormats[] = {
    {PictureFormat::Bmp,
     "BMP",
     {"bmp"},
     {"bmp", "dib"},
     IsBmp,
     FormatReader::KpxBmp,
     FormatWriter::KpxBmp,
     WicContainer::Bmp,
     false,
     false,
     true,
     nullptr,
     nullptr,
     false,
     false},
    {PictureFormat::Png,
     "PNG",
     {"png"},
     {"png"},
     IsPng,
     FormatReader::Wic,
     FormatWriter::KpxPng,
     WicContainer::Png,
     true,
     false,
     true,
     PngHeaderFrames,
     PngDamage,
     false,
     false},
    {PictureFormat::Jpeg,
     "JPEG",
     {"jpeg", "jpg"},
     {"jpg", "jpeg", "jpe"},
     IsJpeg,
     FormatReader::Wic,
     FormatWriter::StbJpeg,
     WicContainer::Jpeg,
     false,
     false,
     false,
     JpegHeaderFrames,
     JpegDamage,
     true,
     true},
    {PictureFormat::Gif,
     "GIF",
     {"gif"},
     {"gif"},
     IsGif,
     FormatReader::KpxGif,
     FormatWriter::None,
     WicContainer::None,
     true,
     true,
     false,
     nullptr,
     nullptr,
     false,
     false},
    {PictureFormat::Tiff,
     "TIFF",
     {"tiff", "tif"},
     {"tif", "tiff"},
     IsTiff,
     FormatReader::Wic,
     FormatWriter::Wic,
     WicContainer::Tiff,
     true,
     true,
     true,
     TiffHeaderFrames,
     nullptr,
     false,
     false},
};

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, pass
// unchanged.
std::string Lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  }
  return text;
}

// The words joined as "a, b, c LAST d".
std::string Listed(const std::vector<std::string>& words, const char* last, const char* separator = ", ") {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // The last word gets the joining word in place of the separator: BMP, PNG, TIFF with "or"
    // gives "BMP, PNG or TIFF". When last is null, the separator stands throughout.
    if (i > 0) text += i + 1 == words.size() && last != nullptr ? std::string(" ") + last + " " : separator;
    text += words[i];
  }
  return text;
}

uint32_t Read16(const uint8_t* p, bool big) {
  return big ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[1] << 8 | p[0]);
}
// Each byte is widened before the shift; otherwise a top byte of 0x80 or more would be shifted
// into the sign bit of an int.
uint32_t Read32(const uint8_t* p, bool big) {
  return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
             : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The compression of a TIFF's first image, from its first directory; 0 when it cannot be found in
// the bytes given.
uint32_t TiffCompression(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // One letter is enough, as both callers have already had SniffFormat find "II" or "MM" here.
  const bool big = data[0] == 'M';
  const uint32_t directory = Read32(data + 4, big);
  // The offset comes from the file. Testing it against size first keeps the subtraction from
  // wrapping below zero.
  if (directory > size || size - directory < 2) return 0;
  const uint32_t entries = Read16(data + directory, big);
  for (uint32_t i = 0; i < entries; ++i) {
    // Entries are 12 bytes each, after a two-byte count: with the directory at 8, entry 2 starts
    // at 8 + 2 + 24 = 34.
    const size_t at = directory + 2 + 12 * size_t(i);
    if (at + 12 > size) return 0;
    // 259 is the TIFF tag for compression. Its value must be read by its type: in a big-endian
    // file a SHORT 5 read as 32 bits would come out as 0x00050000.
    if (Read16(data + at, big) != 259) continue;
    // A SHORT value sits in the first two bytes of the value field.
    return Read16(data + at + 2, big) == 3 ? Read16(data + at + 8, big) : Read32(data + at + 8, big);
  }
  return 1;  // none given: uncompressed
}

// Gives null for a number without a name, including the 0 of an unreadable directory, so callers
// must test it. LackingDecoder need not, as 6 and 7 both have names; a number added to
// TiffCompressionLacking needs one here too.
const char* TiffCompressionName(uint32_t compression) {
  switch (compression) {
    case 1: return "no compression";
    case 2: return "CCITT Huffman compression";
    case 3: return "CCITT group 3 compression";
    case 4: return "CCITT group 4 compression";
    case 5: return "LZW compression";
    case 6: return "old-style JPEG compression";
    case 7: return "JPEG compression";
    case 8:
    case 32946: return "deflate compression";
    case 32773: return "PackBits compression";
    default: return nullptr;
  }
}

// TIFF compressions that the Windows Imaging Component under Wine does not decode.
bool TiffCompressionLacking(uint32_t compression) { return compression == 6 || compression == 7; }

}  // namespace

// An empty string means that no missing decoder is known, not that the file is sound: other
// formats and unreadable TIFF directories give it too.
std::string LackingDecoder(const uint8_t* data, size_t size) {
  if (SniffFormat(data, size) != PictureFormat::Tiff) return std::string();
  const uint32_t compression = TiffCompression(data, size);
  if (!TiffCompressionLacking(compression)) return std::string();
  return std::string("a TIFF with ") + TiffCompressionName(compression) +
         ", which the Windows Imaging Component under Wine does not decode";
}

const FormatRow* FormatRows(size_t* count) {
  *count = sizeof kFormats / sizeof kFormats[0];
  return kFormats;
}

const FormatRow* FormatRowOf(PictureFormat format) {
  for (const FormatRow& row : kFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

// The first row that recognises the bytes wins. File names play no part here.
PictureFormat SniffFormat(const uint8_t* data, size_t size) {
  for (const FormatRow& row : kFormats) {
    if (row.recognise(data, size)) return row.format;
  }
  return PictureFormat::Unknown;
}

const char* FormatName(PictureFormat format) {
  const FormatRow* row = FormatRowOf(format);
  return row != nullptr ? row->name : "unknown";
}

std::string DescribePicture(const uint8_t* data, size_t size) {
  const PictureFormat format = SniffFormat(data, size);
  if (format == PictureFormat::Bmp) return DescribeBmp(data, size);
  if (format == PictureFormat::Tiff) {
    const char* name = TiffCompressionName(TiffCompression(data, size));
    return name != nullptr ? std::string("a TIFF with ") + name : std::string("a TIFF");
  }
  if (format != PictureFormat::Unknown) return std::string("a ") + FormatName(format);
  if (size == 0) return "an empty file";
  std::string text = "no picture file kpx knows (it starts with";
  // Shows at most four bytes, so a file starting with "%PDF" is described with 0x25 0x50 0x44
  // 0x46.
  for (size_t i = 0; i < size && i < 4; ++i) {
    char hex[8];
    snprintf(hex, sizeof hex, " 0x%02X", data[i]);
    text += hex;
  }
  return text + ")";
}

PictureFormat FormatForName(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("\\/");
  // A dot before the last slash belongs to a folder: "out.png/card" has no extension and gives
  // Unknown.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return PictureFormat::Unknown;
  const std::string extension = Lower(path.substr(dot + 1));
  for (const FormatRow& row : kFormats) {
    if (row.writer == FormatWriter::None) continue;
    // The list ends at a null pointer, so a row must leave an empty slot after its last extension.
    for (const char* const* e = row.extensions; *e != nullptr; ++e) {
      if (extension == *e) return row.format;
    }
  }
  return PictureFormat::Unknown;
}

// Ignores case, so "JPG" gives Jpeg. When it returns false, *format is left as it was.
bool ParseWrittenFormat(const std::string& name, PictureFormat* format) {
  const std::string n = Lower(name);
  for (const FormatRow& row : kFormats) {
    if (row.writer == FormatWriter::None) continue;
    for (const char* const* given = row.names; *given != nullptr; ++given) {
      if (n == *given) {
        *format = row.format;
        return true;
      }
    }
  }
  return false;
}

std::string ReadFormatsText(const char* last) {
  std::vector<std::string> words;
  for (const FormatRow& row : kFormats) words.push_back(row.name);
  return Listed(words, last);
}

std::string WrittenFormatsText(const char* last) {
  std::vector<std::string> words;
  for (const FormatRow& row : kFormats) {
    if (row.writer != FormatWriter::None) words.push_back(row.name);
  }
  return Listed(words, last);
}

std::string WrittenNamesText(const char* last, const char* separator) {
  std::vector<std::string> words;
  for (const FormatRow& row : kFormats) {
    // Takes only the first name, so the order within a row matters: JPEG is listed as "jpeg", not
    // "jpg".
    if (row.writer != FormatWriter::None) words.push_back(row.names[0]);
  }
  return Listed(words, last, separator);
}

std::string WrittenExtensionsText(const char* last) {
  std::vector<std::string> words;
  for (const FormatRow& row : kFormats) {
    if (row.writer != FormatWriter::None) words.push_back(std::string(".") + row.extensions[0]);
  }
  return Listed(words, last);
}

const FormatTable& Formats() {
  // Filled once, on the first call, and by position. ReadFormatsText and WrittenExtensionsText
  // have the same signature, so exchanging them would still compile.
  static const FormatTable table = {kFormats,
                                    sizeof kFormats / sizeof kFormats[0],
                                    DescribePicture,
                                    LackingDecoder,
                                    ReadFormatsText,
                                    WrittenNamesText,
                                    WrittenExtensionsText,
                                    FormatForName,
                                    ParseWrittenFormat};
  return table;
}
