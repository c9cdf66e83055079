// The main job's gallery: `kpx demo` writes index.html, every picture it references exists and
// decodes through a general decoder, each preview shows its BMP's very pixels, and every group of
// methods has its section, with the kpx line that made each result.
#include <wincodec.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <set>

#include "kpx/files_bmp.h"
#include "kpx/files_testcard.h"
#include "kpx/tests/kpx_run.h"

namespace {

// Decodes a picture file through the Windows Imaging Component, a general decoder that knows
// nothing of how kpx writes its files: width, height and 0x00RRGGBB of each pixel, top row first.
::testing::AssertionResult DecodeWithWic(const std::string& path, int32_t* width, int32_t* height,
                                         std::vector<uint32_t>* pixels) {
  struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~Com() { CoUninitialize(); }
  } com;
  IWICImagingFactory* factory = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return ::testing::AssertionFailure() << "no WIC factory: " << std::hex << hr;
  std::wstring wide(path.begin(), path.end());
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  UINT w = 0, h = 0;
  hr = factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                          &decoder);
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
  if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(&converter);
  if (SUCCEEDED(hr))
    hr = converter->Initialize(frame, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                               WICBitmapPaletteTypeCustom);
  if (SUCCEEDED(hr)) hr = converter->GetSize(&w, &h);
  if (SUCCEEDED(hr)) {
    pixels->assign(size_t(w) * h, 0);
    hr = converter->CopyPixels(nullptr, w * 4, UINT(pixels->size() * 4),
                               reinterpret_cast<BYTE*>(pixels->data()));
  }
  if (converter) converter->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  factory->Release();
  if (FAILED(hr)) return ::testing::AssertionFailure() << path << " does not decode: " << std::hex << hr;
  for (uint32_t& pixel : *pixels) pixel &= 0xFFFFFFu;
  *width = int32_t(w);
  *height = int32_t(h);
  return ::testing::AssertionSuccess();
}

