#include "kpx/files_host.h"

#include <windows.h>

#include <string.h>

#include "kpx/files_gif.h"
#include "kpx/files_headers.h"
#include "kpx/files_jpeg.h"
#include "kpx/files_png.h"

namespace {

using testhost::RowOrder;

// Pixels are moved between files and pictures in pieces of about this many bytes.
constexpr size_t kChunkBytes = size_t(4) << 20;
// The headers and colour table of any BMP lie within its first bytes; other formats are told
// apart by their first few.
constexpr size_t kHeadBytes = 64 * 1024;

int failFilePicture = 0;

// Counts a picture made for a file towards one that fails as if memory had run out.
bool FilePictureFails() { return failFilePicture > 0 && --failFilePicture == 0; }

// A packed DIB's info header and colour table (0x00RRGGBB entries) at p, as BmpHead writes them
// with no resolution; the rows' address after them.
uint8_t* WritePackedDibHead(uint8_t* p, int32_t width, int32_t height, int depth, bool topDown,
                            uint32_t pixelBytes, const std::vector<uint32_t>& palette) {
  BmpHeadOf of;
  of.width = width;
  of.height = height;
  of.depth = depth;
  of.topDown = topDown;
  of.palette = &palette;
  of.pixelBytes = pixelBytes;
  of.fileHeader = false;
  of.pixelsPerMeter = 0;
  const std::vector<uint8_t> head = BmpHead(of);
  memcpy(p, head.data(), head.size());
  return p + head.size();
}

// The first stored row of a packed DIB: past the info header and the colour table.
uint8_t* DibPixels(uint8_t* dib) {
  BITMAPINFOHEADER header;
  memcpy(&header, dib, sizeof header);
  const DWORD entries =
      header.biBitCount <= 8 && header.biClrUsed == 0 ? 1u << header.biBitCount : header.biClrUsed;
  return dib + header.biSize + 4 * size_t(entries);
}

// A host picture's block locked for the scope: its packed DIB.
class LockedDib {
 public:
  explicit LockedDib(HGLOBAL block) : block_(block), bytes_(static_cast<uint8_t*>(GlobalLock(block))) {}
  LockedDib(const LockedDib&) = delete;
  LockedDib& operator=(const LockedDib&) = delete;
  ~LockedDib() {
    if (bytes_ != nullptr) GlobalUnlock(block_);
  }
  uint8_t* bytes() const { return bytes_; }
  uint8_t* pixels() const { return DibPixels(bytes_); }

 private:
  HGLOBAL block_;
  uint8_t* bytes_;
};

// A reference the reader holds until it hands the picture on.
class PictureHold {
 public:
  PictureHold() = default;
  PictureHold(const PictureHold&) = delete;
  PictureHold& operator=(const PictureHold&) = delete;
  ~PictureHold() {
    if (picture_ != nullptr) testhost::Release(picture_);
  }
  void Set(PictureRef picture) { picture_ = picture; }
  PictureRef get() const { return picture_; }
  PictureRef Hand() {
    PictureRef p = picture_;
    picture_ = nullptr;
    return p;
  }

