// Host pictures: packed DIBs in movable global blocks, their descriptions, their graphics objects
// (a memory device context with a DIB section) and the drawing of one picture into a context.
//
// A DIB section cannot live in a global block, so a picture with a graphics object has its pixels
// twice. While the description is locked the block is what counts (the plug-in writes it in
// place); otherwise the section is (GDI draws into it). The copies go section -> block when the
// description is first locked and before the host reads the block, block -> section when the last
// description lock goes, when the test writes the block and when the graphics object is made.
#include <string.h>

#include "testhost/host_state.h"

namespace testhost::detail {

namespace {

// Signed 64-bit, so that Plan and PictureFromDib can divide it by a row count and compare the
// result with a 64-bit row size without mixing signs or widths.
constexpr int64_t kMaxPixelBytes = kLargestPictureBytes;
// Every picture block ends in a guard zone of this many bytes of kGuardByte past the pixels, and
// a foreign picture's description block is all kForeignByte: a plug-in that writes past the
// pixels, or treats the foreign block as a DIB and writes it, shows in the ledger.
constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuardByte = 0xFB;
constexpr uint8_t kForeignByte = 0xCD;

// The depths the rest of the code can handle: FullTable shifts by the depth, and the default case
// of StoredColor needs depths that divide a byte evenly (1, 4 and 8).
bool SupportedDepth(int32_t depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// Depths 1, 4 and 8 give 2, 16 and 256 entries. The deeper ones store colours directly and give 0,
// which callers also use as the test for "has no colour table".
int32_t FullTable(int32_t depth) { return depth <= 8 ? 1 << depth : 0; }

// Rounds a row's bits up to whole 32-bit words, as DIB rows require: 5 pixels of 24 bits are 120
// bits, so (120 + 31) / 32 = 3 + 1 words, 16 bytes. The 64-bit width keeps the product from
// overflowing for the largest 32-bit widths.
int64_t RowBytes64(int64_t width, int32_t depth) { return (width * depth + 31) / 32 * 4; }

// Fills the geometry of a picture; false when the host would not make it.
bool Plan(int32_t width, int32_t height, int32_t depth, RowOrder order, int32_t tableEntries,
          PictureData* data) {
  // A width or height of zero is refused unless the host is set to make empty pictures; a negative
  // one is refused in either case, so callers pass the row count here and the sign of a DIB height
  // as the row order.
  const bool empty = width == 0 || height == 0;
  if (width < 0 || height < 0 || (empty && !Host().emptyPictures) || !SupportedDepth(depth)) return false;
  // The total is checked by dividing the limit, not by multiplying the row size. For whole numbers
  // the two tests agree, and the test on the height keeps an empty picture from dividing by zero.
  int64_t rowBytes = RowBytes64(width, depth);
  // A row's bytes fit the 32 bits of the plug-in's strides.
  if (rowBytes > INT32_MAX || (height > 0 && rowBytes > kMaxPixelBytes / height)) return false;
  // Nothing is stored before this point, so a refused size leaves the caller's data as it was. The
  // block, the guard size and any special pixel offset are left to the caller.
  data->width = width;
  data->height = height;
  data->depth = depth;
  data->order = order;
  data->tableEntries = tableEntries;
  data->rowBytes = static_cast<int32_t>(rowBytes);
  return true;
}

void WriteHeader(const PictureData& data, uint8_t* bytes) {
  BITMAPINFOHEADER header = {};
  header.biSize = 40;
  header.biWidth = data.width;
  // A DIB marks top-down rows by a negative height; the row count itself stays positive in
  // PictureData.
  header.biHeight = data.order == RowOrder::BottomUp ? data.height : -data.height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(data.depth);
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(data.PixelBytes());
  // Zero stands for a full table, so only a shorter one is counted: at depth 4, 16 entries are
  // written as 0 and 5 entries as 5. Above depth 8 both sides are 0.
  header.biClrUsed = data.tableEntries == FullTable(data.depth) ? 0 : data.tableEntries;
  memcpy(bytes, &header, sizeof header);
}

// A new zero-filled block holding the header and the given colour table (RGBQUAD words), then the
// pixels, then the guard zone.
HGLOBAL AllocateDib(const PictureData& data, const uint32_t* table) {
  const size_t end = data.PixelOffset() + data.PixelBytes();
  // The zero fill is what gives a new picture its pixels: all index 0, or black in the direct
  // depths. Only the header, the table and the guard zone are written afterwards.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, end + data.guardBytes);
  if (block == nullptr) return nullptr;
  ForgetHostHandles(nullptr, nullptr, block);
  BlockView view(block);
  if (view.bytes() == nullptr) {
    // No object owns the block yet, so it has to be freed here before the failure is returned.
    GlobalFree(block);
    return nullptr;
  }
  WriteHeader(data, view.bytes());
  // The table begins at byte 40, right behind the header; StoredColor and ColorTable read it at
  // the same fixed offset.
  memcpy(view.bytes() + 40, table, 4 * static_cast<size_t>(data.tableEntries));
  memset(view.bytes() + end, kGuardByte, data.guardBytes);
  return block;
}

// The bytes of [from, from + count) of the block that are not `expected`; 0 for a block that
// cannot be locked.
size_t BytesChanged(HGLOBAL block, size_t from, size_t count, uint8_t expected) {
  BlockView view(block);
  if (view.bytes() == nullptr) return 0;
  size_t changed = 0;
  // Each comparison adds 0 or 1. The range is not checked against the block's size, so the caller
  // must pass one that lies inside it.
  for (size_t i = 0; i < count; ++i) changed += view.bytes()[from + i] != expected;
  return changed;
}

// The bytes at the block's start that are not those expected; 0 for a block that cannot be locked.
size_t BytesDiffering(HGLOBAL block, const std::vector<uint8_t>& expected) {
  BlockView view(block);
  if (view.bytes() == nullptr) return 0;
  size_t changed = 0;
  for (size_t i = 0; i < expected.size(); ++i) changed += view.bytes()[i] != expected[i];
  return changed;
}

// The block must be at least as large as the bytes. A block that cannot be locked is left alone
// without a report, and the test for empty keeps memcpy from being called with a null source.
void WriteBlock(HGLOBAL block, const std::vector<uint8_t>& bytes) {
  BlockView view(block);
  if (view.bytes() != nullptr && !bytes.empty()) memcpy(view.bytes(), bytes.data(), bytes.size());
}

void FillBlock(HGLOBAL block, size_t from, size_t count, uint8_t value) {
  BlockView view(block);
  if (view.bytes() != nullptr) memset(view.bytes() + from, value, count);
}

// What was written outside a picture's pixels, or "".
std::string WrittenOutside(const Object* object) {
  const PictureData* data = object->picture.get();
  std::string text;
  // Joins the findings with "; ", so that several kinds of damage to one picture make a single
  // error or ledger line, and an empty text can serve as "nothing found".
  const auto add = [&text](const std::string& line) { text += (text.empty() ? "" : "; ") + line; };
  if (size_t n = BytesChanged(data->block, data->GuardOffset(), data->guardBytes, kGuardByte))
    add(Format("%s: %u of the %u bytes past its pixels were written", Name(object).c_str(),
               static_cast<unsigned>(n), static_cast<unsigned>(data->guardBytes)));
  if (size_t n = BytesDiffering(data->block, data->headerBytes))
    add(Format("%s: %u byte(s) of its header and colour table, before its pixels, were written",
               Name(object).c_str(), static_cast<unsigned>(n)));
  // The description blocks are compared over their full global size, which may be more than was
  // asked for; the code that fills them covers the same range. Changes in the foreign and the
  // opaque block are added into one count.
  size_t n =
      data->foreign != nullptr ? BytesChanged(data->foreign, 0, GlobalSize(data->foreign), kForeignByte) : 0;
  if (data->opaque != nullptr) n += BytesDiffering(data->opaque, data->opaqueBytes);
  if (n != 0)
    add(Format("%s: %u byte(s) of its description block, which holds no DIB, were written",
               Name(object).c_str(), static_cast<unsigned>(n)));
  return text;
}

// A write outside the pixels is an error once, where it is found; the guards are then set again,
// so that a second write is found too and a write undone by another is not missed.
void CheckGuards(const Object* object, const char* where) {
  // The text must be built before the refills below, since they wipe out the very bytes it counts.
  std::string outside = WrittenOutside(object);
  if (outside.empty()) return;
  RecordError(std::string(where) + ": " + outside);
  const PictureData* data = object->picture.get();
  // Each refill restores exactly what WrittenOutside compares with: the guard byte, the saved
  // header and table, the foreign fill, and the last rows put into the opaque block. A region
  // added to one function has to be added to the other.
  FillBlock(data->block, data->GuardOffset(), data->guardBytes, kGuardByte);
  WriteBlock(data->block, data->headerBytes);
  if (data->foreign != nullptr) FillBlock(data->foreign, 0, GlobalSize(data->foreign), kForeignByte);
  if (data->opaque != nullptr) WriteBlock(data->opaque, data->opaqueBytes);
}

// 0x00RRGGBB of stored pixel (row, column) of the picture's block; false (and 0) for an index
// beyond its colour table.
bool StoredColor(const PictureData& data, const uint8_t* block, int32_t row, int32_t column,
                 uint32_t* color) {
  // The row is counted as stored, so row 0 of a bottom-up picture is the lowest one seen. Neither
  // row nor column is checked here. The row is widened before the multiplication so that large
  // pictures do not overflow 32 bits.
  const uint8_t* line = block + data.PixelOffset() + static_cast<size_t>(row) * data.rowBytes;
  *color = 0;
  switch (data.depth) {
    case 32: {
      uint32_t word;
      // The mask drops the fourth byte; PremultipliedRows fetches that one itself when it needs
      // the alpha.
      memcpy(&word, line + 4 * column, 4);
      *color = word & 0xFFFFFFu;
      return true;
    }
    case 24: {
      // Bytes lie in the order blue, green, red, so the first one becomes the low byte of the
      // result.
      const uint8_t* p = line + 3 * column;
      *color = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
      return true;
    }
    case 16: {
      uint16_t v;
      memcpy(&v, line + 2 * column, 2);
      // Pixels hold five bits per colour with the top bit unused. Repeating the upper bits below
      // makes the range reach both ends: 31 becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132, and 0
      // stays 0.
      auto widen = [](uint32_t five) { return five << 3 | five >> 2; };
      *color = widen(v >> 10 & 31) << 16 | widen(v >> 5 & 31) << 8 | widen(v & 31);
      return true;
    }
    default: {
      // The leftmost pixel sits in the highest bits of its byte. At depth 4, column 3 starts at
      // bit 12: byte 1, shifted by 8 - 4 - 4 = 0 and masked with 15, which is that byte's low
      // half.
      int32_t bit = column * data.depth;
      uint32_t index =
          static_cast<uint32_t>(line[bit / 8] >> (8 - data.depth - bit % 8)) & ((1u << data.depth) - 1);
      // A table may be shorter than the depth allows. Without this test an index past its end
      // would take pixel bytes for a colour.
      if (index >= static_cast<uint32_t>(data.tableEntries)) return false;
      uint32_t entry;
      memcpy(&entry, block + 40 + 4 * index, 4);
      *color = entry & 0xFFFFFFu;
      return true;
    }
  }
}

// The picture's pixels as Direct2D keeps them: premultiplied BGRA, rows of width * 4 bytes, the
// top row as seen first. The fourth byte of a 32-bit pixel is its alpha; other depths are opaque.
std::vector<uint8_t> PremultipliedRows(const PictureData& data, const uint8_t* block) {
  std::vector<uint8_t> rows(static_cast<size_t>(data.width) * 4 * static_cast<size_t>(data.height));
  for (int32_t seen = 0; seen < data.height; ++seen) {
    // Turns the order seen into the order stored: in a bottom-up picture of 3 rows, the top row
    // seen is stored row 2.
    const int32_t stored = data.order == RowOrder::TopDown ? seen : data.height - 1 - seen;
    const uint8_t* line = block + data.PixelOffset() + static_cast<size_t>(stored) * data.rowBytes;
    for (int32_t c = 0; c < data.width; ++c) {
      uint8_t* out = rows.data() + (static_cast<size_t>(seen) * data.width + c) * 4;
      uint32_t bgr = 0, alpha = 255;
      // The result is ignored on purpose of the loop's output: an index beyond the table leaves
      // the colour 0, so such a pixel comes out as opaque black.
      StoredColor(data, block, stored, c, &bgr);
      if (data.depth == 32) alpha = line[4 * c + 3];
      // Scales each colour by the alpha and rounds down: 200 at alpha 128 gives 25600 / 255 = 100.
      // Taking the low byte first puts blue at out[0], then green and red.
      for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>((bgr >> (8 * k) & 0xFF) * alpha / 255);
      out[3] = static_cast<uint8_t>(alpha);
    }
  }
  return rows;
}

// The block behind a plain lock's description of a DIB picture as another type: made on first
// use, holding no DIB, and filled anew with the picture's premultiplied rows at each first lock.
HGLOBAL OpaqueBlock(PictureData* data, bool firstLock) {
  if (data->opaque == nullptr) {
    const size_t bytes = static_cast<size_t>(data->width) * 4 * static_cast<size_t>(data->height);
    // A movable block of size zero is created discarded and cannot be locked, so an empty picture
    // gets 4 bytes instead.
    data->opaque = GlobalAlloc(GMEM_MOVEABLE, bytes > 0 ? bytes : 4);
    if (data->opaque == nullptr) return nullptr;
    ForgetHostHandles(nullptr, nullptr, data->opaque);
    // A block just made holds arbitrary bytes, so it is filled even when the caller comes in under
    // a lock that is not the first.
    firstLock = true;
  }
  if (firstLock) {
    BlockView view(data->block);
    if (view.bytes() != nullptr) data->opaqueBytes = PremultipliedRows(*data, view.bytes());
    // The block can be larger than the rows. The expected bytes are padded with zeros to its full
    // size and then written, so block and expectation start out equal and a later write anywhere
    // in the block is found.
    data->opaqueBytes.resize(GlobalSize(data->opaque));
    WriteBlock(data->opaque, data->opaqueBytes);
  }
  return data->opaque;
}

// Spreads the greys evenly from black to white: 16 entries step by 17, so entry 1 is 0x111111 and
// entry 15 is 0xFFFFFF. Zero entries skip the loop, but a single entry would divide by zero;
// FullTable gives 0, 2, 16 or 256.
std::vector<uint32_t> GreyRamp(int32_t entries) {
  std::vector<uint32_t> table(static_cast<size_t>(entries));
  for (int32_t i = 0; i < entries; ++i) {
    uint32_t v = static_cast<uint32_t>(i * 255 / (entries - 1));
    table[static_cast<size_t>(i)] = v | v << 8 | v << 16;
  }
  return table;
}

// Takes over the block along with the data: if no object can be made the block is freed here, and
// the caller must not free it again.
Object* WrapPicture(std::unique_ptr<PictureData> data) {
  Object* object = NewObject(Kind::Picture, 32);
  if (object == nullptr) {
    GlobalFree(data->block);
    return nullptr;
  }
  {
    // Saves the bytes before the pixels as the reference WrittenOutside compares with. The block
    // must therefore have its header and colour table in place before it is passed in.
    BlockView view(data->block);
    if (view.bytes() != nullptr) data->headerBytes.assign(view.bytes(), view.bytes() + data->PixelOffset());
  }
  object->picture = std::move(data);
  return object;
}

void CopySectionToBlock(PictureData* data) {
  if (data->graphics == nullptr) return;
  // GDI may hold back drawing calls in a batch. Without the flush the section's memory could still
  // lack the latest drawing when it is copied.
  GdiFlush();
  BlockView view(data->block);
  if (view.bytes() && data->graphics->graphics->bits != nullptr)
    memcpy(view.bytes() + data->PixelOffset(), data->graphics->graphics->bits, data->PixelBytes());
}

// The opposite direction, again pixels only. The plain copy works because the section was created
// from this block's own header and so has the same row order and row size.
void CopyBlockToSection(PictureData* data) {
  if (data->graphics == nullptr) return;
  // Drawing still waiting in GDI's batch must land before the copy, or it would be laid over the
  // rows just written.
  GdiFlush();
  BlockView view(data->block);
  if (view.bytes() && data->graphics->graphics->bits != nullptr)
    memcpy(data->graphics->graphics->bits, view.bytes() + data->PixelOffset(), data->PixelBytes());
}

void ReleaseGdi(GraphicsData* graphics) {
  if (graphics->dc) {
    // A bitmap cannot be deleted while it is selected into a context, so the earlier one is put
    // back first, then the context goes, then the section. The record is reset at the end so that
    // its handles are not released twice.
    if (graphics->previous) SelectObject(graphics->dc, graphics->previous);
    DeleteDC(graphics->dc);
  }
  if (graphics->section) DeleteObject(graphics->section);
  *graphics = GraphicsData();
}

// Frees a picture's block unless something still holds it locked.
void FreeBlock(const Object* picture, HGLOBAL block, const char* which) {
  if (block == nullptr) return;
  int locks = GlobalLockCount(block);
  // A block still locked is reported and left allocated, since whoever holds the lock may still
  // use its pointer.
  if (locks > 0) {
    RecordError(Format("%s went with its %s GlobalLock'ed %d time(s)", Name(picture).c_str(), which, locks));
    return;
  }
  GlobalFree(block);
}

// The entry for functions that look at pixels: checks the reference, then brings the block up to
// date with the section. It gives null when the check fails, which each caller tests.
Object* LivePicture(PictureRef ref, const char* where) {
  Object* object = Expect(ref, where, {Kind::Picture});
  if (object) SyncForReading(object);
  return object;
}

}  // namespace

int GlobalLockCount(HGLOBAL block) {
  const detail::HostLock hostLock;
  UINT flags = GlobalFlags(block);
  // An invalid handle is answered as unlocked, so callers cannot tell a freed block from one that
  // nobody holds.
  if (flags == GMEM_INVALID_HANDLE) return 0;
  return static_cast<int>(flags & GMEM_LOCKCOUNT);
}

Object* MakePicture(int32_t width, int32_t height, int32_t depth, RowOrder order, size_t guardBytes) {
  const detail::HostLock hostLock;
  auto data = std::make_unique<PictureData>();
  if (!Plan(width, height, depth, order, FullTable(depth), data.get())) return nullptr;
  // A caller can enlarge the guard zone but not shrink it below the usual size.
  data->guardBytes = guardBytes > kGuardBytes ? guardBytes : kGuardBytes;
  std::vector<uint32_t> table = GreyRamp(data->tableEntries);
  data->block = AllocateDib(*data, table.data());
  if (data->block == nullptr) return nullptr;
  return WrapPicture(std::move(data));
}

// Checks the caller's DIB step by step and builds a host picture from a copy. Each failure is
// recorded with its reason and gives null. The given block is only read and is not freed here, so
// it stays with the caller.
Object* PictureFromDib(HGLOBAL dib) {
  const detail::HostLock hostLock;
  const char* where = "REALBuildPictureFromDIB";
  if (dib == nullptr) {
    RecordError(std::string(where) + ": null DIB handle");
    return nullptr;
  }
  // GlobalSize answers 0 for something that is not a valid handle, which is caught before anything
  // is locked or read. The size is also the bound for all the checks that follow.
  SIZE_T size = GlobalSize(dib);
  if (size == 0) {
    RecordError(Format("%s: %p is not a global memory block", where, static_cast<void*>(dib)));
    return nullptr;
  }
  BlockView view(dib);
  const uint8_t* bytes = view.bytes();
  if (bytes == nullptr) {
    RecordError(Format("%s: the block %p cannot be locked", where, static_cast<void*>(dib)));
    return nullptr;
  }
  auto fail = [&](const std::string& why) -> Object* {
    RecordError(std::string(where) + ": " + why);
    return nullptr;
  };
  // Twelve bytes is the smaller of the two headers accepted; the test also makes the read of the
  // size field stay inside the block.
  if (size < 12)
    return fail(Format("a block of %lu bytes holds no DIB header", static_cast<unsigned long>(size)));
  uint32_t headerSize;
  memcpy(&headerSize, bytes, 4);
  // 64 bits wide, so that the lowest 32-bit height can be negated below and then refused as too
  // large.
  int64_t width, height;
  uint32_t planes, depth, compression = BI_RGB, clrUsed = 0, entrySize;
  if (headerSize == 40) {
    if (size < 40) return fail("a block too small for its 40-byte header");
    BITMAPINFOHEADER header;
    memcpy(&header, bytes, sizeof header);
    width = header.biWidth;
    height = header.biHeight;
    planes = header.biPlanes;
    depth = header.biBitCount;
    compression = header.biCompression;
    clrUsed = header.biClrUsed;
    entrySize = 4;
  } else if (headerSize == 12) {
    // The old header has unsigned 16-bit sizes, so its rows are always bottom-up, and it has no
    // compression or colour count. Those keep their defaults, which means a full table, here of
    // three-byte entries.
    BITMAPCOREHEADER header;
    memcpy(&header, bytes, sizeof header);
    width = header.bcWidth;
    height = header.bcHeight;
    planes = header.bcPlanes;
    depth = header.bcBitCount;
    entrySize = 3;
  } else {
    return fail(Format("header size %u is neither 40 nor 12", headerSize));
  }
  if (planes != 1) return fail(Format("%u planes", planes));
  if (!SupportedDepth(static_cast<int32_t>(depth))) return fail(Format("bit count %u", depth));
  if (compression != BI_RGB) return fail(Format("compression %u", compression));
  int64_t rows = height < 0 ? -height : height;
  if (width <= 0 || rows == 0 || rows > INT32_MAX)
    return fail(Format("size %lld x %lld", static_cast<long long>(width), static_cast<long long>(height)));
  int32_t full = FullTable(static_cast<int32_t>(depth));
  // A count of zero means the full table for the depth. Above depth 8 full is 0, but a file may
  // still carry up to 256 entries there, and they have to be counted to find where the pixels
  // start.
  int64_t entries = clrUsed != 0 ? clrUsed : full;
  if ((full != 0 && entries > full) || entries > 256)
    return fail(Format("%u colour-table entries for bit count %u", clrUsed, depth));
  int64_t rowBytes = RowBytes64(width, static_cast<int32_t>(depth));
  if (rowBytes > INT32_MAX || rowBytes > kMaxPixelBytes / rows)
    return fail(std::string("more than ") + kLargestPictureText + " of pixels");
  int64_t pixelBytes = rowBytes * rows;
  int64_t tableBytes = entries * entrySize;
  // For 10 x 2 pixels at depth 8 under a 40-byte header: rows of 12 bytes make 24, the table 1024,
  // so 40 + 1024 + 24 = 1088 bytes. A larger block is accepted, as global blocks may be rounded
  // up.
  int64_t needed = headerSize + tableBytes + pixelBytes;
  if (needed > static_cast<int64_t>(size))
    return fail(Format("a block of %lu bytes for a DIB of %lld", static_cast<unsigned long>(size),
                       static_cast<long long>(needed)));

  // The host's own copy: a 40-byte header, the colour table as RGBQUADs, the rows as they were.
  auto data = std::make_unique<PictureData>();
  RowOrder order = height < 0 ? RowOrder::TopDown : RowOrder::BottomUp;
  // Entries that come with a direct-colour DIB are skipped when the pixels are located, and not
  // kept in the copy.
  int32_t kept = full != 0 ? static_cast<int32_t>(entries) : 0;
  // The answer needs no test: size, depth and byte limit were checked above by the same rules, and
  // an empty picture has been refused already.
  Plan(static_cast<int32_t>(width), static_cast<int32_t>(rows), static_cast<int32_t>(depth), order, kept,
       data.get());
  std::vector<uint32_t> table(static_cast<size_t>(kept));
  for (int32_t i = 0; i < kept; ++i) {
    // Steps by three or four bytes depending on the header. Only blue, green and red are taken, so
    // the fourth byte of each kept entry is zero.
    const uint8_t* entry = bytes + headerSize + static_cast<size_t>(i) * entrySize;
    table[static_cast<size_t>(i)] = entry[0] | entry[1] << 8 | entry[2] << 16;
  }
  data->block = AllocateDib(*data, table.data());
  if (data->block == nullptr) return fail("out of memory");
  {
    BlockView copy(data->block);
    memcpy(copy.bytes() + data->PixelOffset(), bytes + headerSize + tableBytes, data->PixelBytes());
  }
  return WrapPicture(std::move(data));
}

void SyncForReading(Object* picture) {
  const detail::HostLock hostLock;
  // While a description lock is held the block is the valid copy, and copying the section over it
  // would destroy what the plug-in has written.
  if (picture->picture->descriptionLocks == 0) CopySectionToBlock(picture->picture.get());
}

namespace {

// The host's own records, as each version fills them; the plug-in's record is not used here, so
// that one too small for the host's version is overrun, as a real host would overrun it.
struct DescriptionBefore50 {
  int32_t type;
  uint32_t handle;
  int32_t width;
  int32_t height;
};
struct Description50 {
  int32_t type;
  uint32_t handle;
  int32_t width;
  int32_t height;
  int32_t depth;
  uint8_t transparent;
  uint8_t padding[3];  // copied as they lie in the host's record: not zero
};
static_assert(sizeof(DescriptionBefore50) == 16, "four words before 5.0");
static_assert(sizeof(Description50) == 24, "24 bytes from 5.0 on");
// A 64-bit host's: the handle is 8 bytes at 8, the sizes and depth follow at 16, 20 and 24, the
// transparency flag at 28; the padding is copied as it lies in the host's record, not zero.
struct Description64 {
  int32_t type;
  uint8_t padding0[4];
  uint64_t handle;
  int32_t width;
  int32_t height;
  int32_t depth;
  uint8_t transparent;
  uint8_t padding[3];
};
static_assert(sizeof(Description64) == 32, "32 bytes in a 64-bit host");

}  // namespace

void LockDescription(Object* picture, void* out, bool asDib) {
  const detail::HostLock hostLock;
  PictureData* data = picture->picture.get();
  // Only the step from 0 to 1 copies the section. A nested lock must not do so, because the
  // plug-in may already have written to the block.
  const bool firstLock = data->descriptionLocks++ == 0;
  if (firstLock) CopySectionToBlock(data);
  int32_t type = data->type;
  HGLOBAL described = data->DescriptionHandle();
  const State& host = Host();
  // A plain lock can describe a DIB picture as another type. The plug-in then gets the opaque
  // block in place of the DIB, while a lock that asks for a DIB, an older host or a picture of
  // another type keeps the usual handle.
  if (!asDib && host.version >= kDirect2DSince && type == kPictureTypeDib &&
      host.plainLockType != kPictureTypeDib) {
    type = host.plainLockType;
    described = OpaqueBlock(data, firstLock);
  }
  // A described value of 0 means "use the real one". Other values come from NewPictureFromBlock
  // and let the description disagree with the block on size or depth.
  const int32_t width = data->describedWidth != 0 ? data->describedWidth : data->width;
  const int32_t height = data->describedHeight != 0 ? data->describedHeight : data->height;
  const int32_t depth = data->describedDepth != 0 ? data->describedDepth : data->depth;
#if defined(_WIN64)
  const Description64 record = {
      type, {0x5A, 0xA5, 0x3C, 0xC3}, reinterpret_cast<uintptr_t>(described), width, height, depth,
      0,    {0xA5, 0x5A, 0xC3}};
  memcpy(out, &record, sizeof record);
#else
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(described));
  // The host version alone decides how much is written, 24 bytes or 16, so out must have room for
  // the record of the version in force.
  if (host.version >= 5.0) {
    const Description50 record = {type, handle, width, height, depth, 0, {0xA5, 0x5A, 0xC3}};
    memcpy(out, &record, sizeof record);
  } else {
    const DescriptionBefore50 record = {type, handle, width, height};
    memcpy(out, &record, sizeof record);
  }
#endif
}

void UnlockDescription(Object* picture, const char* where) {
  const detail::HostLock hostLock;
  PictureData* data = picture->picture.get();
  if (data->descriptionLocks == 0) {
    RecordError(std::string(where) + ": " + Name(picture) + " is not locked");
    return;
  }
  // Inner unlocks end here; the checks and the copy below belong to the last one, when the plug-in
  // is done with the block.
  if (--data->descriptionLocks > 0) return;
  // A GlobalLock left open is reported but not undone, and the unlock still runs to its end. The
  // opaque block is null unless a plain lock or PlainLockHandle has made one.
  for (HGLOBAL block : {data->DescriptionHandle(), data->opaque}) {
    int locks = block != nullptr ? GlobalLockCount(block) : 0;
    if (locks > 0)
      RecordError(Format("%s: %s's %s is still GlobalLock'ed %d time(s) as its last description lock goes",
                         where, Name(picture).c_str(), block == data->opaque ? "description block" : "block",
                         locks));
  }
  CheckGuards(picture, where);
  // From here on the section counts again, so it must receive the plug-in's pixels; otherwise the
  // next read would copy the old ones back over them.
  CopyBlockToSection(data);
}

Object* GraphicsOf(Object* picture) {
  const detail::HostLock hostLock;
  PictureData* data = picture->picture.get();
  // A picture has at most one graphics object; it is made at the first call and handed out again
  // after that.
  if (data->graphics) return data->graphics;
  GraphicsData graphics;
  graphics.dc = CreateCompatibleDC(nullptr);
  // A picture without pixels has no section: its context draws into GDI's own 1 x 1 bitmap, and
  // nothing of that reaches the picture.
  const bool empty = data->PixelBytes() == 0;
  if (graphics.dc != nullptr && !empty) {
    // The block's own header and colour table define the section, which gives both copies the same
    // layout.
    BlockView view(data->block);
    if (view.bytes())
      graphics.section = CreateDIBSection(graphics.dc, reinterpret_cast<const BITMAPINFO*>(view.bytes()),
                                          DIB_RGB_COLORS, &graphics.bits, nullptr, 0);
    if (graphics.section) graphics.previous = SelectObject(graphics.dc, graphics.section);
  }
  // A missing section is a failure only when there are pixels. A half-made set is released at
  // once, before any object refers to it.
  if (graphics.dc == nullptr || (!empty && (graphics.section == nullptr || graphics.previous == nullptr))) {
    RecordError("pluginPictureGraphicsGetter: GDI made no device context for " + Name(picture));
    ReleaseGdi(&graphics);
    return nullptr;
  }
  Object* object = NewObject(Kind::Graphics, 32);
  if (object == nullptr) {
    ReleaseGdi(&graphics);
    return nullptr;
  }
  graphics.picture = picture;
  ForgetHostHandles(graphics.dc, graphics.section, nullptr);
  object->graphics = std::make_unique<GraphicsData>(graphics);
  // The link has to be set before the copy, since CopyBlockToSection does nothing for a picture
  // without graphics. The copy puts the present pixels into the new section, which would otherwise
  // start out blank.
  data->graphics = object;
  CopyBlockToSection(data);
  return object;
}

Object* PictureOwningBlock(HGLOBAL block) {
  const detail::HostLock hostLock;
  for (auto& [key, object] : Host().objects) {
    // Objects that are no longer live are passed over: their blocks may be freed, and the system
    // can give the same handle value to something new.
    if (!object->live || object->kind != Kind::Picture) continue;
    const PictureData* data = object->picture.get();
    if (data->block == block || data->foreign == block || data->opaque == block) return object.get();
  }
  return nullptr;
}

// Accepts either the device context or the section, so a caller can look up whichever GDI handle
// it was given.
Object* GraphicsOwning(HGDIOBJ handle) {
  const detail::HostLock hostLock;
  for (auto& [key, object] : Host().objects) {
    if (!object->live || object->kind != Kind::Graphics) continue;
    if (object->graphics->dc == handle || object->graphics->section == handle) return object.get();
  }
  return nullptr;
}

void Draw(HDC dc, Object* picture, const Rect16& rect) {
  const detail::HostLock hostLock;
  // Null for a context that belongs to no picture. Drawing into a picture under a description lock
  // is reported but still carried out; the last unlock then overwrites it with the block.
  Object* graphics = GraphicsOwning(dc);
  if (graphics && graphics->graphics->picture->picture->descriptionLocks > 0)
    RecordError("drawPicturePrimitive: drawing into " + Name(graphics->graphics->picture) +
                " while its description is locked; the drawing would be lost at the unlock");
  PictureData* data = picture->picture.get();
  // The source may have been drawn into through GDI, and the block is what gets stretched below.
  SyncForReading(picture);
  BlockView view(data->block);
  if (view.bytes() == nullptr) {
    RecordError("drawPicturePrimitive: the block of " + Name(picture) + " cannot be locked");
    return;
  }
  // A rectangle with its sides swapped gives a negative extent, which StretchDIBits draws
  // mirrored.
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  // When shrinking, this mode drops rows and columns and does not combine them, so no colours
  // appear that the picture lacks. The context's earlier mode is put back after the draw.
  int mode = SetStretchBltMode(dc, COLORONCOLOR);
  int lines = StretchDIBits(dc, rect.left, rect.top, width, height, 0, 0, data->width, data->height,
                            view.bytes() + data->PixelOffset(),
                            reinterpret_cast<const BITMAPINFO*>(view.bytes()), DIB_RGB_COLORS, SRCCOPY);
  if (mode != 0) SetStretchBltMode(dc, mode);
  // Zero lines count as a failure only when there was an area to draw; an empty rectangle passes
  // without an error.
  if (lines == 0 && width != 0 && height != 0)
    RecordError("drawPicturePrimitive: StretchDIBits of " + Name(picture) + " failed");
}

// Runs when the last reference goes: reports what is still held, then releases everything it can.
// It returns the picture's graphics object, or null if none was made; the GDI handles of that
// object are already gone.
Object* DestroyPicture(Object* object) {
  const detail::HostLock hostLock;
  PictureData* data = object->picture.get();
  if (data->descriptionLocks > 0)
    RecordError(Format("%s lost its last reference with %d description lock(s) held", Name(object).c_str(),
                       data->descriptionLocks));
  Object* graphics = data->graphics;
  if (graphics) {
    // One reference is expected here, so only those beyond it are reported: with 3 references the
    // message says 2.
    if (graphics->refs > 1)
      RecordError(Format("%s still had %d reference(s) when its picture %s went", Name(graphics).c_str(),
                         graphics->refs - 1, Name(object).c_str()));
    DestroyGraphics(graphics);
  }
  // Has to come before the blocks are freed, since it reads the guard zone, the header and the
  // description blocks.
  CheckGuards(object, "at its end");
  FreeBlock(object, data->block, "block");
  FreeBlock(object, data->foreign, "description block");
  FreeBlock(object, data->opaque, "description block");
  return graphics;
}

// Releases only the GDI handles; the object and its emptied record stay.
void DestroyGraphics(Object* object) {
  const detail::HostLock hostLock;
  ReleaseGdi(object->graphics.get());
}

// Clears a picture away without reporting anything. Unlike FreeBlock it undoes open locks one by
// one until the count is 0 and then frees the block in any case.
void DiscardPicture(Object* object) {
  const detail::HostLock hostLock;
  PictureData* data = object->picture.get();
  if (data->graphics) ReleaseGdi(data->graphics->graphics.get());
  for (HGLOBAL block : {data->block, data->foreign, data->opaque}) {
    if (block == nullptr) continue;
    while (GlobalLockCount(block) > 0) GlobalUnlock(block);
    GlobalFree(block);
  }
}

// Lists what is wrong now without recording errors or resetting the guards, so calling it again
// gives the same lines.
void PictureProblems(const Object* object, std::vector<std::string>* lines) {
  const detail::HostLock hostLock;
  const PictureData* data = object->picture.get();
  if (data->descriptionLocks > 0)
    lines->push_back(
        Format("%s: %d description lock(s) not undone", Name(object).c_str(), data->descriptionLocks));
  for (HGLOBAL block : {data->block, data->foreign, data->opaque}) {
    int locks = block ? GlobalLockCount(block) : 0;
    if (locks > 0)
      lines->push_back(Format("%s: its %s is GlobalLock'ed %d time(s)", Name(object).c_str(),
                              block == data->block ? "block" : "description block", locks));
  }
  std::string outside = WrittenOutside(object);
  if (!outside.empty()) lines->push_back(outside);
}

}  // namespace testhost::detail

