// PNG files written by kpx itself through zlib: 8-bit RGB or RGBA, each row given the one of PNG's
// filters None, Sub, Up and Average that leaves the smallest bytes by the usual estimate (the sum
// of the filtered bytes as signed values), deflated at zlib's fastest level, the compressed stream cut into
// IDAT chunks as it comes. Rows are asked for in bands from the top and the file is handed on in pieces, so
// that a picture is never held twice. Plain code: no Windows header, no host.
#ifndef KPX_KPX_FILES_PNG_H
#define KPX_KPX_FILES_PNG_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

#include "kpx/files_formats.h"

// Fills count rows from top row y into buffer, stride bytes apart: 24-bit blue, green, red, or
// 32-bit blue, green, red, alpha.
using PngRowSource = std::function<void(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride)>;
// Takes the next size bytes of the file; false stops the writing (the sink has said why).
using PngSink = std::function<bool(const uint8_t* data, size_t size)>;

// The PNG row filters, by their number in the file.
enum class PngFilter : uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

struct PngWriting {
  // zlib's level, 1 (fastest) to 9; 1 unless told.
  int level = 1;
  // Every row filtered with this filter instead of the one estimated smallest (for tests).
  bool fixedFilter = false;
  PngFilter filter = PngFilter::None;
  Progress progress;  // told of the rows written
};

// Writes a PNG of width x height pixels (with an alpha channel when alpha) to sink. False with a
// reason in words when it cannot be written, or when the sink refused a piece (error untouched).
bool EncodePng(uint32_t width, uint32_t height, bool alpha, const PngRowSource& rows, const PngSink& sink,
               std::string* error, const PngWriting& how = PngWriting());

// The filtered bytes of one row of bpp-byte pixels (row and above each `bytes` long; above is
// null for the first row), as the file holds them after the filter's number.
void FilterPngRow(PngFilter filter, const uint8_t* row, const uint8_t* above, size_t bytes, size_t bpp,
                  uint8_t* out);

#endif