 private:
  PictureRef picture_ = nullptr;
};

// A new host picture made as the host makes its own, or PictureMemoryError.
PictureRef NewFilePicture(int32_t width, int32_t height, int32_t depth, RowOrder order) {
  PictureRef picture = FilePictureFails() ? nullptr : testhost::NewPicture(width, height, depth, order);
  if (picture == nullptr) throw PictureMemoryError(width, height);
  return picture;
}

// 24-bit blue, green, red pixels as 32-bit words with a zero fourth byte.
void WidenRow(const uint8_t* from, size_t width, uint8_t* to) {
  for (size_t x = 0; x < width; ++x) {
    const uint32_t word =
        uint32_t(from[3 * x]) | uint32_t(from[3 * x + 1]) << 8 | uint32_t(from[3 * x + 2]) << 16;
    memcpy(to + 4 * x, &word, 4);
  }
}

// Copies stored rows of a 1-, 4-, 8-, 24- or 32-bit BMP from the file into rows of the same
// depth, or of 32 bits from 24 (fourth bytes 0); destination row r is at top + r * step, in the
// destination's order.
bool CopyBmpRows(InputFile& in, const BmpLayout& layout, bool reverse, bool widen, uint8_t* first,
                 ptrdiff_t step, const Progress& progress, std::string* error) {
  const size_t fileRow = size_t(layout.rowBytes);
  const size_t height = size_t(layout.height);
  if (!reverse && !widen && step == ptrdiff_t(fileRow)) {
    // The file's rows are the picture's: one read straight into place.
    return in.ReadAt(layout.pixelOffset, first, fileRow * height, error);
  }
  const size_t rowsPerChunk = fileRow >= kChunkBytes ? 1 : kChunkBytes / fileRow;
  std::vector<uint8_t> chunk(fileRow * (rowsPerChunk < height ? rowsPerChunk : height));
  const size_t width = size_t(layout.width);
  for (size_t r = 0; r < height; r += rowsPerChunk) {
    const size_t count = height - r < rowsPerChunk ? height - r : rowsPerChunk;
    progress.Units(r, height);
    if (!in.ReadAt(layout.pixelOffset + r * fileRow, chunk.data(), count * fileRow, error)) return false;
    for (size_t i = 0; i < count; ++i) {
      const size_t stored = r + i;
      uint8_t* to = first + ptrdiff_t(reverse ? height - 1 - stored : stored) * step;
      const uint8_t* from = chunk.data() + i * fileRow;
      if (!widen) {
        memcpy(to, from, fileRow);
        continue;
      }
      WidenRow(from, width, to);
    }
  }
  return true;
}

// An RLE8 or RLE4 BMP's rows, decoded into zero-filled stored rows in the host's order.
bool DecodeRle(InputFile& in, const BmpLayout& layout, bool reverse, uint8_t* rows, std::string* error) {
  std::vector<uint8_t> coded(size_t(layout.rleBytes));
  if (!coded.empty() && !in.ReadAt(layout.pixelOffset, coded.data(), coded.size(), error)) return false;
  const size_t rowBytes = size_t(layout.rowBytes);
  std::vector<uint8_t> decoded;
  uint8_t* into = rows;
  if (reverse) {
    decoded.assign(size_t(layout.pixelBytes), 0);
    into = decoded.data();
  }
  if (!DecodeBmpRle(coded.data(), coded.size(), layout.compression, layout.width, layout.height, into,
                    rowBytes, error))
    return false;
  if (reverse) {
    for (size_t r = 0; r < size_t(layout.height); ++r)
      memcpy(rows + r * rowBytes, decoded.data() + (size_t(layout.height) - 1 - r) * rowBytes, rowBytes);
  }
  return true;
}

// An uncompressed BMP by kpx's own reader.
PictureRef ReadBmpPicture(InputFile& in, const BmpLayout& layout, const PictureReading& reading,
                          std::string* error) {
  const bool topDown = reading.order == RowOrder::TopDown;
  const bool reverse = layout.topDown != topDown;
  if (layout.depth > 8) {
    const bool widen = reading.widen24 && layout.depth == 24;
    PictureHold picture;
    picture.Set(NewFilePicture(layout.width, layout.height, widen ? 32 : layout.depth, reading.order));
    const testhost::PictureInfo info = testhost::Describe(picture.get());
    {
      LockedDib dib(reinterpret_cast<HGLOBAL>(uintptr_t(info.block)));
      if (dib.bytes() == nullptr) throw PictureMemoryError(layout.width, layout.height);
      const ptrdiff_t step = BmpRowBytes(layout.width, widen ? 32 : layout.depth);
      if (!CopyBmpRows(in, layout, reverse, widen, dib.pixels(), step, reading.progress, error))
        return nullptr;
    }
    return picture.Hand();
  }

  // Palette pictures: a packed DIB with the file's own table, which the host takes over.
  const size_t tableBytes = layout.palette.size() * 4;
  const size_t total = sizeof(BITMAPINFOHEADER) + tableBytes + size_t(layout.pixelBytes);
  // Zero-filled: the same bytes in every run, whatever a decoder leaves unwritten.
  HGLOBAL block = FilePictureFails() ? nullptr : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total);
  if (block == nullptr) throw PictureMemoryError(layout.width, layout.height);
  // Freed on every way out, an exception from the row copy included, until the host takes it.
  struct OwnedBlock {
    HGLOBAL block;
    ~OwnedBlock() {
      if (block != nullptr) GlobalFree(block);
    }
  } owned = {block};
  {
    LockedDib dib(block);
    uint8_t* p = static_cast<uint8_t*>(dib.bytes());
    if (p == nullptr) throw PictureMemoryError(layout.width, layout.height);
    uint8_t* rows = WritePackedDibHead(p, layout.width, layout.height, layout.depth, topDown,
                                       uint32_t(layout.pixelBytes), layout.palette);
    if (layout.compression == 0) {
      if (!CopyBmpRows(in, layout, reverse, false, rows, layout.rowBytes, reading.progress, error))
        return nullptr;
    } else if (!DecodeRle(in, layout, reverse, rows, error)) {
      return nullptr;
    }
  }
  // The host's own way from a DIB to a picture; it takes the block over, also when it refuses it.
  auto build = reinterpret_cast<REALBuildPictureFromDIBFn>(testhost::Resolver()("REALBuildPictureFromDIB"));
  if (build == nullptr) {
    *error = "the host makes no pictures from DIBs";
    return nullptr;
  }
  owned.block = nullptr;
  PictureRef picture = build(reinterpret_cast<HostHandle>(block), 1);
  // The host refuses a well-formed DIB only when it is short of memory.
  if (picture == nullptr) throw PictureMemoryError(layout.width, layout.height);
  return picture;
}

