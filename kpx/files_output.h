// Files in and out: a file read at offsets (or standard input held in memory), and an output
// written to a temporary file beside its name and put in place only when the command succeeds,
// so that a failed command leaves no partial file behind. "-" is standard input or output. Names
// are UTF-8; every file call takes the UTF-16 name.
#ifndef KPX_KPX_FILES_OUTPUT_H
#define KPX_KPX_FILES_OUTPUT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "kpx/files_bmp.h"

// A file open for reading, or standard input's bytes held in memory.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();
  // "-" is standard input; a folder "is a folder".
  bool Open(const std::string& path, std::string* error);
  uint64_t size() const { return size_; }
  bool fromMemory() const { return fromMemory_; }
  const std::vector<uint8_t>& memory() const { return memory_; }
  const std::wstring& widePath() const { return wide_; }
  // The file is left to another reader (WIC opens it by name).
  void Close();
  // count bytes from offset; the caller keeps them inside the file.
  bool ReadAt(uint64_t offset, void* to, size_t count, std::string* error);

 private:
  void* handle_ = nullptr;  // HANDLE of the file
  std::wstring wide_;
  std::vector<uint8_t> memory_;
  bool fromMemory_ = false;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

// Whether a name is an existing folder.
bool IsFolder(const std::string& path);

// An output file being written: a temporary file beside the name, or memory for standard output,
// put in place by Commit and removed by Discard (or when it goes).
class PendingOutput {
 public:
  PendingOutput() = default;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput() { Discard(); }
  // "-" is standard output.
  bool Begin(const std::string& path, std::string* error);
  bool Write(const void* data, size_t size, std::string* error);
  // Moves the temporary file over the name (or writes the bytes to standard output, in binary).
  bool Commit(std::string* error);
  void Discard();
  bool started() const { return started_; }
  const std::string& path() const { return path_; }

 private:
  bool Flush(std::string* error);
  std::string path_;
  std::wstring final_, temporary_;
  void* file_ = nullptr;  // HANDLE of the temporary file
  bool started_ = false;
  bool toStdout_ = false;
  std::vector<uint8_t> buffer_;
};

// Whole files, for the demo and the picture strings.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
// Writes path.kpx-tmp, then renames it over path; nothing is left at either name on failure.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// A BMP file decoded; the error names what is wrong (the caller names the file).
bool ReadBmpFile(const std::string& path, BmpImage* image, std::string* error);

#endif
