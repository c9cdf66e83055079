#include "kpx/commands.h"

#include <windows.h>

#include <errno.h>
#include <stdlib.h>

#include <map>

#include "kpx/picture_files.h"
#include "kpx/testcard.h"
#include "testhost/testhost.h"

namespace {

using testhost::RowOrder;

// One run of the host with the plug-in loaded, and the references the command holds in it.
class HostSession {
 public:
  bool Open(double version, RowOrder rows, std::string* error) {
    testhost::Reset();
    testhost::SetVersion(version);
    testhost::SetNewPictureRowOrder(rows);
    rows_ = rows;
    const std::string dll = ProgramDirectory() + "KPXPicturePlugin.dll";
    open_ = testhost::LoadPlugin(dll.c_str());
    if (!open_) *error = "cannot load the plug-in " + dll;
    return open_;
  }
  // The session releases the reference when it closes.
  template <typename Ref>
  Ref Keep(Ref object) {
    if (object != nullptr) held_.push_back(object);
    return object;
  }
  // Releases what the command holds; the host's ledger, empty when all is balanced.
  std::string Close() {
    if (!open_) return std::string();
    for (ObjectRef object : held_) testhost::Release(object);
    held_.clear();
    std::string problems = testhost::LedgerProblems();
    testhost::UnloadPlugin();
    testhost::Reset();
    open_ = false;
    return problems;
  }
  ~HostSession() { Close(); }
  bool open() const { return open_; }
  RowOrder rows() const { return rows_; }

 private:
  bool open_ = false;
  RowOrder rows_ = RowOrder::BottomUp;
  std::vector<ObjectRef> held_;
};

struct Command;

struct Context {
  const Command* command;
  std::vector<std::string> args;  // positional arguments
  std::map<std::string, std::string> options;
  Console* console;
  HostSession session;
  // The file the command writes once the host is balanced.
  std::string outPath;
  std::vector<uint8_t> outBytes;
  std::string outSummary;
};

struct Command {
  const char* name;
  const char* synopsis;  // arguments, after the name
  const char* summary;
  const char* details;
  int minArgs;
  int maxArgs;
  const char* options;  // the options it takes, space separated, without "--"
  int (*run)(Context&);
  const char* method;  // the registered method a picture transform calls
};

int Fail(Context& c, int status, const std::string& text) {
  c.console->err += "kpx " + std::string(c.command->name) + ": " + text + "\n";
  return status;
}

// A file's problem: "kpx: FILE: what is wrong".
int FileFail(Context& c, const std::string& path, const std::string& text) {
  c.console->err += "kpx: " + path + ": " + text + "\n";
  return kStatusFailed;
}

bool ParseInt(const std::string& text, int32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

bool ParseDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = strtod(text.c_str(), &end);
  return *end == '\0';
}

// RRGGBB, or AARRGGBB for a colour word with a fourth byte; an optional leading '#'.
bool ParseColor(std::string text, int32_t* value) {
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != 6 && text.size() != 8) return false;
  uint32_t v = 0;
  for (char ch : text) {
    int digit;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    else return false;
    v = (v << 4) | uint32_t(digit);
  }
  *value = static_cast<int32_t>(v);
  return true;
}

std::string Describe(const BmpImage& image) {
  return std::to_string(image.width) + " x " + std::to_string(image.height) + ", " +
         std::to_string(image.depth) + "-bit, stored " + (image.topDown ? "top-down" : "bottom-up");
}

// Opens the host with the command's --host-rows (bottom-up unless told).
int OpenHost(Context& c, double version = 5.0) {
  RowOrder rows = RowOrder::BottomUp;
  auto it = c.options.find("host-rows");
  if (it != c.options.end()) {
    if (it->second == "top-down") rows = RowOrder::TopDown;
    else if (it->second != "bottom-up")
      return Fail(c, kStatusUsage, "--host-rows takes bottom-up or top-down");
  }
  std::string error;
  if (!c.session.Open(version, rows, &error)) return Fail(c, kStatusNoPlugin, error);
  return kStatusOk;
}