// Anything else, through WIC, as a 32-bit picture.
PictureRef ReadWicPicture(InputFile& in, const PictureReading& reading, PictureOrigin* origin,
                          std::string* error, bool headerOnly = false) {
  WicSource source;
  if (in.fromMemory()) {
    source.bytes = in.memory().data();
    source.size = in.memory().size();
  } else {
    in.Close();
    source.path = in.widePath().c_str();
  }
  PictureHold picture;
  HGLOBAL block = nullptr;
  uint8_t* bytes = nullptr;
  auto target = [&](const WicPicture& found) {
    picture.Set(NewFilePicture(int32_t(found.width), int32_t(found.height), 32, reading.order));
    block = reinterpret_cast<HGLOBAL>(uintptr_t(testhost::Describe(picture.get()).block));
    bytes = static_cast<uint8_t*>(GlobalLock(block));
    if (bytes == nullptr) throw PictureMemoryError(found.width, found.height);
    const ptrdiff_t rowBytes = ptrdiff_t(found.width) * 4;
    uint8_t* pixels = DibPixels(bytes);
    if (reading.order == RowOrder::TopDown) return WicRows{pixels, rowBytes};
    return WicRows{pixels + ptrdiff_t(found.height - 1) * rowBytes, -rowBytes};
  };
  struct Unlock {
    HGLOBAL* block;
    uint8_t** bytes;
    ~Unlock() {
      if (*bytes != nullptr) GlobalUnlock(*block);
    }
  } unlock{&block, &bytes};
  WicReading how;
  how.largestPixels = reading.largestPixels;
  how.frame = reading.frame;
  how.paletteAlpha = origin->paletteAlpha;
  how.headerOnly = headerOnly;
  how.progress = reading.progress;
  WicPicture found;
  std::string reason;
  if (!WicDecodeFrame(source, how, target, &found, &reason, headerOnly ? &origin->frameList : nullptr)) {
    if (IsOutOfMemory(found.failure)) throw PictureMemoryError(found.fileWidth, found.fileHeight);
    if (origin->format == PictureFormat::Unknown) {
      *error = origin->holds + "; kpx reads " + FormatsInUse()->readFormats("and") + " files";
    } else if (found.frames > 0 && reading.frame >= found.frames) {
      *error = origin->holds + ": " + reason;
    } else if (!origin->lacking.empty()) {
      *error = origin->lacking + " (" + reason + ")";
    } else {
      *error = origin->holds + ", which the Windows Imaging Component cannot read (" + reason + ")";
    }
    return nullptr;
  }
  origin->throughWic = true;
  origin->pixelFormat = found.pixelFormat;
  origin->fileWidth = int32_t(found.fileWidth);
  origin->fileHeight = int32_t(found.fileHeight);
  origin->alpha = found.alpha;
  origin->frames = found.frames == 0 ? 1 : found.frames;
  origin->pictureWidth = int32_t(found.width);
  origin->pictureHeight = int32_t(found.height);
  origin->pictureDepth = 32;
  return picture.Hand();
}

// The alpha of a PNG's palette entries, from its tRNS chunk, which lies before the pixels; empty
// when there is none or the PNG is not indexed.
std::vector<uint8_t> PngPaletteAlpha(InputFile& in) {
  std::vector<uint8_t> alpha;
  uint8_t head[8];
  std::string ignored;
  uint64_t at = 8;
  bool indexed = false;
  for (int chunks = 0; chunks < 4096 && at + 8 <= in.size(); ++chunks) {
    if (!in.ReadAt(at, head, 8, &ignored)) break;
    const uint32_t length =
        uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    if (memcmp(head + 4, "IDAT", 4) == 0 || memcmp(head + 4, "IEND", 4) == 0) break;
    if (memcmp(head + 4, "IHDR", 4) == 0 && length >= 13 && at + 8 + 13 <= in.size()) {
      uint8_t header[13];
      if (!in.ReadAt(at + 8, header, 13, &ignored)) break;
      indexed = header[9] == 3;
    }
    if (memcmp(head + 4, "tRNS", 4) == 0 && indexed && length <= 256 && at + 8 + length <= in.size()) {
      alpha.resize(length);
      if (length > 0 && !in.ReadAt(at + 8, alpha.data(), length, &ignored)) alpha.clear();
      break;
    }
    at += 12 + uint64_t(length);
  }
  return alpha;
}

