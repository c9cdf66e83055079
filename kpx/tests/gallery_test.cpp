// The main job's gallery: `kpx demo` writes index.html, every picture it references exists and
// decodes, and every operation is shown with the kpx line that made it.
#include <gtest/gtest.h>

#include <string.h>

#include "kpx/bmp_codec.h"
#include "kpx/png_writer.h"
#include "kpx/tests/kpx_run.h"

namespace {

uint32_t Big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Decodes a PNG as far as kpx writes them (8-bit RGB, stored deflate blocks): signature, chunk
// CRCs, header, the zlib stream and its checksum, one filter byte per scan line.
::testing::AssertionResult DecodesAsPng(const std::vector<uint8_t>& png, int32_t* width, int32_t* height) {
  if (png.size() < 8 || memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8) != 0)
    return ::testing::AssertionFailure() << "no PNG signature";
  std::vector<uint8_t> zlib;
  bool ended = false;
  for (size_t at = 8; at < png.size();) {
    if (png.size() - at < 12) return ::testing::AssertionFailure() << "truncated chunk at " << at;
    const uint32_t length = Big32(&png[at]);
    if (png.size() - at - 12 < length) return ::testing::AssertionFailure() << "chunk runs past the end";
    const uint8_t* type = &png[at + 4];
    if (Crc32(type, length + 4) != Big32(type + 4 + length))
      return ::testing::AssertionFailure() << "bad CRC";
    if (memcmp(type, "IHDR", 4) == 0) {
      *width = int32_t(Big32(type + 4));
      *height = int32_t(Big32(type + 8));
      if (type[12] != 8 || type[13] != 2) return ::testing::AssertionFailure() << "not 8-bit RGB";
    } else if (memcmp(type, "IDAT", 4) == 0) {
      zlib.insert(zlib.end(), type + 4, type + 4 + length);
    } else if (memcmp(type, "IEND", 4) == 0) {
      ended = true;
    }
    at += 12 + length;
  }
  if (!ended) return ::testing::AssertionFailure() << "no IEND";
  if (zlib.size() < 6 || (zlib[0] * 256 + zlib[1]) % 31 != 0 || (zlib[0] & 0x0F) != 8) {
    return ::testing::AssertionFailure() << "bad zlib header";
  }
  std::vector<uint8_t> raw;
  size_t at = 2;
  for (bool last = false; !last;) {
    if (at + 5 > zlib.size()) return ::testing::AssertionFailure() << "truncated deflate block";
    last = zlib[at] & 1;
    if ((zlib[at] >> 1) != 0) return ::testing::AssertionFailure() << "not a stored block";
    const uint32_t n = zlib[at + 1] | uint32_t(zlib[at + 2]) << 8;
    const uint32_t complement = zlib[at + 3] | uint32_t(zlib[at + 4]) << 8;
    if ((n ^ 0xFFFF) != complement || at + 5 + n > zlib.size())
      return ::testing::AssertionFailure() << "bad block";
    raw.insert(raw.end(), zlib.begin() + long(at) + 5, zlib.begin() + long(at + 5 + n));
    at += 5 + n;
  }
  if (at + 4 != zlib.size() || Big32(&zlib[at]) != Adler32(raw.data(), raw.size())) {
    return ::testing::AssertionFailure() << "bad Adler-32";
  }
  const size_t line = 1 + 3 * size_t(*width);
  if (*width <= 0 || *height <= 0 || raw.size() != line * size_t(*height)) {
    return ::testing::AssertionFailure() << "pixel data of the wrong size";
  }
  for (size_t y = 0; y < size_t(*height); ++y) {
    if (raw[y * line] > 4) return ::testing::AssertionFailure() << "bad filter type";
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> Attributes(const std::string& html, const std::string& name) {
  std::vector<std::string> values;
  const std::string key = " " + name + "=\"";
  for (size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
    const size_t start = at + key.size();
    values.push_back(html.substr(start, html.find('"', start) - start));
  }
  return values;
}

TEST(Gallery, DemoWritesTheGalleryAndEveryPictureItShowsDecodes) {
  const std::string folder = TestFolder();
  const KpxRun run = RunKpxIn(folder, {"demo", "gallery"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("gallery: gallery\\index.html"), std::string::npos) << run.out;
  const std::string dir = folder + "\\gallery\\";
  const std::vector<uint8_t> page = FileBytes(dir + "index.html");
  ASSERT_FALSE(page.empty());
  const std::string html(page.begin(), page.end());
  EXPECT_EQ(html.find("http"), std::string::npos) << "the gallery refers to nothing outside its folder";

  std::vector<std::string> files = Attributes(html, "src");
  const std::vector<std::string> links = Attributes(html, "href");
  files.insert(files.end(), links.begin(), links.end());
  ASSERT_GE(files.size(), 4u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(FileExists(dir + file));
    const std::vector<uint8_t> bytes = FileBytes(dir + file);
    const std::string extension = file.substr(file.find_last_of('.'));
    if (extension == ".bmp") {
      BmpImage image;
      std::string error;
      EXPECT_TRUE(DecodeBmp(bytes.data(), bytes.size(), &image, &error)) << error;
    } else if (extension == ".png") {
      int32_t width = 0, height = 0;
      EXPECT_TRUE(DecodesAsPng(bytes, &width, &height));
      // The preview shows its BMP's picture.
      BmpImage image;
      ASSERT_TRUE(ReadBmp(dir + file.substr(0, file.size() - 4) + ".bmp", &image));
      EXPECT_EQ(width, image.width);
      EXPECT_EQ(height, image.height);
    } else {
      EXPECT_EQ(extension, ".ppic");
      EXPECT_EQ(0, memcmp(bytes.data(), "PPIC", 4));
    }
  }

  // Every operation is there with its command line, and every step worked.
  const char* const commands[] = {"testcard",  "info",       "rotate90", "rotate180", "rotate270", "hmirror",
                                  "vmirror",   "rotate",     "invert",   "clone",     "bitmap",    "to-ppic",
                                  "from-ppic", "screenshot", "palette",  "catalogue"};
  for (const char* command : commands) {
    EXPECT_NE(html.find(std::string("<pre class=\"cmd\">kpx ") + command + " "), std::string::npos)
        << command;
  }
  const char* const palettes[] = {"gray", "web", "red", "green", "blue", "system", "windows", "palm"};
  for (const char* name : palettes) {
    EXPECT_NE(html.find(std::string("kpx palette ") + name + " "), std::string::npos) << name;
  }
  EXPECT_EQ(html.find("Failed (exit status "), std::string::npos) << run.out;
  EXPECT_EQ(html.find("Not run: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("FAIL  "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("wait  "), std::string::npos) << run.out;
  EXPECT_NE(html.find("<img src=\"testcard.png\""), std::string::npos);
}

}  // namespace
