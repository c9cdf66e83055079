// JPEG files written by kpx: baseline sequential JPEG (JFIF) of 8-bit YCbCr through stb_image_write
// (Debian's libstb-dev, compiled into kpx alone), with the standard Huffman tables and the standard
// quantisation tables scaled to the quality asked for as the Independent JPEG Group's library
// scales them, and the colour at half resolution each way (4:2:0) or in full (4:4:4). The
// picture is encoded in bands of 256 rows on up to eight threads and joined with restart markers,
// one band to a restart interval; the bytes do not depend on the number of threads. The system's
// encoder under Wine ignores the quality it is given. Plain code: no Windows header, no host.
#ifndef KPX_KPX_FILES_JPEG_H
#define KPX_KPX_FILES_JPEG_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

#include "kpx/files_formats.h"

// Fills count rows from top row y into buffer, stride bytes apart: 24-bit blue, green, red.
using JpegRowSource = std::function<void(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride)>;
// Takes the next size bytes of the file; false stops the writing (the sink has said why).
using JpegSink = std::function<bool(const uint8_t* data, size_t size)>;
struct JpegWriting {
  int quality = 90;    // 1 to 100
  int sampling = 420;  // 420: chroma at half resolution each way; 444: in full
  Progress progress;   // told of the rows taken
};

// The largest side a JPEG has (its header keeps 16 bits), and the most bytes of RGB the writer
// holds (the whole picture: 2^31 - 1).
constexpr uint32_t kJpegLargestSide = 65535;
constexpr uint64_t kJpegLargestRgbBytes = 0x7FFFFFFF;

// Writes a JPEG of width x height pixels to sink. False with a reason in words when it cannot be
// written (too large, no memory), or when the sink refused a piece (error untouched).
bool EncodeJpeg(uint32_t width, uint32_t height, const JpegWriting& how, const JpegRowSource& rows,
                const JpegSink& sink, std::string* error);

#endif
