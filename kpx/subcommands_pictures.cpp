// The subcommands over pictures, palettes and the catalogue: each a thin layer over registered
// methods of the plug-in.
#include "kpx/subcommands.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <functional>

#include "kpx/files_host.h"
#include "kpx/files_testcard.h"

using testhost::RowOrder;

namespace {

// Carries out the subcommands that make, change, describe or save pictures and palettes, and the
// one that lists the plug-in's declarations. A typical run checks its arguments, opens the host,
// loads or makes a picture, calls the plug-in by name through testhost::Invoke, and hands the
// result to SavePicture. Context carries the arguments, options, console text and output from step
// to step, and the references to host objects go to c.session.Keep. A nonzero status ends a run at
// once and is returned to the caller. Where a file has alpha, it is put back into the result after
// the plug-in's call and before the save, through CarryAlpha, CopyAlpha or, for Invert, a plane
// kept aside.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Why a picture string would be refused, as far as its header tells; empty when it looks sound.
std::string PpicProblem(const std::vector<uint8_t>& b) {
  // The size is tested first, so the four letters are read only when they are there.
  if (b.size() < 4 || b[0] != 'P' || b[1] != 'P' || b[2] != 'I' || b[3] != 'C') {
    return "not a picture string: it does not begin with \"PPIC\"";
  }
  // 24 bytes reach to the end of the last field read below, the pixel offset in bytes 20 to 23.
  if (b.size() < 24) return "truncated picture string header: " + std::to_string(b.size()) + " of 24 bytes";
  // The field counts the whole file, header included.
  if (Big32(b, 4) != b.size()) {
    return "its length field says " + std::to_string(Big32(b, 4)) + " bytes, the file has " +
           std::to_string(b.size());
  }
  // Each factor is checked against what the file holds before they are multiplied.
  const uint64_t width = Big32(b, 8), height = Big32(b, 12), offset = Big32(b, 20);
  // Room is counted in whole pixels of three bytes. An offset past the end gives 0, because the
  // unsigned subtraction would otherwise wrap to a huge number.
  const uint64_t room = offset <= b.size() ? (b.size() - offset) / 3 : 0;
  // With a file of 9,256 bytes and pixels from byte 40, room is 9,216 / 3 = 3,072; at a width of
  // 64 that allows 3,072 / 64 = 48 rows, so a height of 49 is refused. A width of 0 skips the
  // division.
  if (offset > b.size() || (width != 0 && height > room / width))
    return "its pixels run past the end of the file";
  return std::string();
}

}  // namespace

