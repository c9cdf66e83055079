// The ground of kpx's picture files: the kinds of format, the shape of a format table's row and of
// the table that the file code is handed, a frame as a header tells it, and the progress callback
// that the option structs carry down. The rows themselves, every format's facts, are the format
// table's (kpx/table_formats.cpp), which the driver hands down; the file code includes no part
// above it. Plain code: no Windows header, no host.
#ifndef KPX_KPX_FILES_FORMATS_H
#define KPX_KPX_FILES_FORMATS_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

enum class PictureFormat { Unknown, Bmp, Png, Jpeg, Gif, Tiff };

// Who reads a format's files: kpx's BMP reader (and the system's decoder for the kinds of BMP it
// leaves), kpx's GIF reader (which composes frames as a viewer shows them), or the Windows Imaging
// Component.
enum class FormatReader { KpxBmp, KpxGif, Wic };
// Who writes them: kpx's BMP or PNG writer, stb_image_write for JPEG, the Windows Imaging
// Component, or nobody.
enum class FormatWriter { None, KpxBmp, KpxPng, StbJpeg, Wic };
// The Windows Imaging Component's container of a format, for its encoder.
enum class WicContainer { None, Png, Jpeg, Tiff, Bmp };

// One frame (or page) of a file, as its header tells.
struct WicFrame {
  uint32_t width = 0, height = 0;
  std::string pixelFormat;
  // A frame placed on a logical screen (a GIF's): its offset there and its delay.
  bool placed = false;
  uint32_t left = 0, top = 0, delayMs = 0;
};

// Reads count bytes from offset into to; false when they cannot be had.
using ByteReader = std::function<bool(uint64_t offset, void* to, size_t count)>;

// Told how far a long piece of work has come: done of total units.
struct Progress {
  void (*units)(uint64_t done, uint64_t total) = nullptr;
  void Units(uint64_t done, uint64_t total) const {
    if (units != nullptr) units(done, total);
  }
};

struct FormatRow {
  PictureFormat format;
  const char* name;           // "PNG"
  const char* names[3];       // for --format, the first the one shown; null-ended
  const char* extensions[4];  // without the dot, the first the one shown; null-ended
  bool (*recognise)(const uint8_t* data, size_t size);  // from the file's first bytes
  FormatReader reader;
  FormatWriter writer;
  WicContainer container;  // for the Windows Imaging Component's encoder, when it writes
  bool alpha;              // a file can hold an alpha channel
  bool frames;             // a file can hold several frames or pages
  bool depth32;            // its files are written with 32 bits when asked (--depth 32, --fourth-byte)
  // Every frame from the header alone, each with its size and pixels in words; null when kpx
  // does not read this format's header itself.
  bool (*headerFrames)(const ByteReader& read, uint64_t size, std::vector<WicFrame>* frames);
  // What is wrong with a file its decoder refused, as far as its structure tells ("truncated:
  // ..."), or empty; null when kpx cannot tell.
  std::string (*damage)(const ByteReader& read, uint64_t size);
  bool quality;   // the writer takes --quality
  bool sampling;  // the writer takes --sampling
};

// The format table as the code below it is handed it: the rows and what is said from them.
struct FormatTable {
  const FormatRow* rows;
  size_t count;
  // What a file holds, in words, from its first bytes ("a PNG", "a TIFF with JPEG compression").
  std::string (*describe)(const uint8_t* data, size_t size);
  // Why kpx's decoders cannot take such a file, when its header names a compression they lack.
  std::string (*lacking)(const uint8_t* data, size_t size);
  // The formats read, "BMP, PNG, JPEG, GIF and TIFF" with last "and".
  std::string (*readFormats)(const char* last);
  // The written formats' --format names and extensions, for messages.
  std::string (*writtenNames)(const char* last, const char* separator);
  std::string (*writtenExtensions)(const char* last);
  // The written format an output name or a --format name asks for.
  PictureFormat (*formatForName)(const std::string& path);
  bool (*parseWritten)(const std::string& name, PictureFormat* format);

  // The row of a format (null for Unknown), and the format a file's first bytes announce.
  const FormatRow* Of(PictureFormat format) const {
    for (size_t i = 0; i < count; ++i) {
      if (rows[i].format == format) return &rows[i];
    }
    return nullptr;
  }
  PictureFormat Sniff(const uint8_t* data, size_t size) const {
    for (size_t i = 0; i < count; ++i) {
      if (rows[i].recognise(data, size)) return rows[i].format;
    }
    return PictureFormat::Unknown;
  }
  const char* Name(PictureFormat format) const {
    const FormatRow* row = Of(format);
    return row != nullptr ? row->name : "unknown";
  }
};

// The format table the file code reads: handed down by the driver before any command, as it hands
// batch and demo its runner, so that the file code includes nothing above it. Null before.
void UseFormatTable(const FormatTable* table);
const FormatTable* FormatsInUse();

#endif
