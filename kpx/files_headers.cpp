/*
 * Reads picture sizes and pixel kinds straight from PNG, JPEG and TIFF headers, and tells whether
 * a PNG or JPEG is cut short, without decoding pixels. Each public function makes its own Cursor
 * over the caller's reader, and the format's walker follows chunks, segments or directories by
 * offset. The three frame readers go through Checked, which gives either a full list or an empty
 * one.
 */
#include "kpx/files_headers.h"

#include <set>

namespace {

// A file read through a window of its bytes, for walking chains of small blocks.
class Cursor {
 public:
  // Keeps a reference to the reader, which must outlive the cursor.
  Cursor(const ByteReader& read, uint64_t size) : read_(read), size_(size) {}
  uint64_t size() const { return size_; }
  // The byte at offset; false past the end.
  bool Byte(uint64_t offset, uint8_t* value) {
    if (offset >= size_) return false;
    // An offset on either side of the window loads a new one starting there, so walking forward
    // through small blocks costs few reads, while jumping back costs a new one.
    if (offset < start_ || offset >= start_ + window_.size()) {
      const uint64_t left = size_ - offset;
      window_.resize(size_t(left < kWindow ? left : kWindow));
      start_ = offset;
      if (!read_(offset, window_.data(), window_.size())) {
        // The buffer may be partly written; emptying it makes the next call read again instead of
        // serving those bytes.
        window_.clear();
        return false;
      }
    }
    *value = window_[size_t(offset - start_)];
    return true;
  }
  bool Bytes(uint64_t offset, uint8_t* to, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (!Byte(offset + i, to + i)) return false;
    }
    return true;
  }
  // A failure sticks: once ok is false nothing more is read, so callers can chain several reads
  // and test ok once. The value counts only while ok is true.
  uint32_t Get16(uint64_t offset, bool big, bool* ok) {
    uint8_t b[2] = {0, 0};
    *ok = *ok && Bytes(offset, b, 2);
    return big ? uint32_t(b[0]) << 8 | b[1] : uint32_t(b[1]) << 8 | b[0];
  }
  uint32_t Get32(uint64_t offset, bool big, bool* ok) {
    uint8_t b[4] = {0, 0, 0, 0};
    *ok = *ok && Bytes(offset, b, 4);
    return big ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
               : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
  }

 private:
  static constexpr uint64_t kWindow = 64 * 1024;
  const ByteReader& read_;
  uint64_t size_;
  uint64_t start_ = 0;
  std::vector<uint8_t> window_;
};

std::string Bits(uint32_t bits, const char* kind) { return std::to_string(bits) + "-bit " + kind; }

bool PngFrames(Cursor& in, std::vector<WicFrame>* frames) {
  bool ok = true;
  uint8_t type[4];
  // The 8-byte signature and the chunk's 4-byte length come first, so the type of the first chunk
  // is at 12 and its data at 16.
  if (!in.Bytes(12, type, 4) || std::string(reinterpret_cast<char*>(type), 4) != "IHDR") return false;
  WicFrame f;
  f.width = in.Get32(16, true, &ok);
  f.height = in.Get32(20, true, &ok);
  uint8_t depth = 0, color = 0;
  if (!ok || !in.Byte(24, &depth) || !in.Byte(25, &color)) return false;
  // The header gives bits per sample, so they are multiplied by the samples of the colour type:
  // depth 8 with type 6 is "32-bit RGBA". A palette picture has one index per pixel.
  switch (color) {
    case 0: f.pixelFormat = Bits(depth, "grey"); break;
    case 2: f.pixelFormat = Bits(3u * depth, "RGB"); break;
    case 3: f.pixelFormat = Bits(depth, "palette"); break;
    case 4: f.pixelFormat = Bits(2u * depth, "grey with alpha"); break;
    case 6: f.pixelFormat = Bits(4u * depth, "RGBA"); break;
    default: return false;
  }
  frames->push_back(f);
  return true;
}

bool JpegFrames(Cursor& in, std::vector<WicFrame>* frames) {
  uint64_t at = 2;
  for (int segments = 0; segments < 10000; ++segments) {
    uint8_t mark[2];
    if (!in.Bytes(at, mark, 2) || mark[0] != 0xFF) return false;
    if (mark[1] == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    bool ok = true;
    const uint32_t length = in.Get16(at + 2, true, &ok);
    if (!ok || length < 2) return false;
    const uint8_t m = mark[1];
    // These markers open a frame header, which holds the size; C4, C8 and CC lie in the same range
    // but have other uses.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      WicFrame f;
      // Height comes before width here, after the length and the precision byte.
      f.height = in.Get16(at + 5, true, &ok);
      f.width = in.Get16(at + 7, true, &ok);
      uint8_t precision = 0, components = 0;
      if (!ok || !in.Byte(at + 4, &precision) || !in.Byte(at + 9, &components)) return false;
      const char* kind = components == 1   ? "grey"
                         : components == 3 ? "YCbCr"
                         : components == 4 ? "CMYK"
                                           : "colour";
      f.pixelFormat = Bits(uint32_t(precision) * components, kind);
      frames->push_back(f);
      return true;
    }
    // The length counts its own two bytes but not the marker's two.
    at += 2 + length;
  }
  return false;
}