// Prints one line for each declaration, in the order of registration, with three columns between
// tabs: the owner ("global" or a class), the kind, and the declaration. The demo shows these lines
// as a table, so the tabs matter.
int RunCatalogue(Context& c) {
  double version = 5.0;
  auto it = c.options.find("host-version");
  if (it != c.options.end() && !ParseDouble(it->second, &version)) {
    return Fail(c, kStatusUsage, "--host-version takes a number, such as 4.9 or 5.0");
  }
  // The host gets the version when it opens, before the registrations are read, so the list is the
  // one the plug-in gives to a host of that version.
  if (int status = OpenHost(c, version)) return status;
  for (const testhost::RegistrationCall& call : testhost::Registrations()) {
    // A version registration declares nothing that could be listed.
    if (call.kind == testhost::RegistrationCall::Version) continue;
    if (call.kind == testhost::RegistrationCall::Method) {
      const MethodDefinition* m = call.method;
      c.console->out +=
          std::string("global\t") + (m->setter ? "assignable" : "method") + "\t" + m->declaration + "\n";
      continue;
    }
    // Whatever is neither a version nor a method is read as a class definition; a further kind
    // without one would need its own branch before this line.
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

// Opens no host: kpx computes the card itself, so this works without calling the plug-in.
int RunTestCard(Context& c) {
  const BmpImage card = MakeTestCard(c.options.count("top-down") != 0);
  return SaveImage(c, card, c.args[0]);
}

namespace {

// The methods that turn or mirror a picture, whose results keep a file's alpha by the plane.
bool TurnsOrMirrors(const char* method) {
  // This list decides how RunPictureMethod restores alpha. A method that moves pixels but is
  // missing here would go to CopyAlpha, which puts each alpha value back at its old position, or
  // fails when width and height have changed places.
  static const char* const kNames[] = {"Rotate", "Rotate90", "Rotate180", "Rotate270", "HMirror", "VMirror"};
  for (const char* name : kNames) {
    if (strcmp(method, name) == 0) return true;
  }
  return false;
}

// The result's alpha through a method that moves pixels: the same method on the alpha as a grey
// picture (the source's alpha, or 255 everywhere with opaque), and the result's fourth bytes from
// that. The plug-in's colour result stays as it gave it.
int CarryAlpha(Context& c, const PictureOrigin& origin, PictureRef source, PictureRef result,
               const char* name, const std::function<PictureRef(PictureRef)>& method, bool opaque = false) {
  // The plane goes through the same callable as a picture would, so each alpha value travels the
  // same way as its pixel.
  PictureRef plane = c.session.Keep(NewAlphaPlane(source, opaque));
  if (plane == nullptr) return NoMemory(c, origin.pictureWidth, origin.pictureHeight);
  PictureRef turned = c.session.Keep(method(plane));
  if (turned == nullptr) return Nil(c, name);
  // Writes the turned plane into result itself, so the caller goes on with the same reference.
  if (!JoinAlphaPlane(result, turned))
    return Fail(c, kStatusFailed, "the alpha turned otherwise than the picture; it cannot be put back");
  // Set only after the plane has been joined, so a failure above leaves the flag as it was.
  c.carriesAlpha = true;
  return kStatusOk;
}

// The plug-in's nil from a method given source: when the method draws the picture into a 32-bit
// copy (Clone always, the others for a picture of another depth) and the picture is wider or
// taller than the copy's drawing rectangle takes, that limit in words.
int NilOf(Context& c, const char* method, PictureRef source) {
  // Picks the message only; either way the run ends in a failure. A 24-bit picture of 40,000 x 10
  // given to Rotate90 gets the text about the limit, while the same picture at 32 bits gets the
  // plain one from Nil, as no copy is drawn for it.
  const testhost::PictureInfo info = testhost::Describe(source);
  const bool draws = strcmp(method, "Clone") == 0 || info.depth != 32;
  // 32,767 is the largest signed 16-bit value.
  if (draws && (info.width > 32767 || info.height > 32767)) {
    return Fail(
        c, kStatusPluginFailed,
        std::string("the plug-in's ") + method + " gave nil: it draws the picture into a 32-bit copy" +
            (strcmp(method, "Clone") == 0 ? "" : " first") +
            ", of at most 32,767 pixels each way (the drawing rectangle holds 16-bit values), and this"
            " picture is " +
            std::to_string(info.width) + " x " + std::to_string(info.height));
  }
  return Nil(c, method);
}

// A copy's alpha: the source's fourth bytes put back into the result of the same size.
int CopyAlpha(Context& c, PictureRef source, PictureRef result) {
  // Equal sizes also guarantee that the two pixel lists below have the same length, so alpha[i]
  // exists for each i.
  const testhost::PictureInfo s = testhost::Describe(source), r = testhost::Describe(result);
  if (s.depth != 32 || r.depth != 32 || s.width != r.width || s.height != r.height)
    return Fail(c, kStatusFailed, "the copy differs from the picture in size; its alpha cannot be put back");
  // Bitmap gives back the very same picture when it is already a 32-bit one; its fourth bytes are
  // then still in place.
  if (result != source) {
    std::vector<uint32_t> words = testhost::ReadPixels32(result);
    const std::vector<uint32_t> alpha = testhost::ReadPixels32(source);
    // Colour comes from the result and the top byte from the source: 0x00CC2020 with 0x80112233
    // gives 0x80CC2020.
    for (size_t i = 0; i < words.size(); ++i) words[i] = (words[i] & 0x00FFFFFFu) | (alpha[i] & 0xFF000000u);
    std::vector<uint8_t> bytes(words.size() * 4);
    // Copies the words in the machine's byte order, which on Windows puts blue first and alpha
    // last, as a 32-bit DIB stores them.
    memcpy(bytes.data(), words.data(), bytes.size());
    testhost::WriteRowBytes(result, bytes);
  }
  c.carriesAlpha = true;
  return kStatusOk;
}

}  // namespace

// rotate90, rotate180, rotate270, hmirror, vmirror, clone, bitmap: IN OUT.
int RunPictureMethod(Context& c) {
  // One body serves seven subcommands: the command's own entry names the plug-in method to call.
  if (int status = OpenHost(c)) return status;
  PictureRef source = nullptr;
  PictureOrigin origin;
  if (int status = LoadPicture(c, c.args[0], &source, &origin)) return status;
  // Kept as a callable because it may run twice, once on the picture and once on its alpha plane.
  auto method = [&](PictureRef picture) {
    return testhost::Invoke<PictureRef>("Picture", c.command->method, picture);
  };
  // The source's alpha, before a method that works in place (Bitmap of a 32-bit picture) can
  // change it.
  Phase(c, std::string("the plug-in's ") + c.command->method);
  PictureRef result = c.session.Keep(method(source));
  if (result == nullptr) return NilOf(c, c.command->method, source);
  // Without alpha in the file there is nothing to restore, and carriesAlpha is left alone.
  if (!origin.alpha) return SavePicture(c, result, c.args[1]);
  Phase(c, std::string("the plug-in's ") + c.command->method + " on the alpha");
  // Turns and mirrors move pixels, so the alpha has to move with them; clone and bitmap leave each
  // pixel in its place, and a plain copy of the fourth bytes is enough.
  if (TurnsOrMirrors(c.command->method)) {
    if (int status = CarryAlpha(c, origin, source, result, c.command->method, method)) return status;
  } else if (int status = CopyAlpha(c, source, result)) {
    return status;
  }
  return SavePicture(c, result, c.args[1]);
}

// Takes ANGLE IN OUT. The angle and the colour are checked before the host opens, so a mistyped
// argument fails without loading a picture.
int RunRotate(Context& c) {
  double angle = 0;
  if (!ParseDouble(c.args[0], &angle))
    return Fail(c, kStatusUsage, "ANGLE must be a number of degrees, not \"" + c.args[0] + "\"");
  // White corners unless --background says otherwise.
  int32_t background = 0xFFFFFF;
  auto it = c.options.find("background");
  if (it != c.options.end() && !ParseColor(it->second, &background)) {
    return Fail(c, kStatusUsage,
                "--background takes RRGGBB (or AARRGGBB) in hexadecimal, not \"" + it->second + "\"");
  }
  // AARRGGBB: the corners' alpha AA, whatever the picture's; RRGGBB: transparent corners for a
  // picture with alpha, none for one without.
  const bool cornerAlpha = it != c.options.end() && it->second.size() - (it->second[0] == '#' ? 1 : 0) == 8;
  // The cast comes before the shift because a colour such as 80FF0000 is negative as an int32_t,
  // and shifting that would bring in sign bits; this way it gives 0x80.
  const uint32_t corner = uint32_t(background) >> 24;
  if (int status = OpenHost(c)) return status;
  PictureRef source = nullptr;
  PictureOrigin origin;
  if (int status = LoadPicture(c, c.args[1], &source, &origin)) return status;
  Phase(c, "the plug-in's Rotate");
  PictureRef result =
      c.session.Keep(testhost::Invoke<PictureRef>("Picture", "Rotate", source, angle, background));
  if (result == nullptr) return NilOf(c, "Rotate", source);
  // The same angle as for the colours, but with the corners' alpha as the background. The plane is
  // grey, so the value is repeated in all three channels: 0x80 times 0x010101 is 0x808080.
  auto turnAlpha = [&](PictureRef plane) {
    return testhost::Invoke<PictureRef>("Picture", "Rotate", plane, angle,
                                        int32_t(cornerAlpha ? corner * 0x010101u : 0u));
  };
  // A picture without alpha needs a plane only if its corners are to be less than opaque. That
  // plane starts at 255 everywhere, so the picture stays opaque and only the corners take the
  // given alpha; with FF the step is skipped.
  if (origin.alpha || (cornerAlpha && corner != 0xFF)) {
    Phase(c, "the plug-in's Rotate on the alpha");
    if (int status = CarryAlpha(c, origin, source, result, "Rotate", turnAlpha, !origin.alpha)) return status;
  }
  return SavePicture(c, result, c.args[2]);
}

// Takes LEFT TOP WIDTH HEIGHT IN OUT, so the input is argument 4 and the output argument 5.
int RunInvert(Context& c) {
  int32_t rect[4];
  if (int status = ParseRectangle(c, 0, rect)) return status;
  if (int status = OpenHost(c)) return status;
  PictureRef picture = nullptr;
  PictureOrigin origin;
  if (int status = LoadPicture(c, c.args[4], &picture, &origin)) return status;
  const int32_t depth = testhost::Describe(picture).depth;
  if (depth != 24 && depth != 32 && c.options.count("keep-depth") == 0) {
    // The plug-in inverts 24- and 32-bit pictures only: a 32-bit copy, drawn by its Clone.
    PictureRef copy = c.session.Keep(testhost::Invoke<PictureRef>("Picture", "Clone", picture));
    if (copy == nullptr) return NilOf(c, "Clone", picture);
    // Goes to the error text as a notice, not a failure: the run continues, but the saved picture
    // has another depth than the file.
    c.console->err +=
        "kpx invert: " + c.args[4] + (depth == 8 ? " is an " : " is a ") + std::to_string(depth) +
        "-bit picture, which the plug-in's Invert leaves alone: inverted a 32-bit copy made by its"
        " Clone (--keep-depth for Invert's own answer)\n";
    // Everything below works on the copy, so the alpha plane and the saved picture both belong to
    // it.
    picture = copy;
  }
  // Invert complements the fourth byte too: the file's alpha is kept aside and put back.
  PictureRef alpha = nullptr;
  if (origin.alpha) {
    // Has to be taken before the call: Invert changes the picture in place, and no untouched
    // source is left to read afterwards. Unlike in CarryAlpha, the plane is not sent through the
    // method.
    alpha = c.session.Keep(NewAlphaPlane(picture));
    if (alpha == nullptr) return NoMemory(c, origin.pictureWidth, origin.pictureHeight);
  }
  Phase(c, "the plug-in's Invert");
  if (!testhost::Invoke<bool>("Picture", "Invert", picture, HostInteger(rect[0]), HostInteger(rect[1]),
                              HostInteger(rect[2]), HostInteger(rect[3]))) {
    return Fail(c, kStatusPluginFailed,
                "the plug-in's Invert gave false: the picture's pixels could not be locked"
                " (it inverts 32- and 24-bit pictures in place; `kpx bitmap` makes a 32-bit one)");
  }
  // Null means that the file had no alpha; carriesAlpha is then not set.
  if (alpha != nullptr) {
    if (!JoinAlphaPlane(picture, alpha)) return Fail(c, kStatusFailed, "the alpha cannot be put back");
    c.carriesAlpha = true;
  }
  return SavePicture(c, picture, c.args[5]);
}

// The result is a string rather than a picture, so it does not pass through SavePicture: path,
// bytes and summary are set on the context directly.
int RunToPpic(Context& c) {
  if (int status = OpenHost(c)) return status;
  PictureRef picture = nullptr;
  if (int status = LoadPicture(c, c.args[0], &picture)) return status;
  // A null class name calls a global method.
  StringRef text = c.session.Keep(testhost::Invoke<StringRef>(nullptr, "PicturetoBinaryString", picture));
  if (text == nullptr) return Nil(c, "PicturetoBinaryString", "string");
  // The std::string serves as a byte buffer here. Zero bytes are ordinary content, so the length
  // has to come from size() and not from a terminator.
  const std::string bytes = testhost::StringBytes(text);
  c.outPath = c.args[1];
  c.outBytes.assign(bytes.begin(), bytes.end());
  c.outSummary = std::to_string(bytes.size()) + " bytes";
  return kStatusOk;
}

int RunFromPpic(Context& c) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(c.args[0], &bytes, &error)) return FileFail(c, c.args[0], error);
  // The host string takes a signed 32-bit length; this test keeps the cast below from changing the
  // number.
  if (bytes.size() > INT32_MAX) return FileFail(c, c.args[0], "too large for a host string");
  if (int status = OpenHost(c)) return status;
  StringRef text = c.session.Keep(testhost::NewString(bytes.data(), static_cast<int32_t>(bytes.size())));
  PictureRef picture = c.session.Keep(testhost::Invoke<PictureRef>(nullptr, "BinaryStringtoPicture", text));
  // The plug-in judges the string first, and PpicProblem is asked only after a nil. A header that
  // looks wrong to kpx therefore never stops a string that the plug-in accepts.
  if (picture == nullptr) {
    const std::string problem = PpicProblem(bytes);
    if (!problem.empty()) return FileFail(c, c.args[0], problem);
    // The header shows no reason, so the message can only report the nil.
    return Nil(c, "BinaryStringtoPicture");
  }
  return SavePicture(c, picture, c.args[1]);
}

