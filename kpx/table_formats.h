// The format table: one row per picture file format kpx knows, with every fact of the format: its
// names, its extensions, how a file of it is recognised, which reader and writer take it (and the
// Windows Imaging Component's container for the writer), whether it holds alpha and several
// frames, how its header's frames are counted and its damage told, and whether its writer takes
// --quality and --sampling. Sniffing, --format, the output's extension, the help text and the
// error messages all read it; the driver hands it down to the file code (UseFormatTable), which
// includes nothing of this part. Plain code: no Windows header, no host.
#ifndef KPX_KPX_TABLE_FORMATS_H
#define KPX_KPX_TABLE_FORMATS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "kpx/files_formats.h"

// The table as the file code is handed it.
const FormatTable& Formats();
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
