// JPEG files written by kpx itself: baseline sequential JPEG (JFIF) of 8-bit YCbCr, every component
// at full resolution, the standard Huffman tables, and the standard quantisation tables scaled
// to the quality asked for as the Independent JPEG Group's library scales them. The system's
// encoder under Wine ignores the quality it is given. Rows are asked for in bands of eight from
// the top and the file is handed on in pieces. Plain code: no Windows header, no host.
#ifndef KPX_KPX_FILES_JPEG_H
#define KPX_KPX_FILES_JPEG_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

// Fills count rows from top row y into buffer, stride bytes apart: 24-bit blue, green, red.
using JpegRowSource = std::function<void(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride)>;
// Takes the next size bytes of the file; false stops the writing (the sink has said why).
using JpegSink = std::function<bool(const uint8_t* data, size_t size)>;

// Writes a JPEG of width x height pixels at quality (1 to 100) to sink. False with a reason in
// words when it cannot be written, or when the sink refused a piece (error untouched).
bool EncodeJpeg(uint32_t width, uint32_t height, int quality, const JpegRowSource& rows, const JpegSink& sink,
                std::string* error);

#endif
