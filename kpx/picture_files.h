// Files and host pictures: BMP files read into pictures of the project's host, held as the host
// holds them (a packed DIB of the file's depth, colour table included, in the host's row order),
// and pictures written back out. Output goes to a temporary file renamed into place, so a failed
// command leaves no partial file behind.
#ifndef KPX_KPX_PICTURE_FILES_H
#define KPX_KPX_PICTURE_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "core/abi.h"
#include "kpx/bmp_codec.h"
#include "testhost/testhost.h"

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
// Writes path.kpx-tmp, then renames it over path; nothing is left at either name on failure.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// A BMP file decoded; the error names what is wrong (the caller names the file).
bool ReadBmpFile(const std::string& path, BmpImage* image, std::string* error);

// A new host picture holding image, its rows in the given order (reordered when the file's
// order differs), made by the host from a packed DIB as it makes pictures from DIBs. The picture
// carries one reference for the caller. Null, with a reason, when the host refuses it.
PictureRef NewHostPicture(const BmpImage& image, testhost::RowOrder order, std::string* error);
// A host picture as a BMP image: its stored rows, row order, depth and colour table.
bool HostPictureImage(PictureRef picture, BmpImage* image, std::string* error);

#endif