// The number of arguments selects the form: one for the whole screen, five for a rectangle.
int RunScreenshot(Context& c) {
  if (c.args.size() != 1 && c.args.size() != 5)
    return Fail(c, kStatusUsage, "expected OUT or LEFT TOP WIDTH HEIGHT OUT");
  // Stays at zero and is not used when the whole screen is taken.
  int32_t rect[4] = {0, 0, 0, 0};
  if (c.args.size() == 5) {
    if (int status = ParseRectangle(c, 0, rect)) return status;
  }
  if (int status = OpenHost(c)) return status;
  PictureRef shot =
      c.args.size() == 1
          ? testhost::Invoke<PictureRef>(nullptr, "Screenshot")
          : testhost::Invoke<PictureRef>(nullptr, "ScreenshotRect", HostInteger(rect[0]),
                                         HostInteger(rect[1]), HostInteger(rect[2]), HostInteger(rect[3]));
  c.session.Keep(shot);
  if (shot == nullptr) {
    return Fail(c, kStatusPluginFailed,
                std::string("the plug-in's ") + (c.args.size() == 1 ? "Screenshot" : "ScreenshotRect") +
                    " gave nil: no picture of the screen (an empty rectangle, no display, or not built)");
  }
  // OUT is the last argument in both forms.
  return SavePicture(c, shot, c.args.back());
}