// A picture width x height of 32-bit words (0xAARRGGBB, rows from the top) scaled down by the
// mean of the pixels each new pixel covers, to outWidth x outHeight.
std::vector<uint32_t> ScaledDown(const std::vector<uint32_t>& words, uint32_t width, uint32_t height,
                                 uint32_t outWidth, uint32_t outHeight) {
  std::vector<uint32_t> out(size_t(outWidth) * outHeight);
  for (uint32_t y = 0; y < outHeight; ++y) {
    const uint32_t y0 = uint32_t(uint64_t(y) * height / outHeight);
    uint32_t y1 = uint32_t(uint64_t(y + 1) * height / outHeight);
    if (y1 <= y0) y1 = y0 + 1;
    for (uint32_t x = 0; x < outWidth; ++x) {
      const uint32_t x0 = uint32_t(uint64_t(x) * width / outWidth);
      uint32_t x1 = uint32_t(uint64_t(x + 1) * width / outWidth);
      if (x1 <= x0) x1 = x0 + 1;
      uint64_t sum[4] = {0, 0, 0, 0};
      for (uint32_t sy = y0; sy < y1; ++sy) {
        for (uint32_t sx = x0; sx < x1; ++sx) {
          const uint32_t w = words[size_t(sy) * width + sx];
          for (int c = 0; c < 4; ++c) sum[c] += (w >> (8 * c)) & 0xFF;
        }
      }
      const uint64_t n = uint64_t(y1 - y0) * (x1 - x0);
      uint32_t word = 0;
      for (int c = 0; c < 4; ++c) word |= uint32_t((sum[c] + n / 2) / n) << (8 * c);
      out[size_t(y) * outWidth + x] = word;
    }
  }
  return out;
}

// A GIF by kpx's own reader: the logical screen after the frame asked for, as a viewer shows it,
// as a 32-bit picture (the fourth byte the alpha when some pixel is not opaque, else 0); or with
// headerOnly, its frames listed.
PictureRef ReadGifPicture(InputFile& in, const PictureReading& reading, PictureOrigin* origin,
                          std::string* error, bool headerOnly) {
  std::vector<uint8_t> bytes;
  if (in.fromMemory()) {
    bytes = in.memory();
  } else {
    bytes.resize(size_t(in.size()));
    if (!bytes.empty() && !in.ReadAt(0, bytes.data(), bytes.size(), error)) return nullptr;
  }
  GifFile gif;
  std::string why;
  if (!ReadGif(bytes.data(), bytes.size(), &gif, &why)) {
    *error = origin->holds + ": " + why;
    return nullptr;
  }
  origin->composed = true;
  origin->pixelFormat = "8-bit palette frames";
  origin->fileWidth = int32_t(gif.width);
  origin->fileHeight = int32_t(gif.height);
  origin->frames = uint32_t(gif.frames.size());
  if (reading.frame >= gif.frames.size()) {
    *error = origin->holds + ": it holds " + std::to_string(gif.frames.size()) +
             (gif.frames.size() == 1 ? " frame" : " frames") + ", no frame " +
             std::to_string(reading.frame + 1);
    return nullptr;
  }
  uint32_t width = 0, height = 0;
  ScaledSize(gif.width, gif.height, reading.largestPixels, &width, &height);
  origin->pictureWidth = int32_t(width);
  origin->pictureHeight = int32_t(height);
  origin->pictureDepth = 32;
  for (const GifFrame& f : gif.frames) {
    WicFrame listed;
    listed.width = f.width;
    listed.height = f.height;
    listed.pixelFormat = "8-bit palette";
    listed.placed = true;
    listed.left = f.left;
    listed.top = f.top;
    listed.delayMs = f.delayMs;
    origin->frameList.push_back(listed);
  }
  if (headerOnly) return nullptr;
  const int64_t rowBytes = int64_t(width) * 4;
  if (rowBytes > INT32_MAX || rowBytes > testhost::kLargestPictureBytes / int64_t(height))
    throw PictureMemoryError(width, height);
  std::vector<uint32_t> screen;
  ComposeGif(bytes.data(), bytes.size(), gif, reading.frame, &screen);
  if (width != gif.width || height != gif.height)
    screen = ScaledDown(screen, gif.width, gif.height, width, height);
  bool opaque = true;
  for (uint32_t word : screen) opaque = opaque && (word >> 24) == 0xFF;
  if (opaque) {
    for (uint32_t& word : screen) word &= 0x00FFFFFFu;
  }
  origin->alpha = !opaque;
  PictureHold picture;
  picture.Set(NewFilePicture(int32_t(width), int32_t(height), 32, reading.order));
  LockedDib dib(reinterpret_cast<HGLOBAL>(uintptr_t(testhost::Describe(picture.get()).block)));
  if (dib.bytes() == nullptr) throw PictureMemoryError(width, height);
  uint8_t* rows = dib.pixels();
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t stored = reading.order == RowOrder::TopDown ? y : height - 1 - y;
    memcpy(rows + size_t(stored) * width * 4, screen.data() + size_t(y) * width, size_t(width) * 4);
  }
  return picture.Hand();
}

// ---- writing ----

// The stored rows of a picture or image, with what is needed to convert them.
struct PixelRows {
  int32_t width = 0, height = 0, depth = 0;
  bool topDown = false;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  const uint8_t* rows = nullptr;
  size_t rowBytes = 0;
};