// The input picture: the BMP file read into a host picture that the session holds.
int LoadPicture(Context& c, const std::string& path, PictureRef* picture) {
  BmpImage image;
  std::string error;
  if (!ReadBmpFile(path, &image, &error)) return FileFail(c, path, error);
  *picture = c.session.Keep(NewHostPicture(image, c.session.rows(), &error));
  if (*picture == nullptr) return FileFail(c, path, error);
  return kStatusOk;
}

// The result picture, encoded for writing to path once the host is balanced.
int SavePicture(Context& c, PictureRef picture, const std::string& path) {
  BmpImage image;
  std::string error;
  if (!HostPictureImage(picture, &image, &error)) return FileFail(c, path, error);
  c.outPath = path;
  c.outBytes = EncodeBmp(image);
  c.outSummary = Describe(image);
  return kStatusOk;
}

int Nil(Context& c, const char* method, const char* what = "picture") {
  return Fail(c, kStatusPluginFailed,
              std::string("the plug-in's ") + method + " gave nil: no " + what + " was made");
}

// ---- the subcommands ----

int RunCatalogue(Context& c) {
  double version = 5.0;
  auto it = c.options.find("host-version");
  if (it != c.options.end() && !ParseDouble(it->second, &version)) {
    return Fail(c, kStatusUsage, "--host-version takes a number, such as 4.9 or 5.0");
  }
  if (int status = OpenHost(c, version)) return status;
  for (const testhost::RegistrationCall& call : testhost::Registrations()) {
    if (call.kind == testhost::RegistrationCall::Version) continue;
    if (call.kind == testhost::RegistrationCall::Method) {
      const MethodDefinition* m = call.method;
      c.console->out +=
          std::string("global\t") + (m->setter ? "assignable" : "method") + "\t" + m->declaration + "\n";
      continue;
    }
    const ClassDefinition* d = call.definition;
    const std::string owner = d->className;
    for (uint32_t i = 0; i < d->propertyCount; ++i) {
      c.console->out +=
          owner + "\tproperty\t" + d->properties[i].name + " as " + d->properties[i].typeName + "\n";
    }
    for (uint32_t i = 0; i < d->methodCount; ++i) {
      const MethodDefinition& m = d->methods[i];
      c.console->out += owner + "\t" + (m.setter ? "assignable" : "method") + "\t" + m.declaration + "\n";
    }
  }
  return kStatusOk;
}

int RunTestCard(Context& c) {
  const BmpImage card = MakeTestCard(c.options.count("top-down") != 0);
  c.outPath = c.args[0];
  c.outBytes = EncodeBmp(card);
  c.outSummary = Describe(card);
  return kStatusOk;
}

// rotate90, rotate180, rotate270, hmirror, vmirror, clone, bitmap: IN OUT.
int RunPictureMethod(Context& c) {
  if (int status = OpenHost(c)) return status;
  PictureRef source = nullptr;
  if (int status = LoadPicture(c, c.args[0], &source)) return status;
  PictureRef result = c.session.Keep(testhost::Invoke<PictureRef>("Picture", c.command->method, source));
  if (result == nullptr) return Nil(c, c.command->method);
  return SavePicture(c, result, c.args[1]);
}

int RunRotate(Context& c) {
  double angle = 0;
  if (!ParseDouble(c.args[0], &angle))
    return Fail(c, kStatusUsage, "ANGLE must be a number of degrees, not \"" + c.args[0] + "\"");
  int32_t background = 0xFFFFFF;
  auto it = c.options.find("background");
  if (it != c.options.end() && !ParseColor(it->second, &background)) {
    return Fail(c, kStatusUsage,
                "--background takes RRGGBB (or AARRGGBB) in hexadecimal, not \"" + it->second + "\"");
  }
  if (int status = OpenHost(c)) return status;
  PictureRef source = nullptr;
  if (int status = LoadPicture(c, c.args[1], &source)) return status;
  PictureRef result =
      c.session.Keep(testhost::Invoke<PictureRef>("Picture", "Rotate", source, angle, background));
  if (result == nullptr) return Nil(c, "Rotate");
  return SavePicture(c, result, c.args[2]);
}