namespace testhost {

using namespace detail;

PictureRef NewPicture(int32_t width, int32_t height, int32_t depth, RowOrder order) {
  const detail::HostLock hostLock;
  Object* object = MakePicture(width, height, depth, order);
  return object ? reinterpret_cast<PictureRef>(object->body) : nullptr;
}

PictureRef NewForeignPicture(int32_t width, int32_t height, int32_t depth, int32_t type) {
  const detail::HostLock hostLock;
  if (type == kPictureTypeDib) {
    RecordError("NewForeignPicture: type 5 is a DIB picture");
    return nullptr;
  }
  // An ordinary DIB is made as well: Draw and the reading functions work on that one, while the
  // foreign block serves the description.
  Object* object = MakePicture(width, height, depth, RowOrder::BottomUp);
  if (object == nullptr) return nullptr;
  PictureData* data = object->picture.get();
  size_t size = data->PixelOffset() + data->PixelBytes();
  // At least as large as the DIB up to the end of its pixels, so a plug-in that wrongly writes it
  // like that DIB stays inside the block and the changed bytes can be counted.
  data->foreign = GlobalAlloc(GMEM_MOVEABLE, size < 64 ? 64 : size);
  BlockView view(data->foreign);
  if (view.bytes() == nullptr) {
    // The object exists by now, so it is given up through its reference and not by freeing its
    // parts here.
    Release(reinterpret_cast<PictureRef>(object->body));
    return nullptr;
  }
  memset(view.bytes(), kForeignByte, GlobalSize(data->foreign));
  data->type = type;
  return reinterpret_cast<PictureRef>(object->body);
}

// Keeps the given bytes as they are, so a test can supply longer headers, gaps before the pixels
// or a description that does not match. Only the header size, the geometry and the position of the
// rows are checked.
PictureRef NewPictureFromBlock(const std::vector<uint8_t>& dib, size_t pixelOffset, int32_t describedWidth,
                               int32_t describedHeight, int32_t describedDepth) {
  const detail::HostLock hostLock;
  auto fail = [](const std::string& why) -> PictureRef {
    RecordError("NewPictureFromBlock: " + why);
    return nullptr;
  };
  BITMAPINFOHEADER header;
  if (dib.size() < sizeof header) return fail("no room for a BITMAPINFOHEADER");
  memcpy(&header, dib.data(), sizeof header);
  if (header.biSize < sizeof header || header.biSize > dib.size())
    return fail(Format("header size %u", static_cast<unsigned>(header.biSize)));
  if (pixelOffset < header.biSize) return fail("rows that start inside the header");
  // Widened before it is negated, because the lowest 32-bit height has no positive 32-bit
  // counterpart.
  const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
  auto data = std::make_unique<PictureData>();
  const RowOrder order = header.biHeight < 0 ? RowOrder::TopDown : RowOrder::BottomUp;
  if (rows > INT32_MAX ||
      !Plan(header.biWidth, static_cast<int32_t>(rows), header.biBitCount, order, 0, data.get()))
    return fail(Format("a %d x %d picture at %u bits", static_cast<int>(header.biWidth),
                       static_cast<int>(header.biHeight), static_cast<unsigned>(header.biBitCount)));
  data->pixelOffset = pixelOffset;
  data->dibBytes = dib.size();
  if (pixelOffset + data->PixelBytes() > dib.size()) return fail("rows that end past the block");
  data->describedWidth = describedWidth;
  data->describedHeight = describedHeight;
  data->describedDepth = describedDepth;
  // The guard zone follows the whole of the given bytes, so anything between the last row and the
  // end of those bytes lies before it.
  data->block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, dib.size() + data->guardBytes);
  if (data->block == nullptr) return fail("out of memory");
  ForgetHostHandles(nullptr, nullptr, data->block);
  {
    BlockView view(data->block);
    if (view.bytes() == nullptr) {
      GlobalFree(data->block);
      return fail("the block cannot be locked");
    }
    memcpy(view.bytes(), dib.data(), dib.size());
    memset(view.bytes() + dib.size(), kGuardByte, data->guardBytes);
  }
  Object* object = WrapPicture(std::move(data));
  return object ? reinterpret_cast<PictureRef>(object->body) : nullptr;
}