bool TiffFrames(Cursor& in, std::vector<WicFrame>* frames) {
  uint8_t order = 0;
  if (!in.Byte(0, &order)) return false;
  const bool big = order == 'M';
  bool ok = true;
  uint64_t directory = in.Get32(4, big, &ok);
  std::set<uint64_t> seen;
  // Directories are linked by offset and could form a ring; a repeated offset ends the walk, and
  // the pages found so far are kept.
  while (ok && directory != 0 && seen.insert(directory).second && frames->size() < 100000) {
    const uint32_t entries = in.Get16(directory, big, &ok);
    WicFrame f;
    uint32_t samples = 1, bitsPerSample = 1, photometric = 2;
    for (uint32_t i = 0; ok && i < entries; ++i) {
      const uint64_t at = directory + 2 + 12 * uint64_t(i);
      const uint32_t tag = in.Get16(at, big, &ok);
      const uint32_t type = in.Get16(at + 2, big, &ok);
      // A 16-bit value fills the first half of its 4-byte field, so its width matters in
      // big-endian files: 1 is stored as 00 01 00 00, which would read as 65536 in 32 bits.
      const uint32_t value = type == 3 ? in.Get16(at + 8, big, &ok) : in.Get32(at + 8, big, &ok);
      if (tag == 256) f.width = value;
      else if (tag == 257) f.height = value;
      else if (tag == 258 && (type == 3 && in.Get32(at + 4, big, &ok) == 1)) bitsPerSample = value;
      else if (tag == 258) bitsPerSample = 8;  // one per sample, elsewhere: taken as 8 bits each
      else if (tag == 277) samples = value;
      else if (tag == 262) photometric = value;
    }
    // One page without a size fails the whole file, even after good pages.
    if (!ok || f.width == 0 || f.height == 0) return false;
    const char* kind = photometric <= 1   ? "grey"
                       : photometric == 3 ? "palette"
                       : photometric == 5 ? "CMYK"
                                          : "RGB";
    // An RGB page with 3 samples, whose three bit counts lie elsewhere, gives 3 * 8, "24-bit RGB".
    f.pixelFormat = Bits(samples * bitsPerSample, kind);
    frames->push_back(f);
    // The offset of the next directory follows the last 12-byte entry; 0 ends the chain.
    directory = in.Get32(directory + 2 + 12 * uint64_t(entries), big, &ok);
  }
  return ok && !frames->empty();
}

}  // namespace

namespace {

// One format's frames, checked: every frame has a size.
bool Checked(bool (*frames)(Cursor&, std::vector<WicFrame>*), const ByteReader& read, uint64_t size,
             std::vector<WicFrame>* list) {
  list->clear();
  Cursor in(read, size);
  bool found = frames(in, list);
  for (const WicFrame& f : *list) found = found && f.width > 0 && f.height > 0;
  if (!found) list->clear();
  return found;
}

}  // namespace

bool PngHeaderFrames(const ByteReader& read, uint64_t size, std::vector<WicFrame>* frames) {
  return Checked(PngFrames, read, size, frames);
}
bool JpegHeaderFrames(const ByteReader& read, uint64_t size, std::vector<WicFrame>* frames) {
  return Checked(JpegFrames, read, size, frames);
}
bool TiffHeaderFrames(const ByteReader& read, uint64_t size, std::vector<WicFrame>* frames) {
  return Checked(TiffFrames, read, size, frames);
}

// Follows the chunk lengths up to IEND and compares no checksums, so an empty answer speaks only
// of the file's structure.
std::string PngDamage(const ByteReader& read, uint64_t size) {
  Cursor in(read, size);
  uint64_t at = 8;
  for (int chunks = 0; chunks < 1000000; ++chunks) {
    bool ok = true;
    const uint32_t length = in.Get32(at, true, &ok);
    uint8_t type[4];
    if (!ok || !in.Bytes(at + 4, type, 4))
      return "truncated: it ends after " + std::to_string(chunks) + " chunks, before its IEND chunk";
    const std::string name(reinterpret_cast<char*>(type), 4);
    // Length, type and checksum add 12 bytes to a chunk's data. In a 1,000-byte file, an IDAT
    // chunk at 33 with 8,192 bytes of data is reported as 967 of 8204 bytes.
    if (at + 12 + uint64_t(length) > size)
      return "truncated: it ends inside its " + name + " chunk (" + std::to_string(size - at) + " of " +
             std::to_string(12 + uint64_t(length)) + " bytes)";
    if (name == "IEND") return std::string();
    at += 12 + uint64_t(length);
  }
  return std::string();
}

std::string JpegDamage(const ByteReader& read, uint64_t size) {
  Cursor in(read, size);
  uint8_t end[2] = {0, 0};
  // Only the last two bytes are looked at; a file under 4 bytes, too short for both a start and an
  // end mark, is called truncated unread.
  if (size >= 4 && in.Bytes(size - 2, end, 2) && end[0] == 0xFF && end[1] == 0xD9) return std::string();
  return "truncated: it ends without its end-of-image mark";
}