// The page without its break opportunities (<wbr>), as it reads.
std::string PageText(const std::vector<uint8_t>& page) {
  std::string html(page.begin(), page.end());
  for (size_t at = html.find("<wbr>"); at != std::string::npos; at = html.find("<wbr>", at))
    html.erase(at, 5);
  return html;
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
  const std::string html = PageText(page);
  // The photograph's licence is a link, and the gallery refers to nothing else outside its folder.
  const std::string licence = "https://creativecommons.org/licenses/by-sa/3.0/";
  const std::string licenceLink = "<a href=\"" + licence + "\">" + licence + "</a>";
  EXPECT_NE(html.find("licensed CC BY-SA 3.0 (" + licenceLink + ")"), std::string::npos);
  std::string rest = html;
  for (size_t at = rest.find(licenceLink); at != std::string::npos; at = rest.find(licenceLink, at))
    rest.erase(at, licenceLink.size());
  EXPECT_EQ(rest.find("http"), std::string::npos) << "the gallery refers to nothing else outside its folder";

  std::vector<std::string> files = Attributes(html, "src");
  std::vector<std::string> links;
  for (const std::string& link : Attributes(html, "href")) {
    if (link != licence) links.push_back(link);
  }
  files.insert(files.end(), links.begin(), links.end());
  ASSERT_GE(files.size(), 4u);
  int pictures = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(FileExists(dir + file));
    const std::vector<uint8_t> bytes = FileBytes(dir + file);
    const std::string extension = file.substr(file.find_last_of('.'));
    if (extension == ".bmp" || extension == ".png") {
      int32_t width = 0, height = 0;
      std::vector<uint32_t> pixels;
      ASSERT_TRUE(DecodeWithWic(dir + file, &width, &height, &pixels));
      // The BMP through kpx's own reader; a preview shows exactly its BMP's picture.
      BmpImage image;
      ASSERT_TRUE(ReadBmp(dir + file.substr(0, file.size() - 4) + ".bmp", &image));
      ASSERT_EQ(width, image.width);
      ASSERT_EQ(height, image.height);
      int64_t differing = 0, firstX = -1, firstY = -1;
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          if (pixels[size_t(y) * size_t(width) + size_t(x)] == BmpVisibleColor(image, x, y)) continue;
          if (differing++ == 0) firstX = x, firstY = y;
        }
      }
      EXPECT_EQ(differing, 0) << "pixels differ, the first at " << firstX << "," << firstY;
      ++pictures;
    } else {
      EXPECT_EQ(extension, ".ppic");
      EXPECT_EQ(0, memcmp(bytes.data(), "PPIC", 4));
    }
  }
  // Every picture a step wrote is shown, and shown as its PNG.
  std::set<std::string> shown;
  for (const std::string& file : Attributes(html, "src")) shown.insert(file.substr(0, file.size() - 4));
  for (const std::string& file : links) {
    if (file.size() > 4 && file.substr(file.size() - 4) == ".bmp") {
      EXPECT_EQ(shown.count(file.substr(0, file.size() - 4)), 1u) << file;
    }
  }
  EXPECT_GE(pictures, 2 * 40);

  // Every subcommand is there with its command line, and every group of methods has its section.
  const char* const commands[] = {"testcard",  "info",       "handles",         "rotate90",  "rotate180",
                                  "rotate270", "hmirror",    "vmirror",         "rotate",    "invert",
                                  "clone",     "bitmap",     "to-ppic",         "from-ppic", "screenshot",
                                  "palette",   "newpicture", "palette-picture", "draw",      "desktop",
                                  "quickdraw", "call",       "catalogue"};
  for (const char* command : commands) {
    EXPECT_NE(html.find(std::string("<pre class=\"cmd\">kpx ") + command + " "), std::string::npos)
        << command;
  }
  const char* const palettes[] = {"gray", "web", "red", "green", "blue", "system", "windows", "palm", "40"};
  for (const char* name : palettes) {
    EXPECT_NE(html.find(std::string("kpx palette ") + name + " "), std::string::npos) << name;
  }
  const char* const sections[] = {"Right-angle turns and mirrors",
                                  "Rotation by any angle",
                                  "Picture strings",
                                  "Screenshots",
                                  "New pictures",
                                  "Palettes",
                                  "Graphics",
                                  "MacPictKPX on the QuickTime stand-in",
                                  "The global copies",
                                  "The catalogue"};
  for (const char* section : sections) {
    EXPECT_NE(html.find(std::string("<section><h2>") + section + "</h2>"), std::string::npos) << section;
  }
  // A photograph of about one megapixel, from its Debian package, credited as its licence asks.
  BmpImage photo;
  ASSERT_TRUE(ReadBmp(dir + "photo.bmp", &photo));
  EXPECT_GE(int64_t(photo.width) * photo.height, 990000);
  EXPECT_LE(int64_t(photo.width) * photo.height, 1000000);
  EXPECT_NE(html.find("<img src=\"photo.png\""), std::string::npos);
  EXPECT_NE(html.find("&quot;Kleiber&quot; (a nuthatch) by Lukas Baubkus, 2021, licensed CC BY-SA 3.0"),
            std::string::npos);
  EXPECT_NE(html.find("<section><h2>A photograph</h2>"), std::string::npos);
  // Pictures are scaled smoothly; only those shown at twice their size keep square pixels.
  EXPECT_NE(html.find("<img src=\"photo.png\""), std::string::npos) << "the photograph is not enlarged";
  EXPECT_EQ(html.find("image-rendering"), html.find("img.enlarged{image-rendering:pixelated") + 13);
  EXPECT_EQ(html.find("image-rendering", html.find("crisp-edges}")), std::string::npos);
  const std::string enlarged = "<img class=\"enlarged\" src=\"";
  for (size_t at = html.find(enlarged); at != std::string::npos; at = html.find(enlarged, at + 1)) {
    const size_t start = at + enlarged.size();
    const std::string png = html.substr(start, html.find('"', start) - start);
    BmpImage small;
    ASSERT_TRUE(ReadBmp(dir + png.substr(0, png.size() - 4) + ".bmp", &small)) << png;
    EXPECT_LE(small.width, 130) << png;
    EXPECT_LE(small.height, 130) << png;
  }
  // PaintDesktop's card: a plain picture says why it is plain.
  BmpImage desktop;
  ASSERT_TRUE(ReadBmp(dir + "desktop.bmp", &desktop));
  bool plain = true;
  for (int32_t y = 0; y < desktop.height; ++y) {
    for (int32_t x = 0; x < desktop.width; ++x)
      plain = plain && BmpVisibleColor(desktop, x, y) == BmpVisibleColor(desktop, 0, 0);
  }
  if (plain) {
    char colour[8];
    snprintf(colour, sizeof colour, "%06X", unsigned(BmpVisibleColor(desktop, 0, 0)));
    const size_t card = html.find("<img src=\"desktop.png\"");
    ASSERT_NE(card, std::string::npos);
    EXPECT_EQ(html.find("<p class=\"note\">Every pixel is " + std::string(colour) + ": this desktop ", card),
              html.find("<p class=\"note\">", card))
        << "the plain desktop's card says nothing of why";
  }

  // Each section sets its pictures in a grid, not one after another down the page.
  EXPECT_NE(html.find(".grid{display:grid;"), std::string::npos);
  size_t grids = 0, sectionCount = 0;
  for (size_t at = html.find("<div class=\"grid\">"); at != std::string::npos;
       at = html.find("<div class=\"grid\">", at + 1))
    ++grids;
  for (size_t at = html.find("<section>"); at != std::string::npos; at = html.find("<section>", at + 1))
    ++sectionCount;
  EXPECT_EQ(grids, sectionCount);
  // The MacPictKPX pictures are labelled as the stand-in's, with its log beside them.
  EXPECT_NE(html.find("the QuickTime stand-in's log of the QuickDraw calls the plug-in made:"),
            std::string::npos);
  EXPECT_NE(html.find("wrote quickdraw.bmp (the QuickTime stand-in's picture"), std::string::npos);
  EXPECT_EQ(html.find("Failed (exit status "), std::string::npos) << run.out;
  EXPECT_EQ(html.find("Not run: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("FAIL  "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("wait  "), std::string::npos) << run.out;
  EXPECT_NE(html.find("<img src=\"testcard.png\""), std::string::npos);
}

struct CreditCase {
  std::vector<std::string> options;
  int status;
  const char* shown;  // what the page credits, or the error
};

TEST(Gallery, ThePhotographGivenIsCreditedAndItsCommandShownAsTyped) {
  const std::string folder = TestFolder();
  WriteBytes(folder + "\\photo source.bmp", EncodeBmp(MakeTestCard(false)));
  // The photograph named by its full Windows path, as bin/kpx hands a Unix path to kpx.exe.
  const std::string full = folder + "\\photo source.bmp";
  const CreditCase cases[] = {
      {{"--photo", full}, 0, "Photograph: a photograph given with --photo; here scaled"},
      {{"--photo", full, "--photo-credit", "\"Card\" by the project, CC0"},
       0,
       "Photograph: &quot;Card&quot; by the project, CC0; here scaled"},
      // Named from the current folder: the demo names it in full before it enters the gallery's.
      {{"--photo", "photo source.bmp"}, 0, "Photograph: a photograph given with --photo; here scaled"},
      {{"--photo-credit", "mine"}, 2, "--photo-credit is for a photograph given with --photo"},
  };
  for (const CreditCase& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options.back());
    std::vector<std::string> args = {"demo"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("gallery");
    const KpxRun run = RunKpxIn(folder, args);
    ASSERT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
      continue;
    }
    const std::string html = PageText(FileBytes(folder + "\\gallery\\index.html"));
    EXPECT_NE(html.find(c.shown), std::string::npos);
    EXPECT_EQ(html.find("Kleiber"), std::string::npos) << "the bundled photograph's credit for another";
    // The command as a Unix shell takes it: no Z: drive, the blank quoted.
    std::string unix = full.substr(2);
    for (char& ch : unix) {
      if (ch == '\\') ch = '/';
    }
    const std::string typed = unix.substr(0, unix.rfind('/') + 1) + "photo source.bmp";
    EXPECT_NE(html.find("kpx clone --max-pixels 1000000 '" + typed + "' photo.bmp"), std::string::npos)
        << "looked for " << typed;
    EXPECT_EQ(html.find("Z:\\"), std::string::npos);
    // The catalogue reads across the page as a table.
    EXPECT_NE(html.find("<div class=\"card wide\"><h3>The catalogue</h3>"), std::string::npos);
    EXPECT_NE(html.find("<tr><td>Picture</td><td>method</td><td>Rotate90 as picture</td></tr>"),
              std::string::npos);
    // The photograph's invert rectangle counts from the top, as the picture is shown, and is the
    // middle of this photograph (241 x 161), half its width and height; its note claims no bird.
    EXPECT_NE(html.find("kpx invert --host-rows top-down 60 40 120 80 photo.bmp photo-invert.bmp"),
              std::string::npos);
    EXPECT_EQ(html.find("bird"), std::string::npos);
  }
}

}  // namespace
