// The subcommands over pictures, palettes and the catalogue: each a thin layer over registered
// methods of the plug-in.
#include "kpx/subcommands.h"

#include "kpx/picture_files.h"
#include "kpx/testcard.h"

using testhost::RowOrder;

namespace {

// Reads a big-endian 32-bit value: bytes 00 00 01 2C give 300. The caller must already know that
// at + 3 lies inside b. Each shifted byte is widened to uint32_t first, since a byte of 80 or more
// shifted by 24 would not fit a signed int.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Why a picture string would be refused, as far as its header tells; empty when it looks sound.
std::string PpicProblem(const std::vector<uint8_t>& b) {
  // The size is tested first, so a file shorter than four bytes is refused before any byte is
  // indexed.
  if (b.size() < 4 || b[0] != 'P' || b[1] != 'P' || b[2] != 'I' || b[3] != 'C') {
    return "not a picture string: it does not begin with \"PPIC\"";
  }
  // The last field read below occupies bytes 20 to 23, so 24 bytes are the least that Big32 can
  // work on.
  if (b.size() < 24) return "truncated picture string header: " + std::to_string(b.size()) + " of 24 bytes";
  // The field counts the whole string, header included: a 1000-byte file must hold 00 00 03 E8
  // here.
  if (Big32(b, 4) != b.size()) {
    return "its length field says " + std::to_string(Big32(b, 4)) + " bytes, the file has " +
           std::to_string(b.size());
  }
  // The value at 20 is taken as the offset of the pixels, followed by three bytes for each pixel:
  // offset 24 with 100 by 50 pixels needs 24 + 15000 = 15024 bytes. The 3ull makes the product
  // 64-bit; in 32 bits 65536 by 65536 would wrap to zero and pass. Row padding is not counted.
  const uint64_t needed = uint64_t(Big32(b, 20)) + 3ull * Big32(b, 8) * Big32(b, 12);
  if (needed > b.size()) return "its pixels run past the end of the file";
  return std::string();
}

// Ties the word typed on the command line to the registered method that makes that palette;
// RunPalette also prints the method name in its report.
struct PaletteName {
  const char* name;
  const char* method;
};
// RunPalette's usage message spells these names out by hand, so a new row needs that text changed
// as well.
const PaletteName kPalettes[] = {
    {"gray", "NewGrayPalette"},       {"web", "NewWebPalette"},   {"red", "NewRedPalette"},
    {"green", "NewGreenPalette"},     {"blue", "NewBluePalette"}, {"system", "NewSystemPalette"},
    {"windows", "NewWindowsPalette"}, {"palm", "NewPalmPalette"},
};

}  // namespace

