/*
 * Carries a subcommand from its options to a result waiting to be put in place. OpenHost starts
 * the host and loads the plug-in, LoadPicture and MakePalette put objects into the session's
 * keeping, and SavePicture or SaveImage encodes the result into the context's pending output.
 * These steps share one Context; a failing one appends its message to the console and returns a
 * non-zero status, so callers test the status and pass it straight up. The session has to be open
 * before anything is loaded, since it supplies the row order and holds the references, and Close
 * releases them all, so a picture must be written out first.
 */
#include "kpx/session.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

#include "kpx/files_host.h"

using testhost::RowOrder;

void Phase(Context& c, const std::string& what) {
  if (c.phase != nullptr) c.phase(what);
}

// Only the difference between two calls means anything, since the performance counter's zero point
// is arbitrary.
double NowMs() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return double(count.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// The running program's own path is cut just after its last slash, so a file name can be appended
// directly. The plug-in is therefore looked for beside kpx.exe, whatever the current directory is;
// a path without a slash gives ".\".
std::string ProgramDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::string directory = Utf8Text(std::wstring(path, n));
  const size_t slash = directory.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".\\") : directory.substr(0, slash + 1);
}

namespace {
// Kept outside the session because Open resets the host each time and has to arm the refusal
// again; 0 leaves it off.
int refusedNewPicture = 0;
}  // namespace

// The reset comes first, so nothing set here is undone by it, and the version and row order are in
// place before the plug-in loads. The row order is also remembered for LoadPicture, which reads
// files in that order.
bool HostSession::Open(double version, RowOrder rows, std::string* error) {
  testhost::Reset();
  testhost::SetVersion(version);
  testhost::SetNewPictureRowOrder(rows);
  rows_ = rows;
  const std::string dll = ProgramDirectory() + "KPXPicturePlugin.dll";
  open_ = testhost::LoadPlugin(dll.c_str());
  if (!open_) *error = "cannot load the plug-in " + dll;
  if (open_ && refusedNewPicture > 0) testhost::RefuseNthNewPicture(refusedNewPicture);
  return open_;
}

void RefuseNthNewPictureInEachSession(int n) { refusedNewPicture = n; }

// Does nothing on a session that is not open, so the destructor's call is harmless after an
// explicit Close.
std::string HostSession::Close() {
  if (!open_) return std::string();
  // The command's own references go before the ledger is read; otherwise they would be reported as
  // the plug-in's imbalance. Keep adds one entry per reference, so an object kept twice is
  // released twice.
  for (ObjectRef object : held_) testhost::Release(object);
  held_.clear();
  std::string problems = testhost::LedgerProblems();
  testhost::UnloadPlugin();
  // Unloaded, the plug-in keeps nothing: what it left then is reported too.
  if (problems.empty()) problems = testhost::LedgerProblems();
  // Comes after the last look at the ledger and after the unloading, so both reports are taken
  // from the session's own state.
  testhost::Reset();
  open_ = false;
  return problems;
}

int Fail(Context& c, int status, const std::string& text) {
  c.console->err += "kpx " + std::string(c.command->name) + ": " + text + "\n";
  return status;
}

// Takes no status, unlike Fail: a file's problem is kStatusFailed in every case.
int FileFail(Context& c, const std::string& path, const std::string& text) {
  c.console->err += "kpx: " + path + ": " + text + "\n";
  return kStatusFailed;
}

