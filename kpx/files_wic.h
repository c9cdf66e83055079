// Picture files through the Windows Imaging Component (windowscodecs, part of Windows): any file
// it decodes (PNG, JPEG, GIF, TIFF, BMP of every kind) into 32-bit rows, scaled down on request,
// and rows encoded as PNG, JPEG, TIFF or BMP. Each call starts COM on the calling thread and ends
// it before it returns, every interface released.
#ifndef KPX_KPX_FILES_WIC_H
#define KPX_KPX_FILES_WIC_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "kpx/files_formats.h"

// A file to decode: a UTF-16 path, or bytes in memory.
struct WicSource {
  const wchar_t* path = nullptr;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

struct WicPicture {
  uint32_t fileWidth = 0, fileHeight = 0;  // the first frame's own size
  uint32_t width = 0, height = 0;          // the size delivered: smaller when scaled down
  uint32_t frames = 0;
  std::string pixelFormat;  // the frame's pixel format, in words: "8-bit indexed", "24-bit BGR", ...
  bool alpha = false;       // some pixel is not opaque: the fourth bytes hold the alpha
  long failure = 0;         // the HRESULT of a refusal
};

// Where the decoded rows go: row y (0 = the top) at top + y * step, width 32-bit words of blue,
// green, red and the fourth byte. A null top stops the decoding.
struct WicRows {
  uint8_t* top = nullptr;
  ptrdiff_t step = 0;
};

// The size a width x height frame is scaled down to for at most largestPixels pixels (0: any).
void ScaledSize(uint32_t width, uint32_t height, uint64_t largestPixels, uint32_t* outWidth,
                uint32_t* outHeight);

// How a file is to be decoded.
struct WicReading {
  // Not 0: a larger frame is scaled down (Fant interpolation) to at most this many pixels.
  uint64_t largestPixels = 0;
  uint32_t frame = 0;  // from 0
  // A PNG's tRNS chunk: the alpha of palette entries from 0 on (the entries beyond are opaque),
  // which the system's decoder leaves out of an indexed picture's palette.
  std::vector<uint8_t> paletteAlpha;
  // Only the header and the frames' sizes: target is not called and no pixel is decoded.
  bool headerOnly = false;
  Progress progress;  // told of the rows decoded
};

// Decodes reading.frame as 32-bit pixels, scaled down as reading says; the fourth byte is the
// alpha when some pixel is not opaque (an indexed picture's transparent entries included), and 0
// in every pixel otherwise. With headerOnly, every frame's size and pixel format is listed in
// frames (when not null) and nothing else is done. Otherwise as WicDecode below.
bool WicDecodeFrame(const WicSource& source, const WicReading& reading,
                    const std::function<WicRows(const WicPicture&)>& target, WicPicture* picture,
                    std::string* error, std::vector<WicFrame>* frames = nullptr);

// Decodes the first frame as 32-bit pixels, scaled down (Fant interpolation) to at most
// largestPixels pixels when that is not 0 and the frame is larger. The fourth byte is the alpha
// when some pixel is not opaque, and 0 in every pixel otherwise. target is called once, with the
// size known, and may throw. False with a reason in words when the file is refused.
bool WicDecode(const WicSource& source, uint64_t largestPixels,
               const std::function<WicRows(const WicPicture&)>& target, WicPicture* picture,
               std::string* error);

// Fills count rows from top row y into buffer, stride bytes apart: 24-bit blue, green, red, or
// 32-bit with the fourth byte as alpha.
using WicRowSource = std::function<void(uint32_t y, uint32_t count, uint8_t* buffer, size_t stride)>;

// How rows are encoded: the container, the format's name for messages ("TIFF"), a JPEG's quality
// (1 to 100), and who is told of the rows encoded.
struct WicWriting {
  WicContainer container = WicContainer::None;
  const char* name = "";
  int quality = 90;
  Progress progress;
};

// The bytes of a file of the container holding width x height pixels.
bool WicEncode(const WicWriting& how, uint32_t width, uint32_t height, bool withAlpha,
               const WicRowSource& rows, std::vector<uint8_t>* bytes, std::string* error);

// An HRESULT in words: WIC's own failures by what they mean, the rest through FormatMessage.
std::string HresultText(long hr);
// E_OUTOFMEMORY and its Win32 forms.
bool IsOutOfMemory(long hr);

#endif