int RunInvert(Context& c) {
  int32_t rect[4];
  static const char* const kNames[4] = {"LEFT", "TOP", "WIDTH", "HEIGHT"};
  for (int i = 0; i < 4; ++i) {
    if (!ParseInt(c.args[size_t(i)], &rect[i])) {
      return Fail(c, kStatusUsage,
                  std::string(kNames[i]) + " must be an integer, not \"" + c.args[size_t(i)] + "\"");
    }
  }
  if (int status = OpenHost(c)) return status;
  PictureRef picture = nullptr;
  if (int status = LoadPicture(c, c.args[4], &picture)) return status;
  if (!testhost::Invoke<bool>("Picture", "Invert", picture, rect[0], rect[1], rect[2], rect[3])) {
    return Fail(c, kStatusPluginFailed,
                "the plug-in's Invert gave false: the picture's pixels could not be locked"
                " (it inverts 32- and 24-bit pictures in place; `kpx bitmap` makes a 32-bit one)");
  }
  return SavePicture(c, picture, c.args[5]);
}

int RunToPpic(Context& c) {
  if (int status = OpenHost(c)) return status;
  PictureRef picture = nullptr;
  if (int status = LoadPicture(c, c.args[0], &picture)) return status;
  StringRef text = c.session.Keep(testhost::Invoke<StringRef>(nullptr, "PicturetoBinaryString", picture));
  if (text == nullptr) return Nil(c, "PicturetoBinaryString", "string");
  const std::string bytes = testhost::StringBytes(text);
  c.outPath = c.args[1];
  c.outBytes.assign(bytes.begin(), bytes.end());
  c.outSummary = std::to_string(bytes.size()) + " bytes";
  return kStatusOk;
}

uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Why a picture string would be refused, as far as its header tells; empty when it looks sound.
std::string PpicProblem(const std::vector<uint8_t>& b) {
  if (b.size() < 4 || b[0] != 'P' || b[1] != 'P' || b[2] != 'I' || b[3] != 'C') {
    return "not a picture string: it does not begin with \"PPIC\"";
  }
  if (b.size() < 24) return "truncated picture string header: " + std::to_string(b.size()) + " of 24 bytes";
  if (Big32(b, 4) != b.size()) {
    return "its length field says " + std::to_string(Big32(b, 4)) + " bytes, the file has " +
           std::to_string(b.size());
  }
  const uint64_t needed = uint64_t(Big32(b, 20)) + 3ull * Big32(b, 8) * Big32(b, 12);
  if (needed > b.size()) return "its pixels run past the end of the file";
  return std::string();
}

int RunFromPpic(Context& c) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(c.args[0], &bytes, &error)) return FileFail(c, c.args[0], error);
  if (bytes.size() > INT32_MAX) return FileFail(c, c.args[0], "too large for a host string");
  if (int status = OpenHost(c)) return status;
  StringRef text = c.session.Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size())));
  PictureRef picture = c.session.Keep(testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", text));
  if (picture == nullptr) {
    const std::string problem = PpicProblem(bytes);
    if (!problem.empty()) return FileFail(c, c.args[0], problem);
    return Nil(c, "BinaryStringtoPicture");
  }
  return SavePicture(c, picture, c.args[1]);
}

int RunScreenshot(Context& c) {
  if (c.args.size() != 1 && c.args.size() != 5)
    return Fail(c, kStatusUsage, "expected OUT or LEFT TOP WIDTH HEIGHT OUT");
  int32_t rect[4] = {0, 0, 0, 0};
  static const char* const kNames[4] = {"LEFT", "TOP", "WIDTH", "HEIGHT"};
  for (size_t i = 0; c.args.size() == 5 && i < 4; ++i) {
    if (!ParseInt(c.args[i], &rect[i]))
      return Fail(c, kStatusUsage, std::string(kNames[i]) + " must be an integer");
  }
  if (int status = OpenHost(c)) return status;
  PictureRef shot = c.args.size() == 1 ? testhost::Invoke<PictureRef>(nullptr, "Screenshot")
                                       : testhost::Invoke<PictureRef>(nullptr, "ScreenshotRect", rect[0],
                                                                      rect[1], rect[2], rect[3]);
  c.session.Keep(shot);
  if (shot == nullptr) {
    return Fail(c, kStatusPluginFailed,
                std::string("the plug-in's ") + (c.args.size() == 1 ? "Screenshot" : "ScreenshotRect") +
                    " gave nil: no picture of the screen (an empty rectangle, no display, or not built)");
  }
  return SavePicture(c, shot, c.args.back());
}

