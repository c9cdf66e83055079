#include "kpx/files_jpeg.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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

// The encoder's output of one band of rows, whole: a JPEG of its own.
void TakeBytes(void* context, void* data, int size) {
  auto* file = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The encoder hands its entropy-coded data over a byte at a time.
  if (size == 1) file->push_back(*bytes);
  else file->insert(file->end(), bytes, bytes + size);
}

// Where the parts of one of the encoder's files lie: the markers before the scan's header, the
// scan's header, the entropy-coded data (which ends on a whole byte), then the end marker.
struct Parts {
  size_t scanHeader = 0;   // the start of scan marker
  size_t data = 0;         // the first byte after the scan's header
  size_t end = 0;          // the end marker
  size_t frameHeader = 0;  // the start of frame marker
};

bool FindParts(const std::vector<uint8_t>& file, Parts* parts) {
  const size_t size = file.size();
  if (size < 4 || file[0] != 0xFF || file[1] != 0xD8 || file[size - 2] != 0xFF || file[size - 1] != 0xD9)
    return false;
  size_t at = 2;
  bool frame = false;
  while (at + 4 <= size && file[at] == 0xFF) {
    const uint8_t marker = file[at + 1];
    const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
    if (marker == 0xC0) {
      parts->frameHeader = at;
      frame = true;
    }
    if (marker == 0xDA) {
      parts->scanHeader = at;
      parts->data = at + 2 + length;
      parts->end = size - 2;
      return frame && parts->data <= parts->end;
    }
    at += 2 + length;
  }
  return false;
}

// The bands of rows encoded at once, and the threads encoding them. A band is a whole number of
// the encoder's blocks of rows (16 for 4:2:0, 8 for 4:4:4), so that only the last one is padded,
// as a single file of all the rows is; the bands do not depend on the number of threads, so
// neither do the bytes of the file.
constexpr uint32_t kBandRows = 256;
constexpr unsigned kMostThreads = 8;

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
  const uint32_t copyBand = 256;
  for (uint32_t y = 0; y < height; y += copyBand) {
    const uint32_t count = height - y < copyBand ? height - y : copyBand;
    how.progress.Units(y, 2 * uint64_t(height));
    uint8_t* first = rgb.data() + stride * y;
    rows(y, count, first, stride);
    for (uint8_t *p = first, *end = first + stride * count; p < end; p += 3) {
      const uint8_t blue = p[0];
      p[0] = p[2];
      p[2] = blue;
    }
  }
  kpxJpegSubsample = how.sampling == 444 ? 0 : 1;
  const int quality = how.quality < 1 ? 1 : how.quality > 100 ? 100 : how.quality;

  // The picture in bands of rows, each encoded as a file of its own by a pool of threads; the
  // file is the first band's headers with the whole height and a restart interval of one band,
  // then every band's entropy-coded data, a restart marker between each two. A restart sets the
  // decoder's DC predictions to 0, as each band's encoding began, so the pixels are those of one
  // file of all the rows.
  const uint32_t blockRows = how.sampling == 444 ? 8 : 16;
  const uint32_t blocksAcross = (width + blockRows - 1) / blockRows;
  uint32_t bandBlocks = kBandRows / blockRows;  // block rows in a band
  // A restart interval counts at most 65,535 blocks.
  if (uint64_t(bandBlocks) * blocksAcross > 0xFFFF) bandBlocks = 0xFFFF / blocksAcross;
  const uint32_t bandRows = bandBlocks * blockRows;
  const uint32_t bands = (height + bandRows - 1) / bandRows;
  std::vector<std::vector<uint8_t>> files(bands);
  std::vector<char> encoded(bands, 0);  // 1 done, 2 no memory, 3 refused by the encoder
  std::atomic<uint32_t> next{0};
  std::mutex lock;
  std::condition_variable done;
  const auto work = [&]() {
    for (uint32_t band = next++; band < bands; band = next++) {
      const uint32_t y = band * bandRows;
      const uint32_t count = height - y < bandRows ? height - y : bandRows;
      char outcome = 1;
      try {
        files[band].reserve(size_t(count) * stride / 8);
        if (stbi_write_jpg_to_func(TakeBytes, &files[band], int(width), int(count), 3,
                                   rgb.data() + stride * y, quality) == 0)
          outcome = 3;
      } catch (const std::bad_alloc&) {
        outcome = 2;
      }
      const std::lock_guard<std::mutex> hold(lock);
      encoded[band] = outcome;
      done.notify_all();
    }
  };
  // The threads stop taking bands and are joined on every way out.
  struct Pool {
    std::atomic<uint32_t>* next;
    uint32_t bands;
    std::vector<std::thread> threads;
    ~Pool() {
      *next = bands;
      for (std::thread& thread : threads) thread.join();
    }
  } pool{&next, bands, {}};
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned wanted = std::min({cores == 0 ? 1U : cores, kMostThreads, bands});
  for (unsigned i = 0; i < wanted; ++i) {
    try {
      pool.threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads: those there are do the work
    }
  }
  if (pool.threads.empty()) work();

  // Each band handed on as soon as it and those above it are encoded.
  char failed = 0;  // as encoded: 2 or 3, or 3 for a band whose file kpx cannot take apart
  bool refused = false;
  for (uint32_t band = 0; band < bands && failed == 0 && !refused; ++band) {
    {
      std::unique_lock<std::mutex> hold(lock);
      done.wait(hold, [&]() { return encoded[band] != 0; });
    }
    how.progress.Units(uint64_t(height) + uint64_t(band) * bandRows, 2 * uint64_t(height));
    std::vector<uint8_t>& file = files[band];
    Parts parts;
    if (encoded[band] != 1 || !FindParts(file, &parts)) {
      failed = encoded[band] == 2 ? 2 : 3;
      break;
    }
    if (band == 0) {
      if (bands > 1) {
        // The whole height in the frame's header; the restart interval before the scan's.
        file[parts.frameHeader + 5] = uint8_t(height >> 8);
        file[parts.frameHeader + 6] = uint8_t(height);
        const uint32_t interval = bandBlocks * blocksAcross;
        const uint8_t restart[] = {0xFF, 0xDD, 0, 4, uint8_t(interval >> 8), uint8_t(interval)};
        refused = !sink(file.data(), parts.scanHeader) || !sink(restart, sizeof restart) ||
                  !sink(file.data() + parts.scanHeader, parts.data - parts.scanHeader);
      } else {
        refused = !sink(file.data(), parts.data);
      }
    } else {
      const uint8_t restart[] = {0xFF, uint8_t(0xD0 + (band - 1) % 8)};
      refused = !sink(restart, sizeof restart);
    }
    if (!refused) refused = !sink(file.data() + parts.data, parts.end - parts.data);
    std::vector<uint8_t>().swap(file);
  }
  if (failed == 0 && !refused) {
    const uint8_t end[] = {0xFF, 0xD9};
    refused = !sink(end, sizeof end);
  }
  if (refused) return false;
  if (failed == 2) {
    *error = "not enough memory for the JPEG writer's encoding of the " + std::to_string(width) + " x " +
             std::to_string(height) + " pixels";
    return false;
  }
  if (failed == 3) {
    *error = "the JPEG writer refused the picture";
    return false;
  }
  return true;
}