// Prints the palette's numbers first and then saves a swatch, so the text is on the console even
// when the save fails.
int RunPalette(Context& c) {
  if (int status = OpenHost(c)) return status;
  ObjectRef palette = nullptr;
  std::string made;
  if (int status = MakePalette(c, c.args[0], &palette, &made)) return status;
  const HostInteger count = testhost::GetProperty(palette, "Count");
  const HostInteger distinct = testhost::Invoke<HostInteger>("PaletteKPX", "CountColors", palette);
  uint32_t colors[256];
  // Reads all 256 entries whatever Count says, because the swatch and the listing show the ones
  // beyond it too.
  for (HostInteger i = 0; i < 256; ++i) {
    colors[i] = static_cast<uint32_t>(testhost::Invoke<HostColor>("PaletteKPX", "Col", palette, i));
  }
  c.console->out +=
      made + ": Count " + std::to_string(count) + ", CountColors " + std::to_string(distinct) + "\n";
  c.console->out += "entries 0-7:";
  for (int i = 0; i < 8; ++i) c.console->out += " " + Hex6(colors[i]);
  c.console->out += "\nentries 248-255:";
  for (int i = 248; i < 256; ++i) c.console->out += " " + Hex6(colors[i]);
  c.console->out += "\n";
  MemoryBlockRef mem = c.session.Keep(testhost::Invoke<MemoryBlockRef>("PaletteKPX", "Mem", palette));
  if (mem != nullptr) {
    // The first 16 bytes are four entries. An entry of 00CC9966 appears as 66 99 CC 00, lowest
    // byte first.
    const uint8_t* entries = static_cast<const uint8_t*>(testhost::MemoryBlockAddress(mem));
    c.console->out +=
        "Mem: a MemoryBlock over the 256 entries (1024 bytes, 00RRGGBB little-endian); the first 16:";
    // Holds exactly one blank, two digits and the terminating zero.
    char hex[4];
    for (int i = 0; i < 16; ++i) {
      snprintf(hex, sizeof hex, " %02X", entries[i]);
      c.console->out += hex;
    }
    c.console->out += "\n";
  }
  // Count goes along so that the swatch can tell the entries in use from those at or beyond it.
  const BmpImage swatch = PaletteSwatch(colors, ClampInteger(count));
  if (int status = SaveImage(c, swatch, c.args[1])) return status;
  // Comes after SaveImage because it extends the summary that is there once the image has been
  // saved.
  c.outSummary = "swatch of 256 entries, " + c.outSummary;
  return kStatusOk;
}