struct PaletteName {
  const char* name;
  const char* method;
};
const PaletteName kPalettes[] = {
    {"gray", "NewGrayPalette"},       {"web", "NewWebPalette"},   {"red", "NewRedPalette"},
    {"green", "NewGreenPalette"},     {"blue", "NewBluePalette"}, {"system", "NewSystemPalette"},
    {"windows", "NewWindowsPalette"}, {"palm", "NewPalmPalette"},
};

// 16 x 16 cells of 12 pixels with one-pixel grey gaps, entry 0 at the top left, row by row.
// Entries at or beyond Count are hatched.
BmpImage Swatch(const uint32_t (&colors)[256], int32_t count) {
  constexpr int32_t kCell = 12, kSide = 16 * (kCell + 1) + 1;
  constexpr uint32_t kGap = 0x808080;
  BmpImage image;
  image.width = kSide;
  image.height = kSide;
  image.depth = 32;
  image.rows.resize(size_t(kSide) * kSide * 4);
  for (int32_t y = 0; y < kSide; ++y) {
    uint8_t* line = image.rows.data() + size_t(kSide - 1 - y) * kSide * 4;
    for (int32_t x = 0; x < kSide; ++x) {
      uint32_t color = kGap;
      const int32_t cx = x % (kCell + 1), cy = y % (kCell + 1);
      if (cx != 0 && cy != 0) {
        const int32_t entry = (y / (kCell + 1)) * 16 + x / (kCell + 1);
        const bool inUse = entry < count;
        color = inUse || (cx + cy) % 4 >= 2 ? colors[entry] : kGap;
      }
      line[4 * x] = uint8_t(color);
      line[4 * x + 1] = uint8_t(color >> 8);
      line[4 * x + 2] = uint8_t(color >> 16);
      line[4 * x + 3] = 0;
    }
  }
  return image;
}

std::string Hex6(uint32_t v) {
  char text[8];
  snprintf(text, sizeof text, "%06X", v & 0xFFFFFFu);
  return text;
}

int RunPalette(Context& c) {
  const PaletteName* chosen = nullptr;
  for (const PaletteName& p : kPalettes) {
    if (c.args[0] == p.name) chosen = &p;
  }
  if (chosen == nullptr) {
    return Fail(
        c, kStatusUsage,
        "no palette \"" + c.args[0] + "\"; the names are gray, web, red, green, blue, system, windows, palm");
  }
  if (int status = OpenHost(c)) return status;
  ObjectRef palette = c.session.Keep(testhost::Invoke<ObjectRef>(nullptr, chosen->method));
  if (palette == nullptr) return Nil(c, chosen->method, "palette");
  const int32_t count = testhost::GetProperty(palette, "Count");
  const int32_t distinct = testhost::Invoke<int32_t>("PaletteKPX", "CountColors", palette);
  uint32_t colors[256];
  for (int32_t i = 0; i < 256; ++i) {
    colors[i] = static_cast<uint32_t>(testhost::Invoke<int32_t>("PaletteKPX", "Col", palette, i));
  }
  c.console->out += std::string(chosen->method) + ": Count " + std::to_string(count) + ", CountColors " +
                    std::to_string(distinct) + "\n";
  c.console->out += "entries 0-7:";
  for (int i = 0; i < 8; ++i) c.console->out += " " + Hex6(colors[i]);
  c.console->out += "\nentries 248-255:";
  for (int i = 248; i < 256; ++i) c.console->out += " " + Hex6(colors[i]);
  c.console->out += "\n";
  const BmpImage swatch = Swatch(colors, count);
  c.outPath = c.args[1];
  c.outBytes = EncodeBmp(swatch);
  c.outSummary = "swatch of 256 entries, " + Describe(swatch);
  return kStatusOk;
}

