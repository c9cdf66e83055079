#include "kpx/files_png.h"

#include <string.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <vector>

namespace {

// Rows are asked for in bands of about this many bytes, and the compressed stream is cut into
// IDAT chunks of this many.
constexpr size_t kBandBytes = size_t(1) << 20;
constexpr size_t kChunkBytes = size_t(256) << 10;

void PutBig32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// A chunk: length, type, data, and the CRC of type and data.
bool PutChunk(const PngSink& sink, const char* type, const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBig32(head, uint32_t(size));
  memcpy(head + 4, type, 4);
  uLong crc = crc32(0L, head + 4, 4);
  if (size > 0) crc = crc32(crc, data, uInt(size));
  uint8_t tail[4];
  PutBig32(tail, uint32_t(crc));
  return sink(head, 8) && (size == 0 || sink(data, size)) && sink(tail, 4);
}

uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int(a) + int(b) - int(c);
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The usual estimate of how well a filtered row compresses: its bytes as signed values, summed.
uint64_t SignedSum(const uint8_t* p, size_t bytes) {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // |b| as a signed byte is the smaller of b and 256 - b; PSADBW sums them eight at a time.
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  for (; i + 16 <= bytes; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    total = _mm_add_epi64(total, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
  }
  sum = uint64_t(_mm_cvtsi128_si32(total)) + uint64_t(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
#endif
  for (; i < bytes; ++i) sum += p[i] < 128 ? p[i] : 256u - p[i];
  return sum;
}

#if defined(__SSE2__)
__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

// out[i] = row[i] - row[i - bpp] from i = from on (from >= bpp).
size_t SubFrom(const uint8_t* row, size_t from, size_t bytes, size_t bpp, uint8_t* out) {
  size_t i = from;
#if defined(__SSE2__)
  for (; i + 16 <= bytes; i += 16) Store(out + i, _mm_sub_epi8(Load(row + i), Load(row + i - bpp)));
#endif
  for (; i < bytes; ++i) out[i] = uint8_t(row[i] - row[i - bpp]);
  return i;
}

// out[i] = row[i] - floor((row[i - bpp] + above[i]) / 2) from i = from on (from >= bpp).
void AverageFrom(const uint8_t* row, const uint8_t* above, size_t from, size_t bytes, size_t bpp,
                 uint8_t* out) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi8(1);
  for (; i + 16 <= bytes; i += 16) {
    const __m128i a = Load(row + i - bpp), b = Load(above + i);
    // PAVGB rounds up: take the odd sums' half back.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    Store(out + i, _mm_sub_epi8(Load(row + i), mean));
  }
#endif
  for (; i < bytes; ++i) out[i] = uint8_t(row[i] - ((unsigned(row[i - bpp]) + above[i]) >> 1));
}

// The pixels as PNG orders them: red, green, blue (and alpha) from blue, green, red (and alpha).
void ToPngOrder(uint8_t* row, size_t width, size_t bpp) {
  for (size_t x = 0; x < width; ++x) {
    uint8_t* p = row + bpp * x;
    const uint8_t blue = p[0];
    p[0] = p[2];
    p[2] = blue;
  }
}

// zlib's stream for the scan lines, cut into IDAT chunks as it fills.
class IdatStream {
 public:
  IdatStream(const PngSink& sink, int level) : sink_(sink), out_(kChunkBytes) {
    memset(&z_, 0, sizeof z_);
    ok_ = deflateInit2(&z_, level, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    z_.next_out = out_.data();
    z_.avail_out = uInt(out_.size());
  }
  IdatStream(const IdatStream&) = delete;
  IdatStream& operator=(const IdatStream&) = delete;
  ~IdatStream() {
    if (ok_) deflateEnd(&z_);
  }
  bool ok() const { return ok_; }
  // False when zlib fails (error says so) or the sink refuses a chunk.
  bool Add(const uint8_t* data, size_t size, bool last, std::string* error) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = uInt(size);
    for (;;) {
      const int result = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR || (result == Z_BUF_ERROR && z_.avail_out != 0 && z_.avail_in != 0)) {
        *error = "the compressor failed";
        return false;
      }
      if (z_.avail_out == 0 || (last && result == Z_STREAM_END)) {
        if (!Emit()) return false;
      }
      if (last ? result == Z_STREAM_END : z_.avail_in == 0) return true;
    }
  }

 private:
  bool Emit() {
    const size_t size = out_.size() - z_.avail_out;
    z_.next_out = out_.data();
    z_.avail_out = uInt(out_.size());
    return size == 0 || PutChunk(sink_, "IDAT", out_.data(), size);
  }
  const PngSink& sink_;
  std::vector<uint8_t> out_;
  z_stream z_;
  bool ok_ = false;
};

}  // namespace