namespace {

std::string Size(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

bool CallBeyondTheHost(const testhost::NewPictureCall& call) {
  return ::BeyondTheHost(call.width, call.height, call.depth);
}

// Commands whose methods read every picture through its 32-bit view and give a new 32-bit
// picture: a 24-bit file handed over as 32 bits gives them the same pixels, without the host
// drawing the picture into a 32-bit one first.
bool ViewsAt32Bits(const Command& command) {
  // Compared with the command's name in full. A command missing from this list gets widen24 false
  // in LoadPicture, so its 24-bit files are not widened.
  static const char* const kNames[] = {"rotate",  "rotate90", "rotate180", "rotate270", "hmirror",
                                       "vmirror", "clone",    "bitmap",    "to-ppic"};
  for (const char* name : kNames) {
    if (strcmp(command.name, name) == 0) return true;
  }
  return false;
}

// The padding spaces let a word match at either end of the synopsis. "OUT" is found in "IN OUT"
// and in "[IN OUT]", but not inside a longer word, nor directly after an opening bracket as in
// "[OUT]".
bool HasWord(const char* synopsis, const char* word) {
  const std::string text = std::string(" ") + synopsis + " ";
  return text.find(std::string(" ") + word + " ") != std::string::npos ||
         text.find(std::string(" ") + word + "]") != std::string::npos;
}

}  // namespace

bool BeyondTheHost(int64_t width, int64_t height, int64_t depth) {
  // Rows are padded to whole 32-bit words: 3 pixels at 24 bits are 72 bits, which round up to 3
  // words, 12 bytes.
  const int64_t rowBytes = (width * depth + 31) / 32 * 4;
  // The size tests come first because the limit is divided by height. Dividing the limit, rather
  // than multiplying the row by the height, keeps a huge picture from overflowing; a picture of
  // exactly the limit is still within it. Empty or negative sizes are never beyond it.
  return width > 0 && height > 0 &&
         (rowBytes > INT32_MAX || rowBytes > testhost::kLargestPictureBytes / height);
}

std::string HostLimit() {
  return std::string("the host's limit of ") + testhost::kLargestPictureText + " of pixels for one picture";
}

// A size of zero or less means the size is not known, and the message then names none.
int NoMemory(Context& c, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return Fail(c, kStatusNoMemory, "not enough memory");
  // The most pixels a 32-bit picture may have, for the suggestion.
  const int64_t fits = testhost::kLargestPictureBytes / 4;
  // Counts 4 bytes a pixel; 32-bit rows need no padding, so the division is exact for any shape.
  // Below the limit the hint is added from 2^24 pixels on: 4096 x 4096 gets it, 4000 x 4000 does
  // not.
  const std::string scaled =
      "; --max-pixels N reads it scaled down to at most N pixels (at most " + std::to_string(fits) + " fit)";
  if (BeyondTheHost(width, height, 32)) {
    return Fail(c, kStatusNoMemory,
                "a " + Size(width, height) + " picture at 32 bits is beyond " + HostLimit() + scaled);
  }
  // A picture of 16 megapixels or more might fit scaled down.
  return Fail(c, kStatusNoMemory,
              "not enough memory for a " + Size(width, height) + " picture" +
                  (width * height >= (int64_t(1) << 24) ? scaled : std::string()));
}

// Looks for the cause in the host's record of new-picture calls: the first one that gave null
// decides the message and the status. A request beyond the host's limit counts as the plug-in's
// failure, a refusal within it as a lack of memory. The word in what is used only when no call was
// refused.
int Nil(Context& c, const char* method, const char* what) {
  const std::string nil = std::string("the plug-in's ") + method + " gave nil";
  for (const testhost::NewPictureCall& call : testhost::NewPictureCalls()) {
    if (call.result != nullptr) continue;
    const std::string asked =
        Size(call.width, call.height) + " " + std::to_string(call.depth) + "-bit picture";
    if (CallBeyondTheHost(call)) {
      return Fail(c, kStatusPluginFailed,
                  nil + ": it asked the host for a " + asked + ", beyond " + HostLimit());
    }
    return Fail(c, kStatusNoMemory,
                nil + ": the host refused it a new " + asked + ": not enough memory for a " +
                    Size(call.width, call.height) + " picture");
  }
  return Fail(c, kStatusPluginFailed, nil + ": no " + what + " was made");
}

// The whole text must be a decimal number: "12x" and "0x10" fail. The empty text is refused
// beforehand because strtoll would stop at its end at once and it would pass as 0. On failure
// *value is left as it was.
bool ParseInt(const std::string& text, int32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = strtoll(text.c_str(), &end, 10);
  // Parsed as 64 bits so that a value such as 2147483648 is seen and refused here instead of being
  // cut to 32 bits.
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// Unlike ParseInt, this writes *value even when it returns false: "1.5x" leaves 1.5 there, so
// callers must look at the result first.
bool ParseDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = strtod(text.c_str(), &end);
  return *end == '\0';
}

// Takes the text by value to strip the '#'. "#FF8000" gives 0x00FF8000, its top byte zero;
// "FFFF8000" gives 0xFFFF8000, which is -32768 as a signed value. *value is set only when every
// digit is good.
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
    // Each digit shifts in 4 bits; the length check above means that eight digits at most fill the
    // 32 bits and none is pushed out.
    v = (v << 4) | uint32_t(digit);
  }
  *value = static_cast<int32_t>(v);
  return true;
}