void SetNewPictureRowOrder(RowOrder order) {
  const detail::HostLock hostLock;
  Host().newPictureOrder = order;
}
// Plan reads this whenever a picture is made, so existing pictures are unaffected. PictureFromDib
// refuses empty sizes whatever is set here.
void SetMakesEmptyPictures(bool makes) {
  const detail::HostLock hostLock;
  Host().emptyPictures = makes;
}
void AnswerNthNewPicture(int n, NewPictureAnswer answer) {
  const detail::HostLock hostLock;
  Host().answerNewPicture = n;
  Host().newPictureAnswer = answer;
}

// Gives the picture's real size and depth, not the described ones, and the usual description
// handle even where a plain lock would hand out the opaque block. A bad reference gives an empty
// record.
PictureInfo Describe(PictureRef ref) {
  const detail::HostLock hostLock;
  Object* object = LivePicture(ref, "Describe");
  if (object == nullptr) return PictureInfo{};
  const PictureData* data = object->picture.get();
  return {data->width,           data->height,
          data->depth,           data->type,
          data->order,           reinterpret_cast<HostHandle>(data->DescriptionHandle()),
          data->descriptionLocks};
}

// Finds the handle a plain lock would give, without taking a lock. The condition repeats the one
// in LockDescription, and the two must be changed together.
HostHandle PlainLockHandle(PictureRef ref) {
  Object* object = LivePicture(ref, "PlainLockHandle");
  if (object == nullptr) return 0;
  PictureData* data = object->picture.get();
  const State& host = Host();
  HGLOBAL handle = data->DescriptionHandle();
  if (host.version >= kDirect2DSince && data->type == kPictureTypeDib &&
      host.plainLockType != kPictureTypeDib)
    handle = OpaqueBlock(data, data->descriptionLocks == 0);
  return reinterpret_cast<HostHandle>(handle);
}