int RunInfo(Context& c) {
  BmpImage image;
  std::string error;
  if (!ReadBmpFile(c.args[0], &image, &error)) return FileFail(c, c.args[0], error);
  std::string& out = c.console->out;
  out += c.args[0] + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels, " +
         std::to_string(image.depth) + " bits per pixel, rows stored " +
         (image.topDown ? "top-down (first stored row is the top row)"
                        : "bottom-up (first stored row is the bottom row)") +
         "\n";
  out += "colour table: " +
         (image.palette.empty() ? std::string("none") : std::to_string(image.palette.size()) + " entries") +
         "\n";
  if (int status = OpenHost(c)) return status;
  PictureRef picture = nullptr;
  if (int status = LoadPicture(c, c.args[0], &picture)) return status;
  const testhost::PictureInfo info = testhost::Describe(picture);
  out += "as a host picture: " + std::to_string(info.width) + " x " + std::to_string(info.height) + ", " +
         std::to_string(info.depth) + "-bit, stored " +
         (info.order == RowOrder::TopDown ? "top-down" : "bottom-up") + "; the plug-in's DataType gives " +
         std::to_string(testhost::Invoke<int32_t>("Picture", "DataType", picture)) + "\n";
  return kStatusOk;
}

int RunDemoCommand(Context& c) {
  return RunDemo(c.args.empty() ? std::string("out\\gallery") : c.args[0], c.console);
}

#define HOST_ROWS                                                                                    \
  "\n--host-rows bottom-up|top-down: the row order of the host's pictures (bottom-up unless told). " \
  "Input files are read into that order, and the plug-in's new pictures are made in it."

