/*
 * Carries out the steps that subcommands share: opening the host with the plug-in, reading
 * arguments, making palettes, and moving pictures between files and the host. Steps that return a
 * status have already added their message to the console's error text, so a caller only passes the
 * status on; the parsers return a bool and report nothing. OpenHost must succeed before a step
 * that calls the plug-in or makes a host picture, and the session's Close ends the run.
 */
#include "kpx/command_context.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "kpx/picture_files.h"

using testhost::RowOrder;

// The version and row order are set after Reset and before the load, so the plug-in meets them
// from its first call.
bool HostSession::Open(double version, RowOrder rows, std::string* error) {
  testhost::Reset();
  testhost::SetVersion(version);
  testhost::SetNewPictureRowOrder(rows);
  rows_ = rows;
  // The file name is appended directly, so the directory must already end in a separator.
  const std::string dll = ProgramDirectory() + "KPXPicturePlugin.dll";
  open_ = testhost::LoadPlugin(dll.c_str());
  if (!open_) *error = "cannot load the plug-in " + dll;
  return open_;
}

// Returns the ledger's problems as text, empty when there are none or the session is not open. The
// held objects are released before the ledger is read, and the ledger is read before Reset.
std::string HostSession::Close() {
  if (!open_) return std::string();
  for (ObjectRef object : held_) testhost::Release(object);
  held_.clear();
  std::string problems = testhost::LedgerProblems();
  testhost::UnloadPlugin();
  testhost::Reset();
  open_ = false;
  return problems;
}

int Fail(Context& c, int status, const std::string& text) {
  c.console->err += "kpx " + std::string(c.command->name) + ": " + text + "\n";
  return status;
}

// Names the file instead of the command, and always gives kStatusFailed.
int FileFail(Context& c, const std::string& path, const std::string& text) {
  c.console->err += "kpx: " + path + ": " + text + "\n";
  return kStatusFailed;
}

int Nil(Context& c, const char* method, const char* what) {
  return Fail(c, kStatusPluginFailed,
              std::string("the plug-in's ") + method + " gave nil: no " + what + " was made");
}

// The whole text must be a decimal number: "12x" and "12 " are refused, while strtoll accepts
// leading blanks and a sign. 2147483648 fits a long long but fails the range check. The value is
// written only on success.
bool ParseInt(const std::string& text, int32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old error would refuse a good
  // number.
  errno = 0;
  const long long v = strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// The value is written even when the text is refused: "1.5x" stores 1.5 and returns false.
bool ParseDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = strtod(text.c_str(), &end);
  return *end == '\0';
}

// Takes six or eight hex digits after an optional #, which is erased from the function's own copy.
// FF8000 gives 16744448; with eight digits the top bit may be set, so FFFFFFFF gives -1.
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
    // Each digit adds four bits, so eight digits exactly fill the unsigned value.
    v = (v << 4) | uint32_t(digit);
  }
  *value = static_cast<int32_t>(v);
  return true;
}

// Reads four arguments starting at first, without checking that they exist: the caller must have
// checked the count. On failure the values before the bad one are already stored.
int ParseRectangle(Context& c, size_t first, int32_t (&rect)[4]) {
  static const char* const kNames[4] = {"LEFT", "TOP", "WIDTH", "HEIGHT"};
  for (size_t i = 0; i < 4; ++i) {
    const std::string& arg = c.args[first + i];
    if (!ParseInt(arg, &rect[i]))
      return Fail(c, kStatusUsage, std::string(kNames[i]) + " must be an integer, not \"" + arg + "\"");
  }
  return kStatusOk;
}

std::string Describe(const BmpImage& image) {
  return std::to_string(image.width) + " x " + std::to_string(image.height) + ", " +
         std::to_string(image.depth) + "-bit, stored " + (image.topDown ? "top-down" : "bottom-up");
}

// The mask drops the fourth byte, so 0x80FF0000 gives "FF0000" and the text always fits the buffer
// with its terminator.
std::string Hex6(uint32_t v) {
  char text[8];
  snprintf(text, sizeof text, "%06X", v & 0xFFFFFFu);
  return text;
}

namespace {

struct PaletteName {
  const char* name;
  const char* method;
};
const PaletteName kPalettes[] = {
    {"gray", "NewGrayPalette"},       {"web", "NewWebPalette"},   {"red", "NewRedPalette"},
    {"green", "NewGreenPalette"},     {"blue", "NewBluePalette"}, {"system", "NewSystemPalette"},
    {"windows", "NewWindowsPalette"}, {"palm", "NewPalmPalette"},
};

}  // namespace

const char* const kPaletteSpecs =
    "gray, web, red, green, blue, system, windows, palm, or a count for NewPalette";

// A number is tried first, so "256" calls NewPalette(256); other text must match a table name
// exactly, in lower case. The text in made is set before the call, so it is there even when the
// plug-in gives nil.
int MakePalette(Context& c, const std::string& spec, ObjectRef* palette, std::string* made) {
  int32_t count = 0;
  if (ParseInt(spec, &count)) {
    *made = "NewPalette(" + spec + ")";
    *palette = c.session.Keep(testhost::Invoke<ObjectRef>(nullptr, "NewPalette", count));
    if (*palette == nullptr) return Nil(c, "NewPalette", "palette");
    return kStatusOk;
  }
  for (const PaletteName& p : kPalettes) {
    if (spec != p.name) continue;
    *made = p.method;
    *palette = c.session.Keep(testhost::Invoke<ObjectRef>(nullptr, p.method));
    if (*palette == nullptr) return Nil(c, p.method, "palette");
    return kStatusOk;
  }
  return Fail(c, kStatusUsage, "no palette \"" + spec + "\"; a palette is " + kPaletteSpecs);
}

// The option is checked before the session opens, so a wrong value is a usage error even where the
// plug-in cannot be loaded.
int OpenHost(Context& c, double version) {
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

// The host picture is made in the row order the session was opened with, not the order of the
// file.
int LoadPicture(Context& c, const std::string& path, PictureRef* picture) {
  BmpImage image;
  std::string error;
  if (!ReadBmpFile(path, &image, &error)) return FileFail(c, path, error);
  *picture = c.session.Keep(NewHostPicture(image, c.session.rows(), &error));
  if (*picture == nullptr) return FileFail(c, path, error);
  return kStatusOk;
}

// Writes no file: the path, the encoded BMP bytes and the summary are left in the context for the
// caller.
int SavePicture(Context& c, PictureRef picture, const std::string& path) {
  BmpImage image;
  std::string error;
  if (!HostPictureImage(picture, &image, &error)) return FileFail(c, path, error);
  c.outPath = path;
  c.outBytes = EncodeBmp(image);
  c.outSummary = Describe(image);
  return kStatusOk;
}
