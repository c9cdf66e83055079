// The bridge between picture files and host pictures, by the format table's reader and writer of
// each format. Files are read into pictures of the project's host and host pictures written back:
// - uncompressed BMPs (1, 4, 8, 24 and 32 bits, either row order) by kpx's own BMP reader, as the
//   host holds them: a packed DIB of the file's depth, colour table included, in the host's row
//   order;
// - everything else the Windows Imaging Component decodes (PNG, JPEG, GIF, TIFF, compressed,
//   16-bit, bit-field and OS/2 BMPs) as a 32-bit picture, the fourth byte the alpha when some pixel
//   is not opaque (a palette's transparent entries included) and 0 otherwise; one frame of several.
// Pictures are written as BMP, PNG and JPEG by kpx's own writers and as TIFF through WIC, into a
// PendingOutput (kpx/files_output.h), put in place only when the command succeeds.
#ifndef KPX_KPX_FILES_HOST_H
#define KPX_KPX_FILES_HOST_H

#include <stdint.h>
#include <stdio.h>

#include <new>
#include <string>
#include <vector>

#include "core/abi.h"
#include "kpx/files_bmp.h"
#include "kpx/files_output.h"
#include "kpx/files_text.h"
#include "kpx/files_wic.h"
#include "testhost/testhost.h"

// Thrown when a picture of width x height cannot be had for lack of memory, by kpx or the host.
class PictureMemoryError : public std::bad_alloc {
 public:
  PictureMemoryError(int64_t w, int64_t h) : width(w), height(h) {}
  const char* what() const noexcept override { return "not enough memory for a picture"; }
  int64_t width, height;
};
// For tests: the Nth picture that kpx makes for a file from now (1-based) fails as though memory
// had run out; 0 turns it off.
void FailNthFilePicture(int n);

struct PictureReading {
  testhost::RowOrder order = testhost::RowOrder::BottomUp;
  // A 24-bit BMP reaches the host as a 32-bit picture with zero fourth bytes, the same pixels a
  // method's 32-bit view of the 24-bit picture would give, without the host's drawing.
  bool widen24 = false;
  // Not 0: a larger picture is scaled down through WIC to at most this many pixels.
  uint64_t largestPixels = 0;
  // The frame (or page) of a file of several, from 0.
  uint32_t frame = 0;
  Progress progress;  // told of the rows read
};

struct PictureOrigin {
  PictureFormat format = PictureFormat::Unknown;
  std::string holds;        // "a 24-bit BMP", "an RLE8 BMP of 8 bits per pixel", "a PNG", ...
  bool throughWic = false;  // decoded by the Windows Imaging Component, not kpx's BMP reader
  bool composed = false;    // a GIF composed by kpx's GIF reader: fileWidth x fileHeight its screen
  std::string pixelFormat;  // WIC's name for the file's pixels, when it decoded them
  int32_t fileWidth = 0, fileHeight = 0;
  int32_t fileDepth = 0;             // kpx's BMP reader: the file's bits per pixel
  bool fileTopDown = false;          // kpx's BMP reader: the first stored row is the top row
  const char* fileCoding = nullptr;  // kpx's BMP reader: "RLE8" or "RLE4" for run-length coded rows
  size_t paletteEntries = 0;
  std::vector<uint8_t> paletteAlpha;  // a PNG's tRNS: the alpha of its palette entries
  bool alpha = false;                 // the fourth bytes hold the file's alpha
  std::string lacking;                // a compression kpx's decoders lack, in words; empty: none
  uint32_t frames = 1;                // the frames (or pages) the file holds
  // ReadPictureHeader: every frame's size and pixel format (WIC), and the size of the host
  // picture a read would make.
  std::vector<WicFrame> frameList;
  int32_t pictureWidth = 0, pictureHeight = 0, pictureDepth = 0;
};

// A new host picture holding the picture of the file at path ("-": standard input), with one
// reference for the caller. Null with a reason when the file cannot be read or is refused; the
// reason says what the file holds and does not name it. Throws PictureMemoryError when the
// picture cannot be had for lack of memory.
PictureRef ReadPictureFile(const std::string& path, const PictureReading& reading, PictureOrigin* origin,
                           std::string* error);

// What ReadPictureFile would make of the file, from its header alone: origin is filled as it
// would be (the alpha excepted, which needs the pixels) with the frames listed and the size and
// depth of the host picture. False with a reason when the file cannot be read or is refused.
bool ReadPictureHeader(const std::string& path, const PictureReading& reading, PictureOrigin* origin,
                       std::string* error);

// Whether some pixel of a 32-bit picture has a fourth byte other than 0.
bool HasFourthBytes(PictureRef picture);

// What a picture's fourth bytes are to the file written from it.
enum class FourthBytes {
  Opaque,  // nothing: the picture is opaque (alpha 255 in a 32-bit PNG or TIFF, 0 in a 32-bit BMP)
  Alpha,   // the alpha of the file it was read from, carried through the method by kpx
  AsIs,    // the plug-in's fourth byte, written as it is because the command line says so
};

struct PictureWriting {
  PictureFormat format = PictureFormat::Bmp;  // Bmp, Png, Jpeg or Tiff
  // 0: 32 bits when the fourth bytes are an alpha to keep (Alpha of a 32-bit picture, or AsIs),
  // else 24 (BMP keeps 1, 4 and 8 bits with their colour table); 24 or 32: that many bits. A
  // 32-bit PNG or TIFF carries the alpha; JPEG is always 24-bit.
  int depth = 0;
  FourthBytes fourth = FourthBytes::Opaque;
  // JPEG's quality, 1 to 100, and its chroma sampling: 420 (half each way) or 444 (full).
  int quality = 90;
  int sampling = 420;
  Progress progress;  // told of the rows written
};

// A host picture, or an image, written as how says; summary tells what was written
// ("4000 x 6000, 24-bit BMP, stored bottom-up").
bool WritePicture(PictureRef picture, const PictureWriting& how, PendingOutput* out, std::string* summary,
                  std::string* error);
bool WriteImage(const BmpImage& image, const PictureWriting& how, PendingOutput* out, std::string* summary,
                std::string* error);

// A 32-bit host picture's fourth bytes as a grey picture of its own, a new 32-bit host picture of
// the same size and row order with one reference for the caller: each pixel's blue, green and red
// its alpha, its fourth byte 0; with opaque, every pixel 255 (the plane of a picture without
// alpha). Null when the host makes none.
PictureRef NewAlphaPlane(PictureRef picture, bool opaque = false);
// The grey plane's blue as colour's fourth bytes: the two put back together after the same method
// turned or mirrored each. False, changing nothing, when they are not both 32-bit of one size.
bool JoinAlphaPlane(PictureRef colour, PictureRef alpha);

#endif