GraphicsRef PictureGraphics(PictureRef ref) {
  const detail::HostLock hostLock;
  Object* object = Expect(ref, "PictureGraphics", {Kind::Picture});
  Object* graphics = object ? GraphicsOf(object) : nullptr;
  return graphics ? reinterpret_cast<GraphicsRef>(graphics->body) : nullptr;
}

void* GraphicsDC(GraphicsRef ref) {
  const detail::HostLock hostLock;
  Object* object = Expect(ref, "GraphicsDC", {Kind::Graphics});
  return object ? object->graphics->dc : nullptr;
}

// Rows come in stored order with their padding: 5 pixels at 24 bits take 16 bytes a row, the last
// of them unused.
std::vector<uint8_t> ReadRowBytes(PictureRef ref) {
  const detail::HostLock hostLock;
  Object* object = LivePicture(ref, "ReadRowBytes");
  if (object == nullptr) return {};
  const PictureData* data = object->picture.get();
  BlockView view(data->block);
  const uint8_t* pixels = view.bytes() + data->PixelOffset();
  return std::vector<uint8_t>(pixels, pixels + data->PixelBytes());
}

std::vector<uint8_t> ReadBlockBytes(PictureRef ref) {
  const detail::HostLock hostLock;
  Object* object = LivePicture(ref, "ReadBlockBytes");
  if (object == nullptr) return {};
  const PictureData* data = object->picture.get();
  BlockView view(data->block);
  return std::vector<uint8_t>(view.bytes(), view.bytes() + data->GuardOffset());
}

