/*
 * Reads input at offsets or whole, and writes output so that the target name changes only at the
 * end. For a file, PendingOutput goes through Begin, then Write calls, then Commit: small pieces
 * gather in buffer_, Flush passes them to the temporary file, and Commit closes that file and
 * moves it over the target. For standard output all bytes stay in memory until Commit. started_ is
 * set by a successful Begin and cleared by Commit or Discard, and tells Discard whether there is a
 * temporary file to delete.
 */
#include "kpx/files_output.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>

#include "kpx/files_text.h"

namespace {

// Pieces of output of at least this many bytes go straight to the file; smaller ones are
// gathered first.
constexpr size_t kChunkBytes = size_t(4) << 20;

std::string LastErrorText() { return WindowsErrorText(GetLastError()); }

}  // namespace

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::string& path, std::string* error) {
  if (path == "-") {
    // In text mode the C runtime would turn CR LF into LF and stop at a Ctrl-Z byte, which would
    // spoil binary input.
    _setmode(_fileno(stdin), _O_BINARY);
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stdin)) > 0)
      memory_.insert(memory_.end(), buffer, buffer + n);
    if (ferror(stdin)) {
      *error = "cannot read standard input";
      return false;
    }
    fromMemory_ = true;
    size_ = memory_.size();
    return true;
  }
  wide_ = WideText(path);
  // Opening a folder this way would fail with a less telling error, so folders are caught first. A
  // missing name passes this test and is reported by CreateFileW.
  const DWORD attributes = GetFileAttributesW(wide_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = "is a folder";
    return false;
  }
  HANDLE handle = CreateFileW(wide_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = "cannot open: " + LastErrorText();
    return false;
  }
  LARGE_INTEGER size;
  handle_ = handle;
  if (!GetFileSizeEx(handle, &size)) {
    *error = "cannot read: " + LastErrorText();
    return false;
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
  return true;
}

void InputFile::Close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

bool InputFile::ReadAt(uint64_t offset, void* to, size_t count, std::string* error) {
  if (fromMemory_) {
    memcpy(to, memory_.data() + offset, count);
    return true;
  }
  // position_ is where the last successful read ended, so reads that follow one another need no
  // seek.
  if (offset != position_) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(static_cast<HANDLE>(handle_), at, nullptr, FILE_BEGIN)) {
      *error = "cannot read: " + LastErrorText();
      return false;
    }
  }
  uint8_t* p = static_cast<uint8_t*>(to);
  size_t left = count;
  while (left > 0) {
    // ReadFile takes a 32-bit count, so a larger request is split into pieces of at most 1 GiB.
    const DWORD ask = left > (DWORD(1) << 30) ? DWORD(1) << 30 : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), p, ask, &got, nullptr)) {
      *error = "cannot read: " + LastErrorText();
      return false;
    }
    // A successful read of 0 bytes means the end of the file; without this test the loop would
    // never finish.
    if (got == 0) {
      *error = "cannot read: the file ended early (it is changing?)";
      return false;
    }
    p += got;
    left -= got;
  }
  position_ = offset + count;
  return true;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PendingOutput::Begin(const std::string& path, std::string* error) {
  // An output still pending from an earlier Begin is dropped here, together with its temporary
  // file.
  Discard();
  path_ = path;
  buffer_.clear();
  if (path == "-") {
    toStdout_ = true;
    started_ = true;
    return true;
  }
  toStdout_ = false;
  final_ = WideText(path);
  const DWORD attributes = GetFileAttributesW(final_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = "is a folder";
    return false;
  }
  temporary_ = final_ + L".kpx-tmp";
  // Share mode 0 keeps others from opening the file while it is being written. A temporary file
  // left over from an earlier run is overwritten.
  HANDLE file = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot create: " + LastErrorText();
    return false;
  }
  file_ = file;
  started_ = true;
  return true;
}

namespace {

// All of the bytes, in pieces of at most 1 GiB, as WriteFile takes them.
bool WriteAll(HANDLE file, const uint8_t* p, size_t size, std::string* error) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD ask = size > (DWORD(1) << 30) ? DWORD(1) << 30 : static_cast<DWORD>(size);
    if (!WriteFile(file, p, ask, &written, nullptr) || written == 0) {
      *error = "cannot write: " + LastErrorText();
      return false;
    }
    p += written;
    size -= written;
  }
  return true;
}

}  // namespace

bool PendingOutput::Flush(std::string* error) {
  if (toStdout_ || buffer_.empty()) return true;
  if (!WriteAll(static_cast<HANDLE>(file_), buffer_.data(), buffer_.size(), error)) return false;
  buffer_.clear();
  return true;
}

bool PendingOutput::Write(const void* data, size_t size, std::string* error) {
  if (!started_) {
    *error = "no output begun";
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The gathered bytes must go out before a large piece, or they would land after it in the file.
  // Smaller pieces are added to the buffer, which is flushed once it reaches 4 MiB.
  if (!toStdout_ && size >= kChunkBytes) {
    // Large pieces go straight to the file.
    return Flush(error) && WriteAll(static_cast<HANDLE>(file_), p, size, error);
  }
  buffer_.insert(buffer_.end(), p, p + size);
  return toStdout_ || buffer_.size() < kChunkBytes || Flush(error);
}

bool PendingOutput::Commit(std::string* error) {
  if (!started_) {
    *error = "no output begun";
    return false;
  }
  if (toStdout_) {
    // Text mode would write each LF byte as CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    const bool written =
        buffer_.empty() || fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
    const bool flushed = fflush(stdout) == 0;
    buffer_.clear();
    started_ = false;
    if (!written || !flushed) {
      *error = "cannot write to standard output";
      return false;
    }
    return true;
  }
  if (!Flush(error)) {
    Discard();
    return false;
  }
  // The handle shares nothing, so it must be closed before the file can be moved. file_ is cleared
  // at once so that Discard does not close it again, while started_ stays true so that Discard
  // still deletes the temporary file.
  const bool closed = CloseHandle(static_cast<HANDLE>(file_)) != 0;
  file_ = nullptr;
  if (!closed) {
    *error = "cannot write: " + LastErrorText();
    Discard();
    return false;
  }
  // Both names are in the same folder, so this is a rename. A file already at the final name is
  // left alone until this point.
  if (!MoveFileExW(temporary_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    *error = "cannot replace: " + LastErrorText();
    Discard();
    return false;
  }
  started_ = false;
  return true;
}

void PendingOutput::Discard() {
  // Closed first, because a file held open without delete sharing cannot be deleted.
  if (file_ != nullptr) CloseHandle(static_cast<HANDLE>(file_));
  file_ = nullptr;
  if (started_ && !toStdout_) DeleteFileW(temporary_.c_str());
  started_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  InputFile in;
  if (!in.Open(path, error)) return false;
  if (in.fromMemory()) {
    *bytes = in.memory();
    return true;
  }
  // The limit applies to files only, not to standard input; exactly 2 GiB still passes.
  if (in.size() > (uint64_t(1) << 31)) {
    *error = "too large to read whole";
    return false;
  }
  bytes->resize(size_t(in.size()));
  // An empty file succeeds without a read.
  return bytes->empty() || in.ReadAt(0, bytes->data(), bytes->size(), error);
}

bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  PendingOutput out;
  // The first step that fails skips the rest, and the destructor of out then removes any temporary
  // file.
  return out.Begin(path, error) && out.Write(bytes.data(), bytes.size(), error) && out.Commit(error);
}

bool ReadBmpFile(const std::string& path, BmpImage* image, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes, error)) return false;
  return DecodeBmp(bytes.data(), bytes.size(), image, error);
}
