// gallery_bytes.exe FOLDER: the gallery's plug-in calls on kpx's test card, through the project's
// host and the DLL beside the program, each result written byte for byte into FOLDER as
// NAME.bin (a picture: its width, height and depth as three little-endian 32-bit words, then its
// stored rows; a string: its bytes; a palette: its 1032 bytes of instance data; a count or a flag:
// its value as text). The arm64 DLL and the x86-64 DLL must write the same files
// (tests/gallery/builds_agree.sh). Exits 0 when every call gave a result and the host saw no
// error, 1 otherwise, after writing what it could.
#include <stdio.h>

#include <string>
#include <vector>

#include "kpx/files_testcard.h"
#include "testhost/testhost.h"

namespace {

std::string gFolder;
int gFailures = 0;

void Write(const std::string& name, const void* bytes, size_t size) {
  const std::string path = gFolder + "\\" + name + ".bin";
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr || fwrite(bytes, 1, size, file) != size) {
    fprintf(stderr, "gallery_bytes: cannot write %s\n", path.c_str());
    ++gFailures;
  }
  if (file != nullptr) fclose(file);
}

void WriteText(const std::string& name, const std::string& text) { Write(name, text.data(), text.size()); }

// The picture's size, depth and stored rows; the picture is released.
void WritePicture(const std::string& name, PictureRef picture) {
  if (picture == nullptr) {
    fprintf(stderr, "gallery_bytes: %s gave nil\n", name.c_str());
    ++gFailures;
    return;
  }
  const testhost::PictureInfo info = testhost::Describe(picture);
  std::vector<uint8_t> bytes(12);
  const int32_t header[3] = {info.width, info.height, info.depth};
  for (size_t i = 0; i < 12; ++i)
    bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(header[i / 4]) >> (8 * (i % 4)));
  const std::vector<uint8_t> rows = testhost::ReadRowBytes(picture);
  bytes.insert(bytes.end(), rows.begin(), rows.end());
  Write(name, bytes.data(), bytes.size());
  testhost::Release(picture);
}

void WritePalette(const std::string& name, ObjectRef palette) {
  if (palette == nullptr) {
    fprintf(stderr, "gallery_bytes: %s gave nil\n", name.c_str());
    ++gFailures;
    return;
  }
  Write(name, testhost::InstanceData(palette), 1032);
  testhost::Release(palette);
}

// The test card as a new 32-bit host picture, top-down as kpx reads it.
PictureRef TestCard() {
  const BmpImage card = MakeTestCard(true);
  PictureRef picture = testhost::NewPicture(card.width, card.height, 32, testhost::RowOrder::TopDown);
  testhost::WriteRowBytes(picture, card.rows);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: gallery_bytes FOLDER\n");
    return 2;
  }
  gFolder = argv[1];
  testhost::Reset();
  // The kind of host the build plays, as kpx does: a later one in both 64-bit builds, whose
  // strings the plug-in reads through the host's entries.
  testhost::SetVersion(testhost::BuildHostVersion());
  if (!testhost::LoadPlugin()) {
    fprintf(stderr, "gallery_bytes: KPXPicturePlugin.dll did not load\n");
    return 1;
  }
  using testhost::Invoke;
  PictureRef card = TestCard();
  WritePicture("testcard", Invoke<PictureRef>("Picture", "Clone", card));
  for (const char* turn : {"Rotate90", "Rotate180", "Rotate270", "HMirror", "VMirror", "Bitmap"})
    WritePicture(turn, Invoke<PictureRef>("Picture", turn, card));
  // The gallery's angles, and a few whose shear fractions fall near a boundary.
  for (double angle : {12.0, 30.0, -15.0, 135.0, 200.0 / 3, 253.2653, 359.99999})
    WritePicture("Rotate " + std::to_string(angle),
                 Invoke<PictureRef>("Picture", "Rotate", card, angle, HostColor{0x00C08040}));
  WritePicture("global Rotate90", Invoke<PictureRef>(nullptr, "Rotate90(o as Picture) as picture", card));

  PictureRef inverted = Invoke<PictureRef>("Picture", "Clone", card);
  WriteText("Invert result", Invoke<bool>("Picture", "Invert", inverted, 100, 40, 60, 60) ? "true" : "false");
  WritePicture("Invert", inverted);

  StringRef string = Invoke<StringRef>(nullptr, "PicturetoBinaryString", card);
  if (string != nullptr) {
    const std::string bytes = testhost::StringBytes(string);
    Write("PicturetoBinaryString", bytes.data(), bytes.size());
    WritePicture("BinaryStringtoPicture", Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", string));
    testhost::Release(string);
  } else {
    ++gFailures;
  }

  for (const char* palette : {"NewGrayPalette", "NewWebPalette", "NewRedPalette", "NewGreenPalette",
                              "NewBluePalette", "NewWindowsPalette", "NewPalmPalette"})
    WritePalette(palette, Invoke<ObjectRef>(nullptr, palette));
  ObjectRef five = Invoke<ObjectRef>(nullptr, "NewPalette", 5);
  if (five != nullptr) {
    WritePicture("NewPicture of NewPalette(5)", Invoke<PictureRef>("PaletteKPX", "NewPicture", five, 48, 32));
    WriteText("CountColors of NewPalette(5)",
              std::to_string(Invoke<HostInteger>("PaletteKPX", "CountColors", five)));
  }
  WritePalette("NewPalette(5)", five);

  // The graphics methods, on a copy of the card each: what GDI draws as the plug-in asks.
  auto drawn = [&](const std::string& name, auto draw) {
    PictureRef canvas = Invoke<PictureRef>("Picture", "Clone", card);
    GraphicsRef graphics = canvas != nullptr ? testhost::PictureGraphics(canvas) : nullptr;
    if (graphics != nullptr) draw(graphics);
    WritePicture(name, canvas);
  };
  for (const char* arc : {"DrawArc", "FillArc", "ClearArc", "InvertArc"})
    drawn(arc, [&](GraphicsRef g) { Invoke<void>("graphics", arc, g, 60, 40, 120, 80, 30, 200); });
  for (const char* shape : {"InvertRect", "InvertOval", "ClearOval"})
    drawn(shape, [&](GraphicsRef g) { Invoke<void>("graphics", shape, g, 20, 30, 90, 60); });
  for (const char* shape : {"InvertRoundRect", "ClearRoundRect"})
    drawn(shape, [&](GraphicsRef g) { Invoke<void>("graphics", shape, g, 20, 30, 90, 60, 16, 12); });

  testhost::Release(card);
  for (const std::string& error : testhost::Errors()) {
    fprintf(stderr, "gallery_bytes: host error: %s\n", error.c_str());
    ++gFailures;
  }
  testhost::UnloadPlugin();
  return gFailures == 0 ? 0 : 1;
}