int RunInfo(Context& c) {
  // The header alone: no pixel is decoded, however large the picture.
  PictureReading reading;
  // Bottom-up is the default, and here only the exact value "top-down" changes it.
  reading.order = RowOrder::BottomUp;
  auto rows = c.options.find("host-rows");
  if (rows != c.options.end() && rows->second == "top-down") reading.order = RowOrder::TopDown;
  if (int status = ChosenReading(c, &reading)) return status;
  if (int status = OpenHost(c)) return status;
  PictureOrigin origin;
  std::string error;
  if (!ReadPictureHeader(c.args[0], reading, &origin, &error)) return FileFail(c, c.args[0], error);
  std::string& out = c.console->out;
  const std::string size = std::to_string(origin.fileWidth) + " x " + std::to_string(origin.fileHeight);
  // The three cases exclude one another and are tested in this order: composed GIF frames, files
  // read through the Windows Imaging Component, and last kpx's own BMP reader. Only the last has
  // stored rows and a colour table to report.
  if (origin.composed) {
    out += c.args[0] + ": " + size + " pixels (its logical screen), " + origin.holds + " of " +
           origin.pixelFormat +
           ", read by kpx's GIF reader: each frame shown as a viewer shows it, on the screen" +
           " after the frames before it, as 32 bits\n";
  } else if (origin.throughWic) {
    out += c.args[0] + ": " + size + " pixels, " + origin.holds + " of " + origin.pixelFormat +
           ", read through the Windows Imaging Component as 32 bits" +
           (origin.paletteAlpha.empty() ? "" : ", its palette's alpha from its tRNS chunk") + "\n";
  } else {
    // The coding may be null and is tested before use, since a std::string cannot be built from a
    // null pointer.
    out +=
        c.args[0] + ": " + size + " pixels, " + std::to_string(origin.fileDepth) + " bits per pixel, " +
        (origin.fileCoding != nullptr ? std::string("coded as ") + origin.fileCoding + ", " : std::string()) +
        "rows stored " +
        (origin.fileTopDown ? "top-down (first stored row is the top row)"
                            : "bottom-up (first stored row is the bottom row)") +
        ", read by kpx's BMP reader\n";
    out += "colour table: " +
           (origin.paletteEntries == 0 ? std::string("none")
                                       : std::to_string(origin.paletteEntries) + " entries") +
           "\n";
  }
  if (origin.frames > 1) {
    // Frames count from 0 inside and from 1 for the user, so reading.frame 0 is printed as frame
    // 1.
    out += "frames: " + std::to_string(origin.frames) + "; the methods take frame " +
           std::to_string(reading.frame + 1) + (c.options.count("frame") ? "" : " unless --frame N") + "\n";
    // The first 20 frames, then how many more.
    const size_t shown = origin.frameList.size() < 20 ? origin.frameList.size() : 20;
    // A list of 25 frames prints 20 lines and then "and 5 more".
    for (size_t i = 0; i < shown; ++i) {
      // Position and delay are printed only for a frame marked as placed; the others show size and
      // format alone.
      const WicFrame& f = origin.frameList[i];
      out +=
          "  frame " + std::to_string(i + 1) + ": " + std::to_string(f.width) + " x " +
          std::to_string(f.height) +
          (f.placed ? " at (" + std::to_string(f.left) + ", " + std::to_string(f.top) + ")" : std::string()) +
          ", " + f.pixelFormat + (f.placed ? ", shown " + std::to_string(f.delayMs) + " ms" : std::string()) +
          "\n";
    }
    if (origin.frameList.size() > shown)
      out += "  and " + std::to_string(origin.frameList.size() - shown) + " more\n";
  }
  // The plug-in's DataType of a host picture of that depth and row order: one pixel stands for
  // the picture, whose pixels are neither decoded nor held, whatever its size.
  PictureRef picture = c.session.Keep(testhost::NewPicture(1, 1, origin.pictureDepth, c.session.rows()));
  if (picture == nullptr) return NoMemory(c, 1, 1);
  out += "as a host picture: " + std::to_string(origin.pictureWidth) + " x " +
         std::to_string(origin.pictureHeight) + ", " + std::to_string(origin.pictureDepth) + "-bit, stored " +
         (c.session.rows() == RowOrder::TopDown ? "top-down" : "bottom-up") +
         "; the plug-in's DataType gives " +
         std::to_string(testhost::Invoke<HostInteger>("Picture", "DataType", picture)) + "\n";
  if (BeyondTheHost(origin.pictureWidth, origin.pictureHeight, origin.pictureDepth)) {
    out += "beyond " + HostLimit() +
           ": the methods read it with --max-pixels N, scaled down to at most N pixels\n";
  }
  // Still ends in success: the header could be read, and saying what cannot be decoded is part of
  // the answer.
  if (!origin.lacking.empty()) out += "kpx cannot decode it: " + origin.lacking + "\n";
  return kStatusOk;
}