void WriteRowBytes(PictureRef ref, const std::vector<uint8_t>& bytes) {
  const detail::HostLock hostLock;
  Object* object = LivePicture(ref, "WriteRowBytes");
  if (object == nullptr) return;
  PictureData* data = object->picture.get();
  // The bytes must cover every row with its padding, in the layout ReadRowBytes returns; a wrong
  // size writes nothing.
  if (bytes.size() != data->PixelBytes()) {
    RecordError(Format("WriteRowBytes: %u bytes for %s, which stores %u", static_cast<unsigned>(bytes.size()),
                       Name(object).c_str(), static_cast<unsigned>(data->PixelBytes())));
    return;
  }
  {
    BlockView view(data->block);
    memcpy(view.bytes() + data->PixelOffset(), bytes.data(), bytes.size());
  }
  // Under a lock the block already counts, and the last unlock will carry these pixels to the
  // section.
  if (data->descriptionLocks == 0) CopyBlockToSection(data);
}

std::vector<uint32_t> ReadPixels32(PictureRef ref) {
  const detail::HostLock hostLock;
  // Only checks the reference; ReadRowBytes brings the block up to date. At 32 bits rows need no
  // padding, so the result has exactly width * height words, in stored row order.
  Object* object = Expect(ref, "ReadPixels32", {Kind::Picture});
  if (object == nullptr) return {};
  if (object->picture->depth != 32) {
    RecordError("ReadPixels32: " + Name(object) + " has depth " + std::to_string(object->picture->depth));
    return {};
  }
  std::vector<uint8_t> bytes = ReadRowBytes(ref);
  std::vector<uint32_t> words(bytes.size() / 4);
  memcpy(words.data(), bytes.data(), bytes.size());
  return words;
}