bool AnyFourthByte(const PixelRows& p) {
  if (p.depth != 32) return false;
  // 32-bit rows have no padding: one run of words.
  const size_t words = size_t(p.width) * size_t(p.height);
  uint32_t seen = 0;
  for (size_t i = 0; i < words; i += 4096) {
    const size_t end = words - i < 4096 ? words : i + 4096;
    for (size_t j = i; j < end; ++j) {
      uint32_t word;
      memcpy(&word, p.rows + 4 * j, 4);
      seen |= word;
    }
    if ((seen & 0xFF000000u) != 0) return true;
  }
  return false;
}

uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// Stored row r as 24-bit blue, green, red or 32-bit words into to. At 32 bits the fourth byte is
// fourth when that is 0 to 255, else kept from a 32-bit picture (0 from other depths).
void StoredRowAs(const PixelRows& p, int32_t r, int outDepth, uint8_t* to, int fourth = -1) {
  const uint8_t* row = p.rows + size_t(r) * p.rowBytes;
  const size_t step = outDepth == 32 ? 4 : 3;
  const size_t width = size_t(p.width);
  if (outDepth == 32 && fourth >= 0) {
    StoredRowAs(p, r, 32, to);
    for (size_t x = 0; x < width; ++x) to[4 * x + 3] = uint8_t(fourth);
    return;
  }
  if (p.depth == outDepth) {
    memcpy(to, row, width * step);
    return;
  }
  // The common conversions in plain loops of their own.
  if (p.depth == 32 && outDepth == 24) {
    for (size_t x = 0; x < width; ++x) {
      to[3 * x] = row[4 * x];
      to[3 * x + 1] = row[4 * x + 1];
      to[3 * x + 2] = row[4 * x + 2];
    }
    return;
  }
  if (p.depth == 24 && outDepth == 32) {
    WidenRow(row, width, to);
    return;
  }
  for (int32_t x = 0; x < p.width; ++x) {
    uint8_t* q = to + step * size_t(x);
    uint32_t color;  // 0x00RRGGBB
    uint8_t kept = 0;
    switch (p.depth) {
      case 32:
        color = uint32_t(row[4 * x]) | uint32_t(row[4 * x + 1]) << 8 | uint32_t(row[4 * x + 2]) << 16;
        kept = row[4 * x + 3];
        break;
      case 24:
        color = uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
        break;
      case 16: {
        const uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
        color = Expand5(v & 31) | Expand5((v >> 5) & 31) << 8 | Expand5((v >> 10) & 31) << 16;
        break;
      }
      default: {
        uint32_t index;
        if (p.depth == 8) index = row[x];
        else if (p.depth == 4) index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
        else index = (row[x / 8] >> (7 - x % 8)) & 1;
        color = index < p.palette.size() ? p.palette[index] : 0;
      }
    }
    q[0] = uint8_t(color);
    q[1] = uint8_t(color >> 8);
    q[2] = uint8_t(color >> 16);
    if (step == 4) q[3] = kept;
  }
}

