// What one kpx subcommand runs with: its arguments and options, the host session holding the
// plug-in, and the file it writes once the host is balanced; and the helpers every subcommand
// shares for reading arguments, loading input pictures and saving results.
#ifndef KPX_KPX_SESSION_H
#define KPX_KPX_SESSION_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/abi.h"
#include "kpx/files_bmp.h"
#include "kpx/files_host.h"
#include "kpx/session_quickdraw.h"
#include "testhost/testhost.h"

// What a command prints, kept until it ends (the demo shows it beside each result).
struct Console {
  std::string out;
  std::string err;
};

// Exit statuses.
enum KpxStatus {
  kStatusOk = 0,
  kStatusFailed = 1,        // bad input, a file that cannot be read or written
  kStatusUsage = 2,         // unknown subcommand, wrong arguments
  kStatusPluginFailed = 3,  // a registered method gave its failure value (nil, false)
  kStatusUnbalanced = 4,    // the plug-in left the host with objects, locks or errors
  kStatusNoPlugin = 5,      // KPXPicturePlugin.dll could not be loaded
  kStatusNoMemory = 6,      // not enough memory for a picture, in kpx or in the host
};

// The directory holding kpx.exe (and KPXPicturePlugin.dll), with a trailing backslash.
std::string ProgramDirectory();

// Runs one command line (without the program name) as the driver runs kpx's own: for the
// subcommands that run others (batch, demo), which are given it rather than calling back up.
using CommandLineRunner = int (*)(const std::vector<std::string>& args, Console* console);

// For a build of kpx made for tests: from now on each session's host refuses the plug-in's Nth
// new picture (1-based), as a host short of memory would; 0 turns it off.
void RefuseNthNewPictureInEachSession(int n);

// One run of the host with the plug-in loaded, and the references the command holds in it.
class HostSession {
 public:
  bool Open(double version, testhost::RowOrder rows, std::string* error);
  // The session releases the reference when it closes.
  template <typename Ref>
  Ref Keep(Ref object) {
    if (object != nullptr) held_.push_back(object);
    return object;
  }
  // Releases what the command holds; the host's ledger, empty when all is balanced.
  std::string Close();
  HostSession() = default;
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;
  ~HostSession() { Close(); }
  bool open() const { return open_; }
  testhost::RowOrder rows() const { return rows_; }

 private:
  bool open_ = false;
  testhost::RowOrder rows_ = testhost::RowOrder::BottomUp;
  std::vector<ObjectRef> held_;
};

struct Command;

struct Context {
  const Command* command;
  CommandLineRunner runLine = nullptr;  // the driver's, for batch and demo
  // The progress line, the driver's: a new phase by name, and how far the phase has come; carried
  // down to the file code in the reading and writing options.
  void (*phase)(const std::string& what) = nullptr;
  Progress progress;
  std::vector<std::string> args;  // positional arguments
  std::map<std::string, std::string> options;
  Console* console;
  // The QuickTime stand-in, once a MacPictKPX is made; it outlives the session.
  std::unique_ptr<QuickDrawStandin> quickdraw;
  HostSession session;
  // The file the command writes once the host is balanced: a picture written to a temporary file
  // (picture), or bytes written when the command ends (outBytes); outPath "-" is standard output.
  std::string outPath;
  std::vector<uint8_t> outBytes;
  PendingOutput picture;
  std::string outSummary;
  // The result's fourth bytes hold the alpha of the input file, carried through the method; else
  // the result is written opaque, unless --fourth-byte writes the plug-in's fourth byte as it is.
  bool carriesAlpha = false;
  // The size of the largest picture the command has read, for a lack of memory.
  int64_t largestWidth = 0, largestHeight = 0;
  // Milliseconds spent loading the plug-in, reading and writing pictures (KPX_TIMINGS).
  double loadMs = 0, readMs = 0, writeMs = 0;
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

// The progress line's next phase, when the driver gave one.
void Phase(Context& c, const std::string& what);

// A clock in milliseconds.
double NowMs();

// "kpx COMMAND: text" on standard error; gives status.
int Fail(Context& c, int status, const std::string& text);
// A file's problem: "kpx: FILE: what is wrong".
int FileFail(Context& c, const std::string& path, const std::string& text);
// "the plug-in's METHOD gave nil: no WHAT was made", and why when the host knows: it refused a
// new picture (kStatusNoMemory then).
int Nil(Context& c, const char* method, const char* what = "picture");
// "not enough memory for a W x H picture", or for one beyond the host's limit that limit, each
// with --max-pixels suggested; kStatusNoMemory.
int NoMemory(Context& c, int64_t width, int64_t height);
// Whether a picture of that size and depth is past what the host gives one picture
// (testhost::kLargestPictureBytes of pixels, each row within 32 bits), and that limit in words:
// "the host's limit of 1 GiB (1,073,741,824 bytes) of pixels for one picture".
bool BeyondTheHost(int64_t width, int64_t height, int64_t depth);
std::string HostLimit();

bool ParseInt(const std::string& text, int32_t* value);
bool ParseDouble(const std::string& text, double* value);
// RRGGBB, or AARRGGBB for a colour word with a fourth byte; an optional leading '#'.
bool ParseColor(std::string text, int32_t* value);
// LEFT TOP WIDTH HEIGHT from c.args[first] on; a usage failure naming the bad one, else 0.
int ParseRectangle(Context& c, size_t first, int32_t (&rect)[4]);

// "W x H, D-bit, stored bottom-up".
std::string Describe(const BmpImage& image);
// Six hexadecimal digits, RRGGBB.
std::string Hex6(uint32_t v);

// A new palette from its name or count: a generator's name (gray, web, red, green, blue, system, windows,
// palm) or a count for NewPalette; *made names the call ("NewGrayPalette", "NewPalette(5)"). The
// session holds it. A usage failure for anything else, a plug-in failure for nil.
int MakePalette(Context& c, const std::string& given, ObjectRef* palette, std::string* made);
// "gray, web, ..., palm, or a count".
extern const char* const kPaletteSpecs;

// The command's --max-pixels (the largest picture read unscaled) and --frame N (the index of a
// frame from 0; 0 without it) into the reading; a usage failure for a bad value, else 0.
int ChosenReading(Context& c, PictureReading* reading);

// Opens the host with the command's --host-rows (bottom-up unless told).
int OpenHost(Context& c, double version = testhost::BuildHostVersion());
// The input picture: the file (any format, "-" for standard input) read into a host picture that
// the session holds. A 24-bit BMP reaches the host as 32 bits for the commands whose methods read
// every picture through its 32-bit view (the result is the same), unless --keep-depth.
int LoadPicture(Context& c, const std::string& path, PictureRef* picture, PictureOrigin* origin = nullptr);
// The result picture, written to a temporary file to be put at path once the host is balanced, in
// the format of --format or of path's extension (BMP for "-"), at --depth bits.
int SavePicture(Context& c, PictureRef picture, const std::string& path);
// The same for a picture made by kpx itself.
int SaveImage(Context& c, const BmpImage& image, const std::string& path);
// Whether the command writes a picture (OUT in its synopsis) and so takes --format and --depth,
// and whether it reads one (IN) and so takes --keep-depth.
bool WritesPicture(const Command& command);
bool ReadsPicture(const Command& command);

#endif