// Prints one tab-separated line for each registered item, in the order the plug-in registered
// them: the owner ("global" or a class name), the kind, then the declaration. It calls no plug-in
// method; it reads the definitions recorded while the host was opened.
int RunCatalogue(Context& c) {
  double version = 5.0;
  auto it = c.options.find("host-version");
  if (it != c.options.end() && !ParseDouble(it->second, &version)) {
    return Fail(c, kStatusUsage, "--host-version takes a number, such as 4.9 or 5.0");
  }
  // kStatusOk is 0, so a failure status is the only thing that enters this branch. The handlers
  // below pass on the status of every helper in the same way.
  if (int status = OpenHost(c, version)) return status;
  for (const testhost::RegistrationCall& call : testhost::Registrations()) {
    // A version registration declares nothing to list. The kind must be settled before call.method
    // or call.definition is read.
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

// Needs no host, because kpx draws the card itself. Only the presence of --top-down counts, not
// any value given with it.
int RunTestCard(Context& c) {
  const BmpImage card = MakeTestCard(c.options.count("top-down") != 0);
  return SaveImage(c, card, c.args[0]);
}

// rotate90, rotate180, rotate270, hmirror, vmirror, clone, bitmap: IN OUT.
int RunPictureMethod(Context& c) {
  if (int status = OpenHost(c)) return status;
  PictureRef source = nullptr;
  if (int status = LoadPicture(c, c.args[0], &source)) return status;
  // The method comes from the command table, which lets one handler serve every transform that
  // takes just a picture. Keep ignores null, so the result can be handed over before it is tested.
  PictureRef result = c.session.Keep(testhost::Invoke<PictureRef>("Picture", c.command->method, source));
  if (result == nullptr) return Nil(c, c.command->method);
  return SavePicture(c, result, c.args[1]);
}

// The angle and colour are parsed before the host is opened, so a mistyped argument fails without
// loading the plug-in or reading the picture.
int RunRotate(Context& c) {
  double angle = 0;
  if (!ParseDouble(c.args[0], &angle))
    return Fail(c, kStatusUsage, "ANGLE must be a number of degrees, not \"" + c.args[0] + "\"");
  // White, used when --background is absent.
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

// Arguments 0 to 3 are the rectangle, 4 is IN and 5 is OUT. Unlike Rotate, Invert returns only
// true or false and changes the picture in place, so the picture saved is the very one passed to
// it.
int RunInvert(Context& c) {
  int32_t rect[4];
  if (int status = ParseRectangle(c, 0, rect)) return status;
  if (int status = OpenHost(c)) return status;
  PictureRef picture = nullptr;
  PictureOrigin origin;
  if (int status = LoadPicture(c, c.args[4], &picture, &origin)) return status;
  // The depth of the host picture, which can differ from the file's because LoadPicture may widen
  // what it reads.
  const int32_t depth = testhost::Describe(picture).depth;
  // Invert complements the fourth byte too: a picture whose file had none is written with 24 bits
  // unless --depth says otherwise, so that no alpha appears from nowhere.
  if (!origin.alpha && !HasFourthBytes(picture)) c.depthUnlessTold = 24;
  // An 8-bit picture, for instance, takes this branch, while 24- and 32-bit ones go straight to
  // Invert. With --keep-depth the picture is passed on as it is, whatever its depth.
  if (depth != 24 && depth != 32 && c.options.count("keep-depth") == 0) {
    // The plug-in inverts 24- and 32-bit pictures only: a 32-bit copy, drawn by its Clone.
    PictureRef copy = c.session.Keep(testhost::Invoke<PictureRef>("Picture", "Clone", picture));
    if (copy == nullptr) return Nil(c, "Clone");
    // The note goes to the error text, because OUT may be "-" and standard output would then carry
    // the picture.
    c.console->err +=
        "kpx invert: " + c.args[4] + (depth == 8 ? " is an " : " is a ") + std::to_string(depth) +
        "-bit picture, which the plug-in's Invert leaves alone: inverted a 32-bit copy made by its"
        " Clone (--keep-depth for Invert's own answer)\n";
    // Invert and SavePicture now work on the copy; the session still holds the loaded picture and
    // releases both when it closes.
    picture = copy;
  }
  if (!testhost::Invoke<bool>("Picture", "Invert", picture, rect[0], rect[1], rect[2], rect[3])) {
    return Fail(c, kStatusPluginFailed,
                "the plug-in's Invert gave false: the picture's pixels could not be locked"
                " (it inverts 32- and 24-bit pictures in place; `kpx bitmap` makes a 32-bit one)");
  }
  return SavePicture(c, picture, c.args[5]);
}

// Writes no file itself: it leaves the path and bytes in the context, to be written once the host
// is balanced.
int RunToPpic(Context& c) {
  if (int status = OpenHost(c)) return status;
  PictureRef picture = nullptr;
  if (int status = LoadPicture(c, c.args[0], &picture)) return status;
  StringRef text = c.session.Keep(testhost::Invoke<StringRef>(nullptr, "PicturetoBinaryString", picture));
  if (text == nullptr) return Nil(c, "PicturetoBinaryString", "string");
  const std::string bytes = testhost::StringBytes(text);
  c.outPath = c.args[1];
  // Copied by length into the context, so zero bytes within the string are kept and nothing
  // depends on the host string after the session closes.
  c.outBytes.assign(bytes.begin(), bytes.end());
  c.outSummary = std::to_string(bytes.size()) + " bytes";
  return kStatusOk;
}

int RunFromPpic(Context& c) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(c.args[0], &bytes, &error)) return FileFail(c, c.args[0], error);
  // Host string lengths are int32_t; a file of 2147483648 bytes would turn negative in the cast
  // below.
  if (bytes.size() > INT32_MAX) return FileFail(c, c.args[0], "too large for a host string");
  if (int status = OpenHost(c)) return status;
  StringRef text = c.session.Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size())));
  PictureRef picture = c.session.Keep(testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", text));
  if (picture == nullptr) {
    // The plug-in decides what is acceptable; the header is examined only after it gave nil, to
    // find a more exact message. When the header shows no problem, the plain nil report is used.
    const std::string problem = PpicProblem(bytes);
    if (!problem.empty()) return FileFail(c, c.args[0], problem);
    return Nil(c, "BinaryStringtoPicture");
  }
  return SavePicture(c, picture, c.args[1]);
}