const Command kCommands[] = {
    {"catalogue", "[--host-version V]", "every registered declaration, with its class",
     "Loads the plug-in into a host of version V (5.0 unless told) and prints what it registers, one line each, in\n"
     "registration order: CLASS<TAB>KIND<TAB>DECLARATION. CLASS is PaletteKPX, graphics, Picture, MacPictKPX or\n"
     "global; KIND is method, assignable (a method with a setter) or property. On hosts of 5.0 or later each\n"
     "extension method also has a global copy taking the object first (\"o as Picture\").",
     0, 0, "host-version", RunCatalogue, nullptr},
    {"rotate", "ANGLE [--background RRGGBB] IN OUT",
     "Rotate: any angle, antialiased, background in the corners",
     "Turns the picture by ANGLE degrees counter-clockwise (with bottom-up rows) through the plug-in's\n"
     "Rotate(angle as double,background as color). The result is the bounding box plus one pixel; the corners it\n"
     "does not cover get the background (FFFFFF unless told; AARRGGBB sets the fourth byte too). Multiples of\n"
     "90 degrees are exact copies." HOST_ROWS,
     3, 3, "background host-rows", RunRotate, nullptr},
    {"rotate90", "IN OUT", "Rotate90: a quarter turn, counter-clockwise with bottom-up rows",
     "Calls \"Rotate90 as picture\": a new 32-bit picture, height x width. Stored row i, column j goes to stored\n"
     "row j, column height-1-i; with bottom-up rows that is a quarter turn counter-clockwise." HOST_ROWS,
     2, 2, "host-rows", RunPictureMethod, "Rotate90"},
    {"rotate180", "IN OUT", "Rotate180: a half turn",
     "Calls \"Rotate180 as picture\": a new 32-bit picture." HOST_ROWS, 2, 2, "host-rows", RunPictureMethod,
     "Rotate180"},
    {"rotate270", "IN OUT", "Rotate270: a quarter turn, clockwise with bottom-up rows",
     "Calls \"Rotate270 as picture\": a new 32-bit picture, height x width." HOST_ROWS, 2, 2, "host-rows",
     RunPictureMethod, "Rotate270"},
    {"hmirror", "IN OUT", "HMirror: left and right exchanged", "Calls \"HMirror as picture\"." HOST_ROWS, 2,
     2, "host-rows", RunPictureMethod, "HMirror"},
    {"vmirror", "IN OUT", "VMirror: top and bottom exchanged", "Calls \"VMirror as picture\"." HOST_ROWS, 2,
     2, "host-rows", RunPictureMethod, "VMirror"},
    {"invert", "LEFT TOP WIDTH HEIGHT IN OUT", "Invert: the bitwise complement of a rectangle, in place",
     "Calls \"Invert(left as integer,top as integer,width as integer,height as integer) as boolean\" on the\n"
     "picture and writes the changed picture. TOP counts stored rows: with bottom-up rows, row 0 is the bottom\n"
     "row. The rectangle is cut to the picture; every byte of each pixel is complemented (at 32 bits the fourth\n"
     "byte too). Pictures of 32 and 24 bits are inverted; others give false." HOST_ROWS,
     6, 6, "host-rows", RunInvert, nullptr},
    {"clone", "IN OUT", "Clone: a new 32-bit picture with the picture drawn into it",
     "Calls \"Clone as picture\": the host draws the picture, of any depth, into a new 32-bit one." HOST_ROWS,
     2, 2, "host-rows", RunPictureMethod, "Clone"},
    {"bitmap", "IN OUT", "Bitmap: the picture itself when 32-bit, else its Clone",
     "Calls \"Bitmap as picture\"." HOST_ROWS, 2, 2, "host-rows", RunPictureMethod, "Bitmap"},
    {"to-ppic", "IN OUT.ppic", "PicturetoBinaryString: the \"PPIC\" picture string, as a file",
     "Calls \"PicturetoBinaryString(p as picture) as string\" and writes the string's bytes: \"PPIC\", a 40-byte\n"
     "big-endian header, then red, green, blue of each pixel in stored rows." HOST_ROWS,
     2, 2, "host-rows", RunToPpic, nullptr},
    {"from-ppic", "IN.ppic OUT", "BinaryStringtoPicture: a picture from a \"PPIC\" string file",
     "Reads the file into a host string and calls \"BinaryStringtoPicture(data as String) as Picture\"." HOST_ROWS,
     2, 2, "host-rows", RunFromPpic, nullptr},
    {"screenshot", "[LEFT TOP WIDTH HEIGHT] OUT", "Screenshot or ScreenshotRect: the screen as a picture",
     "Calls \"Screenshot as picture\", or with a rectangle \"ScreenshotRect(left as integer, top as integer, width\n"
     "as integer, height as integer) as picture\", which keeps the part that lies on the screen. Needs a display\n"
     "(under Wine, an X server such as Xvfb).",
     1, 5, "", RunScreenshot, nullptr},
    {"palette", "NAME OUT", "a generated palette as a swatch, with its CountColors",
     "NAME is gray, web, red, green, blue, system, windows or palm: calls NewGrayPalette ... NewPalmPalette, prints\n"
     "the palette's Count and CountColors and its first and last entries, and writes a swatch of its 256\n"
     "entries (Col(0) at the top left, row by row; entries at or beyond Count hatched).",
     2, 2, "", RunPalette, nullptr},
    {"info", "IN", "size, depth and row order of a BMP file, and of the host picture made from it",
     "Prints the file's size, bits per pixel, row order and colour table, then the host picture read from it\n"
     "and the plug-in's DataType of it (5: a packed DIB)." HOST_ROWS,
     1, 1, "host-rows", RunInfo, nullptr},
    {"testcard", "[--top-down] OUT", "writes the test card (32-bit BMP)",
     "Colour bars, two gradients, a disc, a triangle pointing right, an L, a ring, a one-pixel grid every 8 pixels,\n"
     "and a marker in each corner: red top left, green top right, blue bottom left, yellow bottom right.\n"
     "--top-down stores the rows top-down.",
     1, 1, "top-down", RunTestCard, nullptr},
    {"demo", "[DIR]", "the test card, every operation on it, and DIR/index.html showing them",
     "Writes the test card and each operation's result into DIR (out\\gallery unless told), a PNG copy of each\n"
     "picture for browsers, and index.html with the source and every result side by side with the kpx line that\n"
     "made it (run in DIR).",
     0, 1, "", RunDemoCommand, nullptr},
};