std::string Dimensions(int32_t width, int32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

bool WriteBmpRows(const PixelRows& p, int outDepth, int fourth, const Progress& progress, PendingOutput* out,
                  std::string* error) {
  const bool keepsTable = outDepth <= 8;
  const uint32_t tableBytes = keepsTable ? uint32_t(p.palette.size()) * 4 : 0;
  // BmpRowBytes gives 0 for a row past 32 bits.
  const size_t outRow = size_t(BmpRowBytes(p.width, outDepth));
  const uint64_t pixelBytes = uint64_t(outRow) * uint64_t(p.height);
  const uint32_t offset = 14 + 40 + tableBytes;
  if (outRow == 0 || pixelBytes + offset > 0xFFFFFFFFull) {
    *error = "too large for a BMP file";
    return false;
  }
  const std::vector<uint32_t> none;
  BmpHeadOf of;
  of.width = p.width;
  of.height = p.height;
  of.depth = outDepth;
  of.topDown = p.topDown;
  of.palette = keepsTable ? &p.palette : &none;
  of.pixelBytes = uint32_t(pixelBytes);
  const std::vector<uint8_t> head = BmpHead(of);
  if (!out->Write(head.data(), head.size(), error)) return false;
  if (outDepth == p.depth && (outDepth != 32 || fourth < 0)) {
    // The rows as stored; the picture's row bytes are a BMP's.
    return out->Write(p.rows, size_t(pixelBytes), error);
  }
  const size_t rowsPerChunk = outRow >= kChunkBytes ? 1 : kChunkBytes / outRow;
  std::vector<uint8_t> chunk(outRow * rowsPerChunk, 0);
  for (int32_t r = 0; r < p.height; r += int32_t(rowsPerChunk)) {
    const int32_t count = p.height - r < int32_t(rowsPerChunk) ? p.height - r : int32_t(rowsPerChunk);
    progress.Units(uint64_t(r), uint64_t(p.height));
    for (int32_t i = 0; i < count; ++i)
      StoredRowAs(p, r + i, outDepth, chunk.data() + size_t(i) * outRow, fourth);
    if (!out->Write(chunk.data(), size_t(count) * outRow, error)) return false;
  }
  return true;
}

bool WriteRows(const PixelRows& p, const PictureWriting& how, PendingOutput* out, std::string* summary,
               std::string* error) {
  const FormatTable* formats = FormatsInUse();
  const FormatRow* row = formats != nullptr ? formats->Of(how.format) : nullptr;
  if (row == nullptr || row->writer == FormatWriter::None) {
    *error =
        std::string("kpx writes no ") + (formats != nullptr ? formats->Name(how.format) : "such") + " files";
    return false;
  }
  // The fourth bytes kept as the file's alpha (or as they are), or the picture opaque.
  const bool keeps = how.fourth == FourthBytes::AsIs || (how.fourth == FourthBytes::Alpha && p.depth == 32);
  if (row->writer == FormatWriter::KpxBmp) {
    int outDepth = how.depth;
    if (outDepth == 0) outDepth = keeps ? 32 : p.depth <= 8 ? p.depth : 24;
    // An opaque 32-bit BMP has fourth bytes of 0, as a BMP without alpha has them.
    if (!WriteBmpRows(p, outDepth, keeps ? -1 : 0, how.progress, out, error)) return false;
    *summary =
        Dimensions(p.width, p.height) + ", " + std::to_string(outDepth) + "-bit BMP, stored " +
        (p.topDown ? "top-down" : "bottom-up") +
        (outDepth == 32 && keeps ? how.fourth == FourthBytes::AsIs ? ", the plug-in's fourth byte as it is"
                                                                   : ", the fourth byte the alpha"
                                 : "");
    return true;
  }
  if (!row->alpha && how.depth == 32) {
    *error = std::string("a ") + row->name + " holds no fourth byte: 24 bits only";
    return false;
  }
  const bool alpha = row->alpha && (how.depth == 32 || (how.depth == 0 && keeps));
  const int outDepth = alpha ? 32 : 24;
  // An opaque picture's alpha is 255.
  const int fourth = alpha && !keeps ? 255 : -1;
  auto rows = [&](uint32_t y, uint32_t count, uint8_t* buffer, size_t stride) {
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t top = int32_t(y + i);
      StoredRowAs(p, p.topDown ? top : p.height - 1 - top, outDepth, buffer + stride * i, fourth);
    }
  };
  if (row->writer == FormatWriter::StbJpeg) {
    // stb_image_write, compiled into kpx: Wine's encoder ignores the quality asked for.
    auto sink = [&](const uint8_t* data, size_t size) { return out->Write(data, size, error); };
    JpegWriting jpeg;
    jpeg.quality = how.quality;
    jpeg.sampling = how.sampling;
    jpeg.progress = how.progress;
    if (!EncodeJpeg(uint32_t(p.width), uint32_t(p.height), jpeg, rows, sink, error)) return false;
  } else if (row->writer == FormatWriter::KpxPng) {
    // kpx's own PNG writer, straight into the output: Wine's encoder takes seconds a megapixel.
    auto sink = [&](const uint8_t* data, size_t size) { return out->Write(data, size, error); };
    PngWriting png;
    png.progress = how.progress;
    if (!EncodePng(uint32_t(p.width), uint32_t(p.height), alpha, rows, sink, error, png)) return false;
  } else {
    std::vector<uint8_t> bytes;
    WicWriting wic;
    wic.container = row->container;
    wic.name = row->name;
    wic.quality = how.quality;
    wic.progress = how.progress;
    if (!WicEncode(wic, uint32_t(p.width), uint32_t(p.height), alpha, rows, &bytes, error)) return false;
    if (!out->Write(bytes.data(), bytes.size(), error)) return false;
  }
  *summary = Dimensions(p.width, p.height) + ", " + std::to_string(outDepth) + "-bit " + row->name +
             (!alpha                            ? ""
              : how.fourth == FourthBytes::AsIs ? " with the plug-in's fourth byte as alpha"
              : keeps                           ? " with the fourth byte as alpha"
                                                : " with an opaque alpha");
  return true;
}

}  // namespace

void FailNthFilePicture(int n) { failFilePicture = n; }

