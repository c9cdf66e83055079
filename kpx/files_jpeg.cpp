#include "kpx/files_jpeg.h"

#include <string.h>

#include <new>
#include <vector>

namespace {

// Read by the compiled copy of stb_image_write in place of its own rule (4:2:0 at quality 90 and
// below): 1 for 4:2:0, 0 for 4:4:4. Set for each file, kpx writing one at a time.
int kpxJpegSubsample = 1;

}  // namespace

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include "kpx_stb_image_write.h"

namespace {

// The encoder's output gathered in pieces and handed to the sink; after a refusal, dropped.
struct Gathered {
  const JpegSink* sink;
  std::vector<uint8_t> piece;
  bool refused = false;
  void Take(const uint8_t* data, size_t size) {
    if (refused) return;
    // The encoder hands its entropy-coded data over a byte at a time.
    if (size == 1) piece.push_back(*data);
    else piece.insert(piece.end(), data, data + size);
    if (piece.size() >= (size_t(1) << 16)) Flush();
  }
  void Flush() {
    if (refused || piece.empty()) return;
    refused = !(*sink)(piece.data(), piece.size());
    piece.clear();
  }
};

void TakeBytes(void* context, void* data, int size) {
  static_cast<Gathered*>(context)->Take(static_cast<const uint8_t*>(data), size_t(size));
}

}  // namespace

bool EncodeJpeg(uint32_t width, uint32_t height, const JpegWriting& how, const JpegRowSource& rows,
                const JpegSink& sink, std::string* error) {
  if (width == 0 || height == 0 || width > kJpegLargestSide || height > kJpegLargestSide) {
    *error = "a JPEG is at most " + std::to_string(kJpegLargestSide) + " pixels each way, not " +
             std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  const uint64_t bytes = uint64_t(width) * height * 3;
  if (bytes > kJpegLargestRgbBytes) {
    *error = "kpx's JPEG writer holds at most 2 GiB of pixels (" + std::to_string(width) + " x " +
             std::to_string(height) + " needs " + std::to_string(bytes) + " bytes)";
    return false;
  }
  std::vector<uint8_t> rgb;
  try {
    rgb.resize(size_t(bytes));
  } catch (const std::bad_alloc&) {
    *error = "not enough memory for the JPEG writer's copy of the " + std::to_string(width) + " x " +
             std::to_string(height) + " pixels";
    return false;
  }
  // The rows from the top, blue, green, red; then red first, as the encoder takes them.
  const size_t stride = size_t(width) * 3;
  const uint32_t band = 256;
  for (uint32_t y = 0; y < height; y += band) {
    const uint32_t count = height - y < band ? height - y : band;
    how.progress.Units(y, height);
    uint8_t* first = rgb.data() + stride * y;
    rows(y, count, first, stride);
    for (uint8_t *p = first, *end = first + stride * count; p < end; p += 3) {
      const uint8_t blue = p[0];
      p[0] = p[2];
      p[2] = blue;
    }
  }
  kpxJpegSubsample = how.sampling == 444 ? 0 : 1;
  Gathered out{&sink, {}};
  out.piece.reserve(size_t(1) << 17);
  const int quality = how.quality < 1 ? 1 : how.quality > 100 ? 100 : how.quality;
  const int written =
      stbi_write_jpg_to_func(TakeBytes, &out, int(width), int(height), 3, rgb.data(), quality);
  out.Flush();
  if (out.refused) return false;
  if (written == 0) {
    *error = "the JPEG writer refused the picture";
    return false;
  }
  return true;
}
