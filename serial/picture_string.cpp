#include "serial/picture_string.h"

#include <windows.h>

#include "host/entry_points.h"
#include "host/host_string.h"
#include "pixels/picture_lock.h"
#include "pixels/pixel_view.h"
#include "pixels/scope_exit.h"
#include "serial/picture_string_kernels.h"

namespace {
// The string is binary. It carries encoding 0, which the host reads as Mac Roman (0xFFFF would
// say "unknown"); a program that converts the string's encoding changes its bytes.
constexpr uint32_t kStringEncodingMacRoman = 0;
}  // namespace

StringRef KPX_CDECL PicturetoBinaryString(PictureRef picture) {
  // Pictures of other depths are written from a drawn 32-bit copy, so the four-byte walk never
  // steps past a stored row.
  const LockedView32 view(picture);
  if (!view.held()) return nullptr;
  const PictureLock& lock = view.lock();
  const int64_t total = PictureStringLength(lock.width, lock.height);
  if (total <= 0) return nullptr;
  auto* buffer = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(total)));
  if (buffer == nullptr) return nullptr;
  auto freeBuffer = OnScopeExit([&] { GlobalFree(buffer); });
  EncodePictureString({lock.bits, lock.rowBytes, lock.width, lock.height}, buffer);
  return BuildHostString(buffer, static_cast<int32_t>(total), kStringEncodingMacRoman);
}

PictureRef KPX_CDECL BinaryStringtoPicture(StringRef data) {
  const HostStringBytes string = ReadHostString(data);
  PictureStringHeader header;
  if (!ParsePictureStringHeader(string.bytes, string.length, &header)) return nullptr;

  // The new picture is handed on whatever happens to its pixels: only its lock is undone here.
  PictureRef picture = host::newPicture(header.width, header.height, 32);
  const LockedPixels locked(picture);
  const PictureLock& lock = locked.lock();
  // The walk covers the picture as the lock reports it, but never more rows or columns than the
  // string holds, and only four-byte pixels.
  if (locked.held() && lock.depth == 32 && header.height > 0) {
    const int32_t width = lock.width < header.width ? lock.width : header.width;
    const int32_t height = lock.height < header.height ? lock.height : header.height;
    // With at least one row in the string, 3 * width fits: the header check bounded it.
    DecodePictureRows(string.bytes + header.dataOffset, 3 * header.width,
                      {lock.bits, lock.rowBytes, width, height});
  }
  return picture;
}