namespace {

// ReadPictureHeader's facts from kpx's own reading of the header, when it can follow it: true
// with origin filled, or with *error when the frame asked for is not there.
bool HeaderAlone(InputFile& in, const PictureReading& reading, PictureOrigin* origin, std::string* error) {
  std::vector<WicFrame> frames;
  auto read = [&](uint64_t offset, void* to, size_t count) {
    std::string ignored;
    return offset + count <= in.size() && in.ReadAt(offset, to, count, &ignored);
  };
  const FormatRow* row = FormatsInUse()->Of(origin->format);
  if (row == nullptr || row->headerFrames == nullptr || !row->headerFrames(read, in.size(), &frames))
    return false;
  origin->frames = uint32_t(frames.size());
  if (reading.frame >= frames.size()) {
    *error = origin->holds + ": it holds " + std::to_string(frames.size()) +
             (frames.size() == 1 ? " frame" : " frames") + ", no frame " + std::to_string(reading.frame + 1);
    return true;
  }
  const WicFrame& chosen = frames[reading.frame];
  origin->throughWic = true;
  origin->pixelFormat = chosen.pixelFormat;
  origin->fileWidth = int32_t(chosen.width);
  origin->fileHeight = int32_t(chosen.height);
  uint32_t width = 0, height = 0;
  ScaledSize(chosen.width, chosen.height, reading.largestPixels, &width, &height);
  origin->pictureWidth = int32_t(width);
  origin->pictureHeight = int32_t(height);
  origin->pictureDepth = 32;
  origin->frameList = frames;
  return true;
}

// ReadPictureFile, or with headerOnly ReadPictureHeader (which makes no picture and gives null
// on success too: *error is then empty).
PictureRef ReadPicture(const std::string& path, const PictureReading& reading, PictureOrigin* origin,
                       std::string* error, bool headerOnly) {
  *origin = PictureOrigin();
  error->clear();
  InputFile in;
  if (!in.Open(path, error)) return nullptr;
  const size_t headSize = in.size() < kHeadBytes ? size_t(in.size()) : kHeadBytes;
  std::vector<uint8_t> head(headSize);
  if (headSize > 0 && !in.ReadAt(0, head.data(), headSize, error)) return nullptr;
  const FormatTable* formats = FormatsInUse();
  if (formats == nullptr) {
    *error = "kpx was handed no format table";
    return nullptr;
  }
  origin->format = formats->Sniff(head.data(), head.size());
  origin->holds = formats->describe(head.data(), head.size());
  origin->lacking = formats->lacking(head.data(), head.size());
  const FormatRow* row = formats->Of(origin->format);
  if (row != nullptr && row->reader == FormatReader::KpxBmp) {
    BmpLayout layout;
    bool variant = false;
    if (ReadBmpLayout(head.data(), head.size(), in.size(), &layout, error, &variant)) {
      origin->fileWidth = layout.width;
      origin->fileHeight = layout.height;
      origin->fileDepth = layout.depth;
      origin->fileTopDown = layout.topDown;
      if (layout.compression != 0) origin->fileCoding = layout.compression == 1 ? "RLE8" : "RLE4";
      origin->paletteEntries = layout.palette.size();
      const bool scale = reading.largestPixels != 0 &&
                         uint64_t(layout.width) * uint64_t(layout.height) > reading.largestPixels;
      if (!scale && reading.frame > 0) {
        *error = origin->holds + ": it holds 1 frame, no frame " + std::to_string(reading.frame + 1);
        return nullptr;
      }
      if (!scale && headerOnly) {
        origin->pictureWidth = layout.width;
        origin->pictureHeight = layout.height;
        origin->pictureDepth = reading.widen24 && layout.depth == 24 ? 32 : layout.depth;
        return nullptr;
      }
      if (!scale) {
        PictureRef picture = ReadBmpPicture(in, layout, reading, error);
        if (picture == nullptr && layout.compression != 0) *error = origin->holds + ": " + *error;
        // A 32-bit BMP's fourth bytes are its alpha when some is not 0 (all 0: a BMP without one).
        origin->alpha = picture != nullptr && layout.depth == 32 && HasFourthBytes(picture);
        return picture;
      }
    } else if (!variant) {
      return nullptr;
    } else {
      error->clear();  // a kind of BMP left to the system's decoder
    }
  }
  if (row != nullptr && row->reader == FormatReader::KpxGif)
    return ReadGifPicture(in, reading, origin, error, headerOnly);
  if (origin->format == PictureFormat::Png) origin->paletteAlpha = PngPaletteAlpha(in);
  if (headerOnly && HeaderAlone(in, reading, origin, error)) return nullptr;
  if (!headerOnly) {
    // A picture past the host's limit is refused from its header, before a decoder spends the time
    // and memory to decode it.
    PictureOrigin told = *origin;
    std::string ignored;
    if (HeaderAlone(in, reading, &told, &ignored) && ignored.empty()) {
      const int64_t rowBytes = int64_t(told.pictureWidth) * 4;
      if (told.pictureWidth > 0 && told.pictureHeight > 0 &&
          (rowBytes > INT32_MAX || rowBytes > testhost::kLargestPictureBytes / told.pictureHeight))
        throw PictureMemoryError(told.pictureWidth, told.pictureHeight);
    }
  }
  PictureRef picture = ReadWicPicture(in, reading, origin, error, headerOnly);
  const std::string refused = origin->holds + ", which the Windows Imaging Component cannot read";
  if (picture == nullptr && error->compare(0, refused.size(), refused) == 0) {
    // The file's own account of what is wrong, where kpx can tell it, before the decoder's.
    InputFile again;
    std::string ignored;
    InputFile& file = in.fromMemory() ? in : again;
    if (in.fromMemory() || again.Open(path, &ignored)) {
      auto read = [&](uint64_t offset, void* to, size_t count) {
        return offset + count <= file.size() && file.ReadAt(offset, to, count, &ignored);
      };
      const std::string damage =
          row != nullptr && row->damage != nullptr ? row->damage(read, file.size()) : std::string();
      if (!damage.empty()) error->insert(origin->holds.size(), ": " + damage);
    }
  }
  return picture;
}

}  // namespace

