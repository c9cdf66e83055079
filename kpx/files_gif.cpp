/*
 * Walks a GIF's blocks to note where each frame's parts lie, then replays the frames onto a screen
 * of 32-bit words. ReadGif copies no picture data: a GifFile holds offsets into the file's bytes,
 * so ComposeGif must be given the same data and size that ReadGif saw. ComposeGif starts from an
 * empty screen on each call and decodes the frames in order up to the one asked for, since a later
 * frame may cover only part of what earlier ones left.
 */
#include "kpx/files_gif.h"

#include <string.h>

namespace {

uint32_t Little16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Past a chain of sub-blocks from at; size when the file ends first.
size_t SkipBlocks(const uint8_t* data, size_t size, size_t at) {
  while (at < size) {
    const size_t n = data[at];
    at += 1 + n;
    // A zero length ends the chain, and its own byte is already counted: lengths 3 and 0 read from
    // offset 20 give 25.
    if (n == 0) return at;
  }
  return size;
}

// A frame's indices from its LZW data (the minimum code size, then sub-blocks), into indices
// (width x height, in stored order); the count decoded, which is less when the data ends early.
size_t DecodeLzw(const uint8_t* data, size_t size, size_t at, std::vector<uint8_t>* indices) {
  if (at >= size) return 0;
  const uint32_t minimum = data[at++];
  if (minimum < 2 || minimum > 11) return 0;
  const uint32_t clear = 1u << minimum, end = clear + 1;
  // What an earlier call left in these tables is not read: the literals are rewritten below, a
  // code above next is refused, and the entry at next is filled in before its use.
  static thread_local uint16_t prefix[4096];
  static thread_local uint8_t suffix[4096];
  static thread_local uint8_t first[4096];
  static thread_local uint8_t stack[4097];
  for (uint32_t i = 0; i < clear; ++i) {
    suffix[i] = uint8_t(i);
    first[i] = uint8_t(i);
  }
  uint32_t codeSize = minimum + 1, next = end + 1;
  // Below zero means that no code has come since the last clear; the next one must then be a
  // literal, and it adds no entry.
  int32_t previous = -1;
  size_t out = 0;
  const size_t total = indices->size();
  uint32_t bits = 0, count = 0;
  size_t blockLeft = 0;
  while (out < total) {
    // Codes are packed from the low bit up and may straddle bytes and sub-blocks, so leftover bits
    // are kept while a new length byte is taken.
    while (count < codeSize) {
      if (blockLeft == 0) {
        if (at >= size) return out;
        blockLeft = data[at++];
        if (blockLeft == 0) return out;
      }
      if (at >= size) return out;
      bits |= uint32_t(data[at++]) << count;
      count += 8;
      --blockLeft;
    }
    const uint32_t code = bits & ((1u << codeSize) - 1);
    bits >>= codeSize;
    count -= codeSize;
    if (code == clear) {
      codeSize = minimum + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code == end) return out;
    uint32_t string = code;
    size_t depth = 0;
    if (previous < 0) {
      if (code >= clear) return out;
    } else if (code < next) {
      // The new entry is the previous string plus the first index of this one. Once 4,096 entries
      // exist the table stays as it is until a clear code, while decoding goes on.
      if (next < 4096) {
        prefix[next] = uint16_t(previous);
        suffix[next] = first[code];
        first[next] = first[previous];
        ++next;
      }
    } else if (code == next && next < 4096) {
      // The code names the very entry being made, so its string is the previous one followed by
      // that string's own first index: after 5 7 it stands for 5 7 5.
      prefix[next] = uint16_t(previous);
      suffix[next] = first[previous];
      first[next] = first[previous];
      ++next;
    } else {
      return out;  // a code not yet in the table: damaged data
    }
    // A prefix is a smaller code than its entry, so the walk ends at a literal. It yields the
    // string last index first, hence the stack.
    while (string > end) {
      stack[depth++] = suffix[string];
      string = prefix[string];
    }
    stack[depth++] = uint8_t(string);
    while (depth > 0 && out < total) (*indices)[out++] = stack[--depth];
    previous = int32_t(code);
    // Codes widen as soon as the next free entry needs another bit: with a minimum of 2, next
    // starts at 6 with 3-bit codes, and filling entries 6 and 7 brings it to 8 and the width to 4.
    if (next == (1u << codeSize) && codeSize < 12) ++codeSize;
  }
  return out;
}

}  // namespace

