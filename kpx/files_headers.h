// What a picture file's header says, read by kpx itself without decoding a pixel: the size, the
// pixels' kind and every frame (or page) of PNG, JPEG and TIFF files (kpx's GIF reader lists a GIF's). The
// system's decoders under Wine decode the whole picture as they open a file, which info must not wait for.
// Plain code: no Windows header, no host.
#ifndef KPX_KPX_FILES_HEADERS_H
#define KPX_KPX_FILES_HEADERS_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "kpx/files_formats.h"

// Every frame of a PNG, JPEG or TIFF file size bytes long, in order, each with its size and its
// pixels in words ("8-bit palette", "24-bit RGB", "32-bit CMYK"). False when the header cannot be
// read this way (a damaged file, or a layout this reader does not follow); the file's own decoder
// then has the last word. The format table holds them, as its rows' headerFrames.
bool PngHeaderFrames(const ByteReader& read, uint64_t size, std::vector<WicFrame>* frames);
bool JpegHeaderFrames(const ByteReader& read, uint64_t size, std::vector<WicFrame>* frames);
bool TiffHeaderFrames(const ByteReader& read, uint64_t size, std::vector<WicFrame>* frames);

// What is wrong with a PNG or JPEG file as far as its structure tells, for a file its decoder
// refused: "truncated: it ends inside its IDAT chunk", "truncated: it ends without its
// end-of-image mark"; empty when kpx sees nothing wrong. The rows' damage.
std::string PngDamage(const ByteReader& read, uint64_t size);
std::string JpegDamage(const ByteReader& read, uint64_t size);

#endif