PictureRef ReadPictureFile(const std::string& path, const PictureReading& reading, PictureOrigin* origin,
                           std::string* error) {
  return ReadPicture(path, reading, origin, error, false);
}

bool ReadPictureHeader(const std::string& path, const PictureReading& reading, PictureOrigin* origin,
                       std::string* error) {
  ReadPicture(path, reading, origin, error, true);
  return error->empty();
}

bool HasFourthBytes(PictureRef picture) {
  const testhost::PictureInfo info = testhost::Describe(picture);
  if (info.depth != 32) return false;
  PixelRows p;
  p.width = info.width;
  p.height = info.height;
  p.depth = 32;
  std::vector<uint8_t> copy;
  if (info.type != 5) {
    copy = testhost::ReadRowBytes(picture);
    p.rows = copy.data();
    return AnyFourthByte(p);
  }
  LockedDib dib(reinterpret_cast<HGLOBAL>(uintptr_t(info.block)));
  if (dib.bytes() == nullptr) return true;
  p.rows = dib.pixels();
  return AnyFourthByte(p);
}

PictureRef NewAlphaPlane(PictureRef picture, bool opaque) {
  const testhost::PictureInfo info = testhost::Describe(picture);
  if (info.depth != 32 && !opaque) return nullptr;
  PictureRef plane = testhost::NewPicture(info.width, info.height, 32, info.order);
  if (plane == nullptr) return nullptr;
  std::vector<uint32_t> words;
  if (opaque) {
    words.assign(size_t(info.width) * size_t(info.height), 0x00FFFFFFu);
  } else {
    words = testhost::ReadPixels32(picture);
    for (uint32_t& word : words) word = (word >> 24) * 0x010101u;
  }
  std::vector<uint8_t> bytes(words.size() * 4);
  memcpy(bytes.data(), words.data(), bytes.size());
  testhost::WriteRowBytes(plane, bytes);
  return plane;
}

bool JoinAlphaPlane(PictureRef colour, PictureRef alpha) {
  const testhost::PictureInfo c = testhost::Describe(colour), a = testhost::Describe(alpha);
  if (c.depth != 32 || a.depth != 32 || c.width != a.width || c.height != a.height) return false;
  std::vector<uint32_t> words = testhost::ReadPixels32(colour);
  const std::vector<uint32_t> plane = testhost::ReadPixels32(alpha);
  for (size_t i = 0; i < words.size(); ++i) words[i] = (words[i] & 0x00FFFFFFu) | (plane[i] & 0xFFu) << 24;
  std::vector<uint8_t> bytes(words.size() * 4);
  memcpy(bytes.data(), words.data(), bytes.size());
  testhost::WriteRowBytes(colour, bytes);
  return true;
}

bool WritePicture(PictureRef picture, const PictureWriting& how, PendingOutput* out, std::string* summary,
                  std::string* error) {
  const testhost::PictureInfo info = testhost::Describe(picture);
  PixelRows p;
  p.width = info.width;
  p.height = info.height;
  p.depth = info.depth;
  p.topDown = info.order == RowOrder::TopDown;
  p.rowBytes = size_t(BmpRowBytes(info.width, info.depth));
  if (info.depth <= 8) p.palette = testhost::ColorTable(picture);
  if (info.type != 5) {
    // Not a packed DIB of the host's own: the host's copy of its rows.
    const std::vector<uint8_t> rows = testhost::ReadRowBytes(picture);
    p.rows = rows.data();
    return WriteRows(p, how, out, summary, error);
  }
  LockedDib dib(reinterpret_cast<HGLOBAL>(uintptr_t(info.block)));
  if (dib.bytes() == nullptr) {
    *error = "the picture's pixels cannot be locked";
    return false;
  }
  p.rows = dib.pixels();
  return WriteRows(p, how, out, summary, error);
}

bool WriteImage(const BmpImage& image, const PictureWriting& how, PendingOutput* out, std::string* summary,
                std::string* error) {
  const std::string problem = BmpImageProblem(image);
  if (!problem.empty()) {
    *error = problem;
    return false;
  }
  PixelRows p;
  p.width = image.width;
  p.height = image.height;
  p.depth = image.depth;
  p.topDown = image.topDown;
  p.palette = image.palette;
  p.rows = image.rows.data();
  p.rowBytes = size_t(BmpRowBytes(image.width, image.depth));
  return WriteRows(p, how, out, summary, error);
}
