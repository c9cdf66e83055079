/*
 * Carries a picture between disk, the decoded BmpImage and the host's own picture object. Reading
 * goes from file bytes through DecodeBmp to an image, which NewHostPicture lays out as a packed
 * DIB for the host; HostPictureImage goes the other way, and WriteFileReplacing puts finished
 * bytes on disk. Failures come back as false or null with the reason in error. BmpImageProblem
 * checks the image in both directions.
 */
#include "kpx/picture_files.h"

#include <windows.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace {

// Closes the file on every way out of a scope; code that closes it earlier must set file to null,
// or it would be closed twice.
struct FileCloser {
  FILE* file;
  ~FileCloser() {
    if (file != nullptr) fclose(file);
  }
};

std::string SystemReason() { return strerror(errno); }

// The stored rows of image in the other order: row r becomes row height - 1 - r.
std::vector<uint8_t> ReversedRows(const BmpImage& image) {
  const size_t rowBytes = size_t(BmpRowBytes(image.width, image.depth));
  std::vector<uint8_t> rows(image.rows.size());
  for (size_t r = 0; r < size_t(image.height); ++r) {
    // With three rows, row 0 comes from row 2, row 1 from itself and row 2 from row 0; whole
    // stored rows move, so the pixels within a row keep their order.
    memcpy(rows.data() + r * rowBytes, image.rows.data() + (size_t(image.height) - 1 - r) * rowBytes,
           rowBytes);
  }
  return rows;
}

}  // namespace

// An empty file gives true and no bytes; a read that fails midway gives false with the part read
// so far still in bytes.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  FileCloser in{fopen(path.c_str(), "rb")};
  if (in.file == nullptr) {
    *error = "cannot open: " + SystemReason();
    return false;
  }
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in.file)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
  // fread returns 0 at the end of the file and on failure alike; ferror tells the two apart.
  if (ferror(in.file)) {
    *error = "cannot read: " + SystemReason();
    return false;
  }
  return true;
}

bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  const std::string temporary = path + ".kpx-tmp";
  {
    FileCloser out{fopen(temporary.c_str(), "wb")};
    if (out.file == nullptr) {
      *error = "cannot create: " + SystemReason();
      return false;
    }
    const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out.file) == bytes.size();
    // Buffered bytes may reach the disk only at the close, so its result counts as much as
    // fwrite's. The file also has to be closed before it can be deleted or renamed.
    const bool closed = fclose(out.file) == 0;
    out.file = nullptr;
    if (!written || !closed) {
      *error = "cannot write: " + SystemReason();
      DeleteFileA(temporary.c_str());
      return false;
    }
  }
  if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    *error = "cannot replace (Windows error " + std::to_string(GetLastError()) + ")";
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadBmpFile(const std::string& path, BmpImage* image, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes, error)) return false;
  return DecodeBmp(bytes.data(), bytes.size(), image, error);
}

PictureRef NewHostPicture(const BmpImage& image, testhost::RowOrder order, std::string* error) {
  const std::string problem = BmpImageProblem(image);
  if (!problem.empty()) {
    *error = problem;
    return nullptr;
  }
  const bool topDown = order == testhost::RowOrder::TopDown;
  const std::vector<uint8_t> reordered =
      image.topDown == topDown ? std::vector<uint8_t>() : ReversedRows(image);
  // The reference spares a copy when the order already matches.
  const std::vector<uint8_t>& rows = image.topDown == topDown ? image.rows : reordered;

  // A packed DIB: info header, colour table, rows, in one movable zero-filled block.
  const size_t tableBytes = image.palette.size() * 4;
  HGLOBAL block =
      GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + tableBytes + rows.size());
  uint8_t* p = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
  if (p == nullptr) {
    if (block != nullptr) GlobalFree(block);
    *error = "out of memory for a " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " picture";
    return nullptr;
  }
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = image.width;
  // A negative height in a DIB header means that the top row is stored first.
  header.biHeight = topDown ? -image.height : image.height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(image.depth);
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(rows.size());
  header.biClrUsed = static_cast<DWORD>(image.palette.size());
  memcpy(p, &header, sizeof header);
  for (size_t i = 0; i < image.palette.size(); ++i) {
    // Palette words hold red, green, blue from the high end while RGBQUAD starts with blue:
    // 0x112233 is stored as 33 22 11 00.
    const RGBQUAD entry = {uint8_t(image.palette[i]), uint8_t(image.palette[i] >> 8),
                           uint8_t(image.palette[i] >> 16), 0};
    memcpy(p + sizeof header + 4 * i, &entry, 4);
  }
  memcpy(p + sizeof header + tableBytes, rows.data(), rows.size());
  GlobalUnlock(block);

  // The host's own way from a DIB to a picture; it takes the block over, also when it refuses it.
  auto build = reinterpret_cast<REALBuildPictureFromDIBFn>(testhost::Resolver()("REALBuildPictureFromDIB"));
  PictureRef picture = build ? build(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)), 1) : nullptr;
  // Only when there was no function to call is the block still ours; freeing it after a refusal
  // would free it twice.
  if (build == nullptr) GlobalFree(block);
  if (picture == nullptr) *error = "the host made no picture of it";
  return picture;
}

bool HostPictureImage(PictureRef picture, BmpImage* image, std::string* error) {
  *image = BmpImage();
  const testhost::PictureInfo info = testhost::Describe(picture);
  image->width = info.width;
  image->height = info.height;
  image->depth = info.depth;
  image->topDown = info.order == testhost::RowOrder::TopDown;
  image->rows = testhost::ReadRowBytes(picture);
  // Deeper pictures hold colours rather than indexes, so their palette stays empty.
  if (info.depth <= 8) image->palette = testhost::ColorTable(picture);
  const std::string problem = BmpImageProblem(*image);
  if (!problem.empty()) {
    *error = "the result cannot be written as BMP: " + problem;
    return false;
  }
  return true;
}