void FilterPngRow(PngFilter filter, const uint8_t* row, const uint8_t* above, size_t bytes, size_t bpp,
                  uint8_t* out) {
  const size_t first = bytes < bpp ? bytes : bpp;  // the bytes of the first pixel, which has no left
  switch (filter) {
    case PngFilter::None: memcpy(out, row, bytes); return;
    case PngFilter::Sub:
      memcpy(out, row, first);
      SubFrom(row, first, bytes, bpp, out);
      return;
    case PngFilter::Up: {
      if (above == nullptr) {
        memcpy(out, row, bytes);
        return;
      }
      size_t i = 0;
#if defined(__SSE2__)
      for (; i + 16 <= bytes; i += 16) Store(out + i, _mm_sub_epi8(Load(row + i), Load(above + i)));
#endif
      for (; i < bytes; ++i) out[i] = uint8_t(row[i] - above[i]);
      return;
    }
    case PngFilter::Average:
      if (above == nullptr) {
        memcpy(out, row, first);
        for (size_t i = first; i < bytes; ++i) out[i] = uint8_t(row[i] - (row[i - bpp] >> 1));
        return;
      }
      for (size_t i = 0; i < first; ++i) out[i] = uint8_t(row[i] - (above[i] >> 1));
      AverageFrom(row, above, first, bytes, bpp, out);
      return;
    case PngFilter::Paeth:
      if (above == nullptr) {
        FilterPngRow(PngFilter::Sub, row, above, bytes, bpp, out);
        return;
      }
      for (size_t i = 0; i < first; ++i) out[i] = uint8_t(row[i] - above[i]);
      for (size_t i = bpp; i < bytes; ++i)
        out[i] = uint8_t(row[i] - Paeth(row[i - bpp], above[i], above[i - bpp]));
      return;
  }
}

bool EncodePng(uint32_t width, uint32_t height, bool alpha, const PngRowSource& rows, const PngSink& sink,
               std::string* error, const PngWriting& how) {
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
    *error = "a PNG cannot be " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return false;
  }
  const size_t bpp = alpha ? 4 : 3;
  const uint64_t wide = uint64_t(width) * bpp;
  if (wide > (uint64_t(1) << 30)) {
    *error = "a row of " + std::to_string(width) + " pixels is too wide for the encoder";
    return false;
  }
  const size_t rowBytes = size_t(wide);

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t header[13];
  PutBig32(header, width);
  PutBig32(header + 4, height);
  header[8] = 8;                // bits per sample
  header[9] = alpha ? 6 : 2;    // RGBA or RGB
  header[10] = header[11] = 0;  // deflate, adaptive filtering
  header[12] = 0;               // not interlaced
  if (!sink(kSignature, 8) || !PutChunk(sink, "IHDR", header, sizeof header)) return false;

  IdatStream idat(sink, how.level < 1 || how.level > 9 ? 1 : how.level);
  if (!idat.ok()) {
    *error = "the compressor cannot start";
    return false;
  }
  const uint32_t bandRows = uint32_t(rowBytes >= kBandBytes ? 1 : kBandBytes / rowBytes);
  const uint32_t band = bandRows < height ? bandRows : height;
  std::vector<uint8_t> pixels(rowBytes * band);
  std::vector<uint8_t> above(rowBytes);  // the last row of the band before
  // Each filter's bytes for the row, after its number; the smallest is deflated.
  std::vector<uint8_t> candidates(4 * (rowBytes + 1));
  for (uint32_t y = 0; y < height; y += band) {
    const uint32_t count = height - y < band ? height - y : band;
    how.progress.Units(y, height);
    rows(y, count, pixels.data(), rowBytes);
    for (uint32_t i = 0; i < count; ++i) ToPngOrder(pixels.data() + rowBytes * i, width, bpp);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* row = pixels.data() + rowBytes * i;
      const uint8_t* up = i > 0 ? row - rowBytes : (y > 0 ? above.data() : nullptr);
      const uint8_t* best = nullptr;
      if (how.fixedFilter) {
        uint8_t* line = candidates.data();
        line[0] = uint8_t(how.filter);
        FilterPngRow(how.filter, row, up, rowBytes, bpp, line + 1);
        best = line;
      } else {
        uint64_t smallest = UINT64_MAX;
        // Paeth costs as much as the other four together and seldom wins on photographs by
        // enough to pay for it: the estimate chooses among None, Sub, Up and Average.
        for (int f = 0; f < 4; ++f) {
          uint8_t* line = candidates.data() + size_t(f) * (rowBytes + 1);
          line[0] = uint8_t(f);
          FilterPngRow(PngFilter(f), row, up, rowBytes, bpp, line + 1);
          const uint64_t sum = SignedSum(line + 1, rowBytes);
          if (sum < smallest) {
            smallest = sum;
            best = line;
          }
        }
      }
      const bool last = y + i + 1 == height;
      if (!idat.Add(best, rowBytes + 1, last, error)) return false;
    }
    memcpy(above.data(), pixels.data() + rowBytes * (count - 1), rowBytes);
  }
  return PutChunk(sink, "IEND", nullptr, 0);
}