int RunScreenshot(Context& c) {
  // The table's minimum and maximum can only express a range, so counts of two to four have to be
  // refused here.
  if (c.args.size() != 1 && c.args.size() != 5)
    return Fail(c, kStatusUsage, "expected OUT or LEFT TOP WIDTH HEIGHT OUT");
  int32_t rect[4] = {0, 0, 0, 0};
  if (c.args.size() == 5) {
    if (int status = ParseRectangle(c, 0, rect)) return status;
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
  // OUT is last in both forms: args[0] alone, or args[4] after a rectangle.
  return SavePicture(c, shot, c.args.back());
}

int RunPalette(Context& c) {
  const PaletteName* chosen = nullptr;
  // Names must match exactly, including case.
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
  // All 256 entries are read whatever Count says, so the array is completely filled before the
  // listing and the swatch use it.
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
  const BmpImage swatch = PaletteSwatch(colors, count);
  if (int status = SaveImage(c, swatch, c.args[1])) return status;
  // Extends the summary as it stands after the save, so this must stay below SaveImage.
  c.outSummary = "swatch of 256 entries, " + c.outSummary;
  return kStatusOk;
}

// Describes the picture twice: first as the file holds it, from the origin LoadPicture fills in,
// then as the host holds it. The two can differ, since a picture read through WIC arrives as 32
// bits and a large one may be scaled.
int RunInfo(Context& c) {
  if (int status = OpenHost(c)) return status;
  PictureRef picture = nullptr;
  PictureOrigin origin;
  if (int status = LoadPicture(c, c.args[0], &picture, &origin)) return status;
  std::string& out = c.console->out;
  const std::string size = std::to_string(origin.fileWidth) + " x " + std::to_string(origin.fileHeight);
  if (origin.throughWic) {
    out += c.args[0] + ": " + size + " pixels, " + origin.holds + " of " + origin.pixelFormat +
           ", read through the Windows Imaging Component as 32 bits" +
           (origin.alpha ? ", the fourth byte its alpha" : "") + "\n";
  } else {
    out += c.args[0] + ": " + size + " pixels, " + std::to_string(origin.fileDepth) +
           " bits per pixel, rows stored " +
           (origin.fileTopDown ? "top-down (first stored row is the top row)"
                               : "bottom-up (first stored row is the bottom row)") +
           ", read by kpx's BMP reader\n";
    out += "colour table: " +
           (origin.paletteEntries == 0 ? std::string("none")
                                       : std::to_string(origin.paletteEntries) + " entries") +
           "\n";
  }
  // Qualified because session.h declares another Describe, for a BmpImage.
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