const Command* FindCommand(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

std::string Usage() {
  std::string text =
      "kpx: KPXPicturePlugin at work on BMP files, through the project's host\n"
      "usage: kpx COMMAND ARGUMENTS    (kpx COMMAND --help for more)\n\n";
  for (const Command& command : kCommands) {
    std::string line = std::string("  kpx ") + command.name + " " + command.synopsis;
    if (line.size() < 50) line.resize(50, ' ');
    text += line + "  " + command.summary + "\n";
  }
  text +=
      "\nPictures are BMP files: 1, 4, 8 (with colour tables), 24 and 32 bits, rows bottom-up or top-down.\n"
      "Exit status: 0 done, 1 bad input or file, 2 usage, 3 the plug-in gave its failure value,\n"
      "4 the plug-in left the host unbalanced, 5 the plug-in could not be loaded.\n";
  return text;
}

std::string CommandHelp(const Command& command) {
  return std::string("usage: kpx ") + command.name + " " + command.synopsis + "\n" + command.summary +
         "\n\n" + command.details + "\n";
}

bool TakesOption(const Command& command, const std::string& name) {
  const std::string list = std::string(" ") + command.options + " ";
  return list.find(" " + name + " ") != std::string::npos;
}

bool IsFlag(const std::string& name) { return name == "top-down"; }

}  // namespace

std::string ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, n);
  const size_t slash = directory.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".\\") : directory.substr(0, slash + 1);
}

int RunKpx(const std::vector<std::string>& args, Console* console) {
  if (args.empty()) {
    console->err += Usage();
    return kStatusUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    const Command* topic = args.size() > 1 ? FindCommand(args[1]) : nullptr;
    console->out += topic ? CommandHelp(*topic) : Usage();
    return kStatusOk;
  }
  const Command* command = FindCommand(args[0]);
  if (command == nullptr) {
    console->err += "kpx: no command \"" + args[0] + "\"\n\n" + Usage();
    return kStatusUsage;
  }
  Context c;
  c.command = command;
  c.console = console;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      console->out += CommandHelp(*command);
      return kStatusOk;
    }
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      std::string name = arg.substr(2), value;
      const size_t equals = name.find('=');
      if (equals != std::string::npos) {
        value = name.substr(equals + 1);
        name.erase(equals);
      } else if (!IsFlag(name)) {
        if (i + 1 >= args.size()) return Fail(c, kStatusUsage, "--" + name + " needs a value");
        value = args[++i];
      }
      if (!TakesOption(*command, name)) {
        return Fail(c, kStatusUsage, "no option --" + name + " (see kpx " + command->name + " --help)");
      }
      c.options[name] = value;
      continue;
    }
    c.args.push_back(arg);
  }
  if (int(c.args.size()) < command->minArgs || int(c.args.size()) > command->maxArgs) {
    return Fail(c, kStatusUsage,
                std::string("expected ") + command->synopsis + " (see kpx " + command->name + " --help)");
  }

  int status = command->run(c);
  const std::string problems = c.session.Close();
  if (!problems.empty() && status != kStatusUsage) {
    const std::string first = problems.substr(0, problems.find('\n'));
    Fail(c, kStatusUnbalanced, "the plug-in left the host unbalanced: " + first);
    status = kStatusUnbalanced;
  }
  if (status == kStatusOk && !c.outPath.empty()) {
    std::string error;
    if (c.outBytes.empty()) return FileFail(c, c.outPath, "nothing to write");
    if (!WriteFileReplacing(c.outPath, c.outBytes, &error)) return FileFail(c, c.outPath, error);
    console->out += "wrote " + c.outPath + " (" + c.outSummary + ")\n";
  }
  return status;
}