// The caller must have made sure that four arguments exist from first on. Only the form is
// checked: zero and negative sizes pass, and the values before a bad one are already stored.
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

// The mask drops the fourth byte, so 0xFF12AB34 gives "12AB34" and the text always fits the
// buffer.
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
// The names users type, matched exactly and in lower case, with the registered method each one
// calls. kPaletteSpecs lists the same names for messages and has to be changed along with this
// table.
const PaletteName kPalettes[] = {
    {"gray", "NewGrayPalette"},       {"web", "NewWebPalette"},   {"red", "NewRedPalette"},
    {"green", "NewGreenPalette"},     {"blue", "NewBluePalette"}, {"system", "NewSystemPalette"},
    {"windows", "NewWindowsPalette"}, {"palm", "NewPalmPalette"},
};

}  // namespace

const char* const kPaletteSpecs =
    "gray, web, red, green, blue, system, windows, palm, or a count for NewPalette";

// A number is tried first, so "5" calls NewPalette(5), and any 32-bit count, negative ones
// included, is left to the plug-in to judge. *made is set before the call and so is filled in even
// when the plug-in gives nil.
int MakePalette(Context& c, const std::string& given, ObjectRef* palette, std::string* made) {
  int32_t count = 0;
  if (ParseInt(given, &count)) {
    *made = "NewPalette(" + given + ")";
    *palette = c.session.Keep(testhost::Invoke<ObjectRef>(nullptr, "NewPalette", HostInteger(count)));
    if (*palette == nullptr) return Nil(c, "NewPalette", "palette");
    return kStatusOk;
  }
  for (const PaletteName& p : kPalettes) {
    if (given != p.name) continue;
    *made = p.method;
    *palette = c.session.Keep(testhost::Invoke<ObjectRef>(nullptr, p.method));
    if (*palette == nullptr) return Nil(c, p.method, "palette");
    return kStatusOk;
  }
  return Fail(c, kStatusUsage, "no palette \"" + given + "\"; a palette is " + kPaletteSpecs);
}

int OpenHost(Context& c, double version) {
  RowOrder rows = RowOrder::BottomUp;
  auto it = c.options.find("host-rows");
  if (it != c.options.end()) {
    if (it->second == "top-down") rows = RowOrder::TopDown;
    else if (it->second != "bottom-up")
      return Fail(c, kStatusUsage, "--host-rows takes bottom-up or top-down");
  }
  std::string error;
  const double start = NowMs();
  const bool opened = c.session.Open(version, rows, &error);
  // Added up before the failure check, so a failed load is timed too.
  c.loadMs += NowMs() - start;
  if (!opened) return Fail(c, kStatusNoPlugin, error);
  return kStatusOk;
}

