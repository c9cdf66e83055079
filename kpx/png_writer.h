// A picture as a PNG file for browsers: 8-bit RGB, rows from the top, deflate's stored blocks (no
// compression), so that the 32-bit pictures' fourth bytes never show as transparency.
#ifndef KPX_KPX_PNG_WRITER_H
#define KPX_KPX_PNG_WRITER_H

#include <stdint.h>

#include <vector>

#include "kpx/bmp_codec.h"

std::vector<uint8_t> EncodePng(const BmpImage& image);

// The CRC-32 of PNG chunks (and of zip): polynomial 0xEDB88320, reflected.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
// zlib's Adler-32 checksum.
uint32_t Adler32(const uint8_t* data, size_t size);

#endif
