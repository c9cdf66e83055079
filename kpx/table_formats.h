// The format table: one row per picture file format kpx knows, with its names, its extensions,
// how a file of it is recognised, which reader and writer take it, and whether it holds alpha
// and several frames. Sniffing, --format, the output's extension, the help text and the error
// messages all read it. Plain code: no Windows header, no host.
#ifndef KPX_KPX_TABLE_FORMATS_H
#define KPX_KPX_TABLE_FORMATS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

enum class PictureFormat { Unknown, Bmp, Png, Jpeg, Gif, Tiff };

// Who reads a format's files: kpx's BMP reader (and the system's decoder for the kinds of BMP it
// leaves), kpx's GIF reader (which composes frames as a viewer shows them), or the Windows Imaging
// Component.
enum class FormatReader { KpxBmp, KpxGif, Wic };
// Who writes them: kpx's BMP, PNG or JPEG writer, the Windows Imaging Component, or nobody.
enum class FormatWriter { None, KpxBmp, KpxPng, KpxJpeg, Wic };

struct FormatRow {
  PictureFormat format;
  const char* name;           // "PNG"
  const char* names[3];       // for --format, the first the one shown; null-ended
  const char* extensions[4];  // without the dot, the first the one shown; null-ended
  bool (*recognise)(const uint8_t* data, size_t size);  // from the file's first bytes
  FormatReader reader;
  FormatWriter writer;
  bool alpha;   // a file can hold an alpha channel
  bool frames;  // a file can hold several frames or pages
};

// The rows, in the order the help text names them; count gives their number.
const FormatRow* FormatRows(size_t* count);
// The row of a format; null for Unknown.
const FormatRow* FormatRowOf(PictureFormat format);

// The format a file's first bytes announce.
PictureFormat SniffFormat(const uint8_t* data, size_t size);
const char* FormatName(PictureFormat format);  // "BMP", "PNG", "JPEG", "GIF", "TIFF", "unknown"
// What a file holds, in words, from its first bytes: "a PNG", "a TIFF with JPEG compression",
// "an RLE8 BMP of 8 bits per pixel", "no picture file kpx knows (it starts with 0x50 0x4B 0x03)".
std::string DescribePicture(const uint8_t* data, size_t size);

// Why kpx's decoders cannot take a file whose first bytes these are, when its header names a
// compression they lack ("a TIFF with JPEG compression, which the Windows Imaging Component under
// Wine does not decode"); empty otherwise.
std::string LackingDecoder(const uint8_t* data, size_t size);

// The written format an output name asks for by its extension (any case), Unknown otherwise.
PictureFormat FormatForName(const std::string& path);
// A --format name of a written format.
bool ParseWrittenFormat(const std::string& name, PictureFormat* format);

// For the help text and the messages, from the table: the formats read ("BMP, PNG, JPEG, GIF and
// TIFF" with last "and"), the formats written ("BMP, PNG, JPEG or TIFF"), their --format names
// ("bmp, png, jpeg or tiff", or with separator "|" "bmp|png|jpeg|tiff") and their extensions
// (".bmp, .png, .jpg or .tif").
std::string ReadFormatsText(const char* last);
std::string WrittenFormatsText(const char* last);
std::string WrittenNamesText(const char* last, const char* separator = ", ");
std::string WrittenExtensionsText(const char* last);

#endif