// Without --max-pixels, largestPixels keeps the value the caller gave it. The frame is always set.
int ChosenReading(Context& c, PictureReading* reading) {
  auto most = c.options.find("max-pixels");
  if (most != c.options.end()) {
    int32_t pixels = 0;
    if (!ParseInt(most->second, &pixels) || pixels < 1)
      return Fail(c, kStatusUsage, "--max-pixels takes a number of pixels, such as 1000000");
    reading->largestPixels = uint64_t(pixels);
  }
  reading->frame = 0;
  auto it = c.options.find("frame");
  if (it == c.options.end()) return kStatusOk;
  int32_t n = 0;
  if (!ParseInt(it->second, &n) || n < 1)
    return Fail(c, kStatusUsage,
                "--frame takes the number of a frame, 1 for the first, not \"" + it->second + "\"");
  // Users count frames from 1 and the reading from 0: --frame 3 becomes 2. The check for n < 1
  // keeps the unsigned value from wrapping.
  reading->frame = uint32_t(n - 1);
  return kStatusOk;
}

// Needs an open session, which gives the row order and keeps the picture. A bad option returns
// before the file is touched.
int LoadPicture(Context& c, const std::string& path, PictureRef* picture, PictureOrigin* origin) {
  PictureReading reading;
  reading.order = c.session.rows();
  reading.widen24 = ViewsAt32Bits(*c.command) && c.options.count("keep-depth") == 0;
  reading.progress = c.progress;
  if (int status = ChosenReading(c, &reading)) return status;
  PictureOrigin found;
  std::string error;
  const double start = NowMs();
  Phase(c, "reading " + path);
  // A picture too large for memory arrives as an exception carrying its size, which NoMemory needs
  // for its message; other exceptions pass through to the caller.
  try {
    *picture = c.session.Keep(ReadPictureFile(path, reading, &found, &error));
  } catch (const PictureMemoryError& e) {
    return NoMemory(c, e.width, e.height);
  }
  c.readMs += NowMs() - start;
  if (origin != nullptr) *origin = found;
  if (*picture == nullptr) return FileFail(c, path, error);
  // A notice, not a failure: the command goes on with the first frame. Giving --frame, even
  // --frame 1, silences it.
  if (found.frames > 1 && c.options.count("frame") == 0) {
    c.console->err += "kpx " + std::string(c.command->name) + ": " + path + " holds " +
                      std::to_string(found.frames) +
                      " frames: the plug-in works on the first (--frame N for another)\n";
  }
  // Compares areas in 64 bits, and uses the file's own size, not the size after scaling down.
  if (int64_t(found.fileWidth) * found.fileHeight > c.largestWidth * c.largestHeight) {
    c.largestWidth = found.fileWidth;
    c.largestHeight = found.fileHeight;
  }
  return kStatusOk;
}