// Settles which photograph the demo uses: the one given with --photo, the installed one, or none.
// A given path is not tested here; only the default is looked up on disk.
int RunDemoCommand(Context& c) {
  // Where Debian's lomiri-wallpapers-20.04 puts the photograph, as Wine sees it.
  static const char kDebianPhoto[] = "Z:\\usr\\share\\backgrounds\\Kleiber_by_Lukas_Baubkus.jpg";
  // The bundled photograph's credit: author, title, year, licence, and where it came from.
  static const char kDebianCredit[] =
      "\"Kleiber\" (a nuthatch) by Lukas Baubkus, 2021, licensed CC BY-SA 3.0 "
      "(https://creativecommons.org/licenses/by-sa/3.0/), as shipped by Debian's lomiri-wallpapers-20.04 package "
      "(/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg, 6028 x 3391)";
  std::string photo = kDebianPhoto;
  std::string credit = kDebianCredit;
  auto it = c.options.find("photo");
  auto given = c.options.find("photo-credit");
  // Refused because the credit would otherwise be attached to the default photograph, which has
  // its own.
  if (given != c.options.end() && it == c.options.end())
    return Fail(c, kStatusUsage, "--photo-credit is for a photograph given with --photo");
  if (it != c.options.end()) {
    photo = it->second;
    credit = given != c.options.end() ? given->second : "a photograph given with --photo";
  } else if (GetFileAttributesA(kDebianPhoto) == INVALID_FILE_ATTRIBUTES) {
    c.console->out +=
        std::string("kpx demo: no photograph: ") + kDebianPhoto +
        " is not there (scripts/setup.sh installs lomiri-wallpapers-20.04); the gallery goes without it\n";
    // An empty path makes DemoSections leave out both the photograph's step and its section, so
    // the rest of the gallery still runs.
    photo.clear();
  }
  return RunDemo(c.args.empty() ? std::string("out\\gallery") : c.args[0], photo, credit, c.runLine,
                 c.console);
}