// The number of words is not checked here, but WriteRowBytes refuses a byte count that does not
// match the picture.
void WritePixels32(PictureRef ref, const std::vector<uint32_t>& words) {
  const detail::HostLock hostLock;
  Object* object = Expect(ref, "WritePixels32", {Kind::Picture});
  if (object == nullptr) return;
  if (object->picture->depth != 32) {
    RecordError("WritePixels32: " + Name(object) + " has depth " + std::to_string(object->picture->depth));
    return;
  }
  std::vector<uint8_t> bytes(words.size() * 4);
  memcpy(bytes.data(), words.data(), bytes.size());
  WriteRowBytes(ref, bytes);
}

std::vector<uint32_t> ColorTable(PictureRef ref) {
  const detail::HostLock hostLock;
  // No copy from the section is needed first, because those copies touch pixels and leave the
  // table alone.
  Object* object = Expect(ref, "ColorTable", {Kind::Picture});
  if (object == nullptr) return {};
  const PictureData* data = object->picture.get();
  BlockView view(data->block);
  std::vector<uint32_t> table(static_cast<size_t>(data->tableEntries));
  memcpy(table.data(), view.bytes() + 40, 4 * table.size());
  for (uint32_t& entry : table) entry &= 0xFFFFFFu;
  return table;
}

uint32_t ColorAt(PictureRef ref, int32_t row, int32_t column) {
  const detail::HostLock hostLock;
  Object* object = LivePicture(ref, "ColorAt");
  if (object == nullptr) return 0;
  const PictureData* data = object->picture.get();
  // StoredColor trusts its row and column, so this test is what keeps the read inside the pixels.
  // Rows are counted as stored, from the bottom in a bottom-up picture.
  if (row < 0 || row >= data->height || column < 0 || column >= data->width) {
    RecordError(Format("ColorAt: (%d, %d) lies outside %s", row, column, Name(object).c_str()));
    return 0;
  }
  BlockView view(data->block);
  uint32_t color = 0;
  // An index without a table entry returns 0, the same value as black; only the recorded error
  // tells them apart.
  if (!StoredColor(*data, view.bytes(), row, column, &color))
    RecordError(Format("ColorAt: the index at (%d, %d) lies beyond the colour table of %s", row, column,
                       Name(object).c_str()));
  return color;
}

}  // namespace testhost