namespace {

// Where the result goes and as what: --format, else the name's extension; --depth.
int OutputFormat(Context& c, const std::string& path, PictureWriting* how) {
  // The format is settled first because the checks of depth, fourth byte, quality and sampling
  // below all depend on what its row in the table allows.
  const FormatTable& formats = *FormatsInUse();
  auto format = c.options.find("format");
  if (format != c.options.end()) {
    if (!formats.parseWritten(format->second, &how->format))
      return Fail(c, kStatusUsage,
                  "--format takes " + formats.writtenNames("or", ", ") + ", not \"" + format->second + "\"");
  } else if (path == "-") {
    how->format = PictureFormat::Bmp;
  } else {
    how->format = formats.formatForName(path);
    if (how->format == PictureFormat::Unknown) {
      return Fail(c, kStatusUsage,
                  "cannot tell the format of " + path + " from its name: end it in " +
                      formats.writtenExtensions("or") + ", or give --format");
    }
  }
  // The default for the fourth byte; --fourth-byte replaces it further down.
  how->fourth = c.carriesAlpha ? FourthBytes::Alpha : FourthBytes::Opaque;
  how->progress = c.progress;
  const FormatRow* row = formats.Of(how->format);
  const bool holdsAlpha = row != nullptr && row->depth32, takesQuality = row != nullptr && row->quality,
             takesSampling = row != nullptr && row->sampling;
  auto depth = c.options.find("depth");
  if (depth != c.options.end()) {
    if (depth->second == "24") how->depth = 24;
    else if (depth->second == "32") how->depth = 32;
    else return Fail(c, kStatusUsage, "--depth takes 24 or 32, not \"" + depth->second + "\"");
    if (how->depth == 32 && !holdsAlpha)
      return Fail(c, kStatusUsage,
                  std::string("--depth 32: a ") + formats.Name(how->format) + " holds no fourth byte");
  }
  // Implies 32 bits, so --depth 32 need not be given with it, while --depth 24 contradicts it and
  // is refused.
  if (c.options.count("fourth-byte") != 0) {
    if (!holdsAlpha || how->depth == 24)
      return Fail(
          c, kStatusUsage,
          std::string("--fourth-byte writes 32 bits: no ") + formats.Name(how->format) + ", no --depth 24");
    how->fourth = FourthBytes::AsIs;
    how->depth = 32;
  }
  auto quality = c.options.find("quality");
  if (quality != c.options.end()) {
    int32_t q = 0;
    if (!ParseInt(quality->second, &q) || q < 1 || q > 100)
      return Fail(c, kStatusUsage, "--quality takes 1 to 100, not \"" + quality->second + "\"");
    // Tested after the range, so a value out of range is reported as such whatever the format.
    if (!takesQuality) return Fail(c, kStatusUsage, "--quality is for JPEG only");
    how->quality = q;
  }
  auto sampling = c.options.find("sampling");
  if (sampling != c.options.end()) {
    if (sampling->second == "420") how->sampling = 420;
    else if (sampling->second == "444") how->sampling = 444;
    else return Fail(c, kStatusUsage, "--sampling takes 420 or 444, not \"" + sampling->second + "\"");
    if (!takesSampling) return Fail(c, kStatusUsage, "--sampling is for JPEG only");
  }
  return kStatusOk;
}

template <typename Write>
int SaveWith(Context& c, const std::string& path, Write write) {
  // A folder is named as one, whatever its name ends in.
  if (path != "-" && IsFolder(path)) return FileFail(c, path, "is a folder");
  // The options are checked before Begin, so a usage error starts no output.
  PictureWriting how;
  if (int status = OutputFormat(c, path, &how)) return status;
  std::string error, summary;
  const double start = NowMs();
  Phase(c, "writing " + path);
  if (!c.picture.Begin(path, &error)) return FileFail(c, path, error);
  bool written;
  try {
    written = write(how, &summary, &error);
  } catch (const std::bad_alloc&) {
    // Drops the partial output here, then lets the exception go on to whoever reports the lack of
    // memory.
    c.picture.Discard();
    throw;
  }
  c.writeMs += NowMs() - start;
  if (!written) {
    c.picture.Discard();
    return FileFail(c, path, error);
  }
  // Set only after a complete write; a failed one leaves the earlier outPath and outSummary alone.
  c.outPath = path;
  c.outSummary = summary;
  return kStatusOk;
}

}  // namespace

// The lambda captures by reference, which holds because SaveWith calls it before returning. The
// picture must still be held by the session at this point.
int SavePicture(Context& c, PictureRef picture, const std::string& path) {
  return SaveWith(c, path, [&](const PictureWriting& how, std::string* summary, std::string* error) {
    return WritePicture(picture, how, &c.picture, summary, error);
  });
}

int SaveImage(Context& c, const BmpImage& image, const std::string& path) {
  return SaveWith(c, path, [&](const PictureWriting& how, std::string* summary, std::string* error) {
    return WriteImage(image, how, &c.picture, summary, error);
  });
}

bool WritesPicture(const Command& command) { return HasWord(command.synopsis, "OUT"); }
bool ReadsPicture(const Command& command) { return HasWord(command.synopsis, "IN"); }