// Takes WIDTH HEIGHT DEPTH OUT. Only the form of the numbers is checked here; whether the host can
// make such a picture shows in the nil below.
int RunNewPicture(Context& c) {
  int32_t size[3];
  static const char* const kNames[3] = {"WIDTH", "HEIGHT", "DEPTH"};
  for (size_t i = 0; i < 3; ++i) {
    if (!ParseInt(c.args[i], &size[i]))
      return Fail(c, kStatusUsage, std::string(kNames[i]) + " must be an integer, not \"" + c.args[i] + "\"");
  }
  const char* method = c.options.count("gray") ? "NewGrayPicture" : "NewColorPicture";
  const bool temp = c.options.count("temp") != 0;
  if (int status = OpenHost(c)) return status;
  // Both constructors take the same arguments, so only the name differs.
  PictureRef picture = c.session.Keep(testhost::Invoke<PictureRef>(
      nullptr, method, HostInteger(size[0]), HostInteger(size[1]), HostInteger(size[2]), temp));
  if (picture == nullptr) {
    return Fail(c, kStatusPluginFailed,
                std::string("the plug-in's ") + method + " gave nil: the host made no picture of " +
                    c.args[0] + " x " + c.args[1] + " at " + c.args[2] +
                    " bits (it makes 1, 4, 8, 16, 24 and 32)");
  }
  return SavePicture(c, picture, c.args[3]);
}

int RunDesktop(Context& c) {
  // The size used when OUT is the only argument.
  int32_t size[2] = {320, 200};
  if (c.args.size() == 3) {
    for (size_t i = 0; i < 2; ++i) {
      if (!ParseInt(c.args[i], &size[i]))
        return Fail(c, kStatusUsage, std::string(i ? "HEIGHT" : "WIDTH") + " must be an integer");
    }
  } else if (c.args.size() != 1) {
    // Two arguments are refused as well: a width without a height has no meaning here.
    return Fail(c, kStatusUsage, "expected OUT or WIDTH HEIGHT OUT");
  }
  if (int status = OpenHost(c)) return status;
  PictureRef picture = c.session.Keep(testhost::Invoke<PictureRef>(
      nullptr, "NewColorPicture", HostInteger(size[0]), HostInteger(size[1]), HostInteger(32), false));
  if (picture == nullptr) return Nil(c, "NewColorPicture");
  // Paints through the picture's own graphics, so the picture made above is changed and can be
  // saved directly. The call gives no result to test.
  testhost::Invoke<void>("graphics", "PaintDesktop", testhost::PictureGraphics(picture));
  return SavePicture(c, picture, c.args.back());
}