bool ReadGif(const uint8_t* data, size_t size, GifFile* gif, std::string* error) {
  *gif = GifFile();
  if (size < 6 || (memcmp(data, "GIF87a", 6) != 0 && memcmp(data, "GIF89a", 6) != 0)) {
    *error = "not a GIF file";
    return false;
  }
  if (size < 13) {
    *error = "truncated: it ends inside its header (" + std::to_string(size) + " of 13 bytes)";
    return false;
  }
  gif->width = Little16(data + 6);
  gif->height = Little16(data + 8);
  const uint8_t flags = data[10];
  size_t at = 13;
  if (flags & 0x80) {
    gif->globalTable = at;
    gif->globalEntries = size_t(2) << (flags & 7);
    at += 3 * gif->globalEntries;
  }
  GifFrame pending;  // the graphic control extension's facts, for the next image
  while (at < size) {
    const uint8_t block = data[at];
    if (block == 0x3B) break;
    if (block == 0x21) {
      if (at + 1 < size && data[at + 1] == 0xF9 && at + 7 < size && data[at + 2] >= 4) {
        const uint8_t packed = data[at + 3];
        const uint32_t disposal = (packed >> 2) & 7;
        // Values other than 2 and 3 leave the frame in place.
        pending.disposal = disposal == 2   ? GifDisposal::Background
                           : disposal == 3 ? GifDisposal::Previous
                                           : GifDisposal::None;
        // The file counts delays in hundredths of a second: 7 becomes 70 ms.
        pending.delayMs = Little16(data + at + 4) * 10;
        pending.transparent = (packed & 1) ? data[at + 6] : -1;
      }
      // Extensions of whatever label are passed over the same way, from the first length byte
      // after the introducer and label.
      at = SkipBlocks(data, size, at + 2);
      continue;
    }
    if (block != 0x2C || at + 10 > size) break;
    GifFrame frame = pending;
    // A graphic control extension serves one image only, so its facts must not reach the next.
    pending = GifFrame();
    frame.left = Little16(data + at + 1);
    frame.top = Little16(data + at + 3);
    frame.width = Little16(data + at + 5);
    frame.height = Little16(data + at + 7);
    const uint8_t local = data[at + 9];
    frame.interlaced = (local & 0x40) != 0;
    at += 10;
    if (local & 0x80) {
      frame.table = at;
      frame.tableEntries = size_t(2) << (local & 7);
      at += 3 * frame.tableEntries;
    }
    if (at >= size) break;
    // Points at the minimum code size byte, where DecodeLzw starts; the sub-blocks follow it. A
    // frame whose data runs out is still listed, and ComposeGif draws what can be decoded.
    frame.data = at;
    at = SkipBlocks(data, size, at + 1);
    gif->frames.push_back(frame);
  }
  if (gif->width == 0 || gif->height == 0) {
    *error = "its logical screen is " + std::to_string(gif->width) + " x " + std::to_string(gif->height);
    return false;
  }
  if (gif->frames.empty()) {
    *error = "it holds no frame";
    return false;
  }
  return true;
}

void ComposeGif(const uint8_t* data, size_t size, const GifFile& gif, size_t last,
                std::vector<uint32_t>* screen) {
  const size_t width = gif.width, height = gif.height;
  screen->assign(width * height, 0);
  std::vector<uint32_t> saved;
  std::vector<uint8_t> indices;
  for (size_t f = 0; f <= last && f < gif.frames.size(); ++f) {
    const GifFrame& frame = gif.frames[f];
    // Taken before the frame is drawn, and only when a later frame will need it.
    if (frame.disposal == GifDisposal::Previous && f < last) saved = *screen;
    // The frame's palette: its own or the global one; entries past it read as opaque black.
    uint32_t colors[256];
    // Offset 0 can mean "no table" because the file's 13-byte header lies there.
    const size_t table = frame.table != 0 ? frame.table : gif.globalTable;
    const size_t entries = frame.table != 0 ? frame.tableEntries : gif.globalEntries;
    for (size_t i = 0; i < 256; ++i) {
      colors[i] = 0xFF000000u;
      if (i < entries && table + 3 * i + 2 < size) {
        const uint8_t* c = data + table + 3 * i;
        colors[i] |= uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
      }
    }
    indices.assign(size_t(frame.width) * frame.height, 0);
    const size_t decoded = DecodeLzw(data, size, frame.data, &indices);
    for (size_t n = 0; n < decoded; ++n) {
      const size_t stored = n / (frame.width == 0 ? 1 : frame.width),
                   x = n % (frame.width == 0 ? 1 : frame.width);
      size_t row = stored;
      if (frame.interlaced) {
        // Passes of every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        const size_t h = frame.height, p1 = (h + 7) / 8, p2 = (h + 3) / 8, p3 = (h + 1) / 4;
        // With 10 rows the passes hold 2, 1, 2 and 5 rows: stored rows 0 and 1 go to 0 and 8, row
        // 2 to 4, rows 3 and 4 to 2 and 6, and rows 5 to 9 to 1, 3, 5, 7 and 9.
        if (stored < p1) row = stored * 8;
        else if (stored < p1 + p2) row = (stored - p1) * 8 + 4;
        else if (stored < p1 + p2 + p3) row = (stored - p1 - p2) * 4 + 2;
        else row = (stored - p1 - p2 - p3) * 2 + 1;
      }
      const size_t sx = frame.left + x, sy = frame.top + row;
      const uint8_t index = indices[n];
      if (sx >= width || sy >= height || int(index) == frame.transparent) continue;
      (*screen)[sy * width + sx] = colors[index];
    }
    // The result is the screen while this frame is showing, so its own disposal is not carried
    // out.
    if (f == last) break;
    if (frame.disposal == GifDisposal::Background) {
      for (size_t y = frame.top; y < size_t(frame.top) + frame.height && y < height; ++y) {
        for (size_t x = frame.left; x < size_t(frame.left) + frame.width && x < width; ++x)
          (*screen)[y * width + x] = 0;
      }
    } else if (frame.disposal == GifDisposal::Previous && !saved.empty()) {
      *screen = saved;
    }
  }
}