// Takes a palette, WIDTH HEIGHT and OUT. No depth is asked for, since the plug-in derives it from
// Count: 5 entries lead to 4 bits and 2 entries to 1 bit.
int RunPalettePicture(Context& c) {
  int32_t width = 0, height = 0;
  if (!ParseInt(c.args[1], &width) || !ParseInt(c.args[2], &height))
    return Fail(c, kStatusUsage, "WIDTH and HEIGHT must be integers");
  if (int status = OpenHost(c)) return status;
  ObjectRef palette = nullptr;
  std::string made;
  if (int status = MakePalette(c, c.args[0], &palette, &made)) return status;
  const HostInteger count = testhost::GetProperty(palette, "Count");
  PictureRef picture = c.session.Keep(testhost::Invoke<PictureRef>("PaletteKPX", "NewPicture", palette,
                                                                   HostInteger(width), HostInteger(height)));
  // Printed before the null test, so that the Count is shown for a failed call too.
  c.console->out += made + ": Count " + std::to_string(count) + "\n";
  if (picture == nullptr) {
    return Fail(
        c, kStatusPluginFailed,
        "the plug-in's NewPicture gave nil: a palette's picture needs a Count of 1 to 256 (this one has " +
            std::to_string(count) + ") and a size the host makes");
  }
  return SavePicture(c, picture, c.args[3]);
}

// Shows two handles with opposite ownership: the block from DataHandle stays the host's and is
// only read, while the bitmap from MakeHBITMAP belongs to the caller and is deleted at the end.
int RunHandles(Context& c) {
  if (int status = OpenHost(c)) return status;
  PictureRef picture = nullptr;
  if (int status = LoadPicture(c, c.args[0], &picture)) return status;
  std::string& out = c.console->out;
  const HostInteger type = testhost::Invoke<HostInteger>("Picture", "DataType", picture);
  const HostInteger handle = testhost::Invoke<HostInteger>("Picture", "DataHandle", picture);
  // Room for "0x", the 16 digits of a 64-bit value and the terminating zero, 19 characters in all.
  char hex[24];
  snprintf(hex, sizeof hex, "0x%08llX", static_cast<unsigned long long>(static_cast<uintptr_t>(handle)));
  out += "DataType: " + std::to_string(type) + (type == 5 ? " (a packed DIB in a global memory block)" : "") +
         "\n";
  out += "DataHandle: " + std::string(hex) + ", the host's own block (a program must not free it)";
  HGLOBAL block = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(handle));
  // GlobalSize gives 0 for a handle that is not a global block; the test below then leaves the
  // description out.
  const SIZE_T bytes = GlobalSize(block);
  if (bytes >= sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER header;
    if (const void* p = GlobalLock(block)) {
      // Copies the header so that the block can be unlocked before the text is built. The size
      // test above keeps the copy inside the block.
      memcpy(&header, p, sizeof header);
      GlobalUnlock(block);
      // A negative biHeight is how a DIB marks rows stored top-down; the height is printed with
      // its sign.
      out += ": " + std::to_string(bytes) + " bytes, a BITMAPINFOHEADER of " +
             std::to_string(header.biWidth) + " x " + std::to_string(header.biHeight) + " (" +
             (header.biHeight < 0 ? "top-down" : "bottom-up") + "), " + std::to_string(header.biBitCount) +
             " bits per pixel, " + std::to_string(header.biClrUsed) + " colour-table entries";
    }
  }
  out += "\n";
  const HostInteger made = testhost::Invoke<HostInteger>("Picture", "MakeHBITMAP", picture);
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(made));
  snprintf(hex, sizeof hex, "0x%08llX", static_cast<unsigned long long>(static_cast<uintptr_t>(made)));
  // A failure here comes after the DataType and DataHandle lines have been added, so they remain
  // in the output.
  if (bitmap == nullptr) {
    out += "MakeHBITMAP: 0, no bitmap was made\n";
    return Fail(c, kStatusPluginFailed, "the plug-in's MakeHBITMAP gave 0: no bitmap was made");
  }
  BITMAP info = {};
  out += "MakeHBITMAP: " + std::string(hex) + ", a new device-dependent bitmap";
  // GetObjectA returns the number of bytes it filled in; with any other result the size is left
  // out and the run goes on.
  if (GetObjectA(bitmap, sizeof info, &info) == sizeof info) {
    out += " of " + std::to_string(info.bmWidth) + " x " + std::to_string(info.bmHeight) + ", " +
           std::to_string(info.bmBitsPixel) + " bits per pixel (the screen's)";
  }
  out += "; the program owns it: kpx deletes it\n";
  // Comes after the last use of the bitmap; without it each run would leave a GDI object allocated
  // until the process ends.
  DeleteObject(bitmap);
  return kStatusOk;
}
