// The demo: every operation of the plug-in on the test card, and a gallery page showing them.
// Each step is a kpx command line run in the gallery's folder exactly as a user would type it.
#include <windows.h>

#include <stdio.h>

#include <memory>

#include "kpx/commands.h"
#include "kpx/picture_files.h"
#include "kpx/png_writer.h"
#include "kpx/testcard.h"

namespace {

// One section of the gallery: RunDemo prints title and note, runs args and then shows output.
// needs comes last and has a default, so steps that depend on nothing can leave it out.
struct Step {
  const char* title;
  const char* note;
  std::vector<std::string> args;
  const char* output;           // the file the step writes, or null
  bool fromCard;                // the test card is its source, shown beside the result
  const char* needs = nullptr;  // a file an earlier step makes, or null
};

// The order matters. The test card comes first because later steps read testcard.bmp, and to-ppic
// comes before from-ppic, which reads its testcard.ppic. The two screenshots stand together and
// ahead of the palettes, because RunDemo opens the card window at the first screenshot and closes
// it at the first palette. File names are relative, so they fall in the gallery's folder, which is
// the current directory by then.
std::vector<Step> DemoSteps() {
  return {
      {"The test card",
       "the source of every operation below, written by kpx itself",
       {"testcard", "testcard.bmp"},
       "testcard.bmp",
       false},
      {"info", "what the file holds and what the host makes of it", {"info", "testcard.bmp"}, nullptr, false},
      {"Rotate90",
       "a quarter turn counter-clockwise (the host's rows are bottom-up)",
       {"rotate90", "testcard.bmp", "rotate90.bmp"},
       "rotate90.bmp",
       true},
      {"Rotate180", "a half turn", {"rotate180", "testcard.bmp", "rotate180.bmp"}, "rotate180.bmp", true},
      {"Rotate270",
       "a quarter turn clockwise",
       {"rotate270", "testcard.bmp", "rotate270.bmp"},
       "rotate270.bmp",
       true},
      {"HMirror",
       "left and right exchanged",
       {"hmirror", "testcard.bmp", "hmirror.bmp"},
       "hmirror.bmp",
       true},
      {"VMirror",
       "top and bottom exchanged",
       {"vmirror", "testcard.bmp", "vmirror.bmp"},
       "vmirror.bmp",
       true},
      {"Rotate 30",
       "three shears, antialiased edges, white corners",
       {"rotate", "30", "--background", "FFFFFF", "testcard.bmp", "rotate30.bmp"},
       "rotate30.bmp",
       true},
      {"Rotate -15",
       "clockwise, navy corners",
       {"rotate", "-15", "--background", "1F3F7F", "testcard.bmp", "rotate-15.bmp"},
       "rotate-15.bmp",
       true},
      {"Rotate 135",
       "a quarter turn by exact copy, then 45 degrees by shears",
       {"rotate", "135", "--background", "000000", "testcard.bmp", "rotate135.bmp"},
       "rotate135.bmp",
       true},
      {"Invert",
       "the complement of a 96 x 64 rectangle; TOP counts stored rows, so 12 is 12 rows above the bottom",
       {"invert", "20", "12", "96", "64", "testcard.bmp", "invert.bmp"},
       "invert.bmp",
       true},
      {"Clone",
       "a new 32-bit picture with the card drawn into it by the host",
       {"clone", "testcard.bmp", "clone.bmp"},
       "clone.bmp",
       true},
      {"Bitmap",
       "the card is already a 32-bit DIB, so this is the very same picture",
       {"bitmap", "testcard.bmp", "bitmap.bmp"},
       "bitmap.bmp",
       true},
      {"PicturetoBinaryString",
       "the \"PPIC\" picture string, written as a file",
       {"to-ppic", "testcard.bmp", "testcard.ppic"},
       "testcard.ppic",
       true},
      {"BinaryStringtoPicture",
       "the picture string read back",
       {"from-ppic", "testcard.ppic", "from-ppic.bmp"},
       "from-ppic.bmp",
       false,
       "testcard.ppic"},
      {"Screenshot",
       "the whole screen, taken while the demo shows the test card at its top left",
       {"screenshot", "screenshot.bmp"},
       "screenshot.bmp",
       false},
      {"ScreenshotRect",
       "a rectangle of it, from -20, -20: only the part on the screen is kept",
       {"screenshot", "-20", "-20", "300", "200", "screenshot-rect.bmp"},
       "screenshot-rect.bmp",
       false},
      {"NewGrayPalette", "", {"palette", "gray", "palette-gray.bmp"}, "palette-gray.bmp", false},
      {"NewWebPalette",
       "entries 216 to 255 are not written",
       {"palette", "web", "palette-web.bmp"},
       "palette-web.bmp",
       false},
      {"NewRedPalette", "", {"palette", "red", "palette-red.bmp"}, "palette-red.bmp", false},
      {"NewGreenPalette", "", {"palette", "green", "palette-green.bmp"}, "palette-green.bmp", false},
      {"NewBluePalette", "", {"palette", "blue", "palette-blue.bmp"}, "palette-blue.bmp", false},
      {"NewSystemPalette",
       "the screen's palette: 256 entries on a palette screen, next to none on a deeper one",
       {"palette", "system", "palette-system.bmp"},
       "palette-system.bmp",
       false},
      {"NewWindowsPalette", "", {"palette", "windows", "palette-windows.bmp"}, "palette-windows.bmp", false},
      {"NewPalmPalette", "", {"palette", "palm", "palette-palm.bmp"}, "palette-palm.bmp", false},
      {"The catalogue",
       "every declaration the plug-in registers with a 5.0 host",
       {"catalogue", "--host-version", "5.0"},
       nullptr,
       false},
  };
}

// Builds a new string one character at a time, so the ampersand of an entity just added is not
// escaped again. Double quotes are covered because the results also go into attributes, which this
// page writes in double quotes.
std::string Escape(const std::string& text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += ch;
    }
  }
  return out;
}

// Joins the words with single spaces and adds no quotes, so the line shown can be typed as it
// stands only while no argument in DemoSteps holds a space.
std::string CommandLine(const std::vector<std::string>& args) {
  std::string line = "kpx";
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// tail. An empty text, used for a step without a file, therefore gives false.
bool EndsWith(const std::string& text, const char* tail) {
  const std::string t(tail);
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// Cuts the last four characters whatever they are, so callers pass names ending in .bmp:
// rotate90.bmp gives rotate90.png.
std::string PreviewName(const std::string& bmp) { return bmp.substr(0, bmp.size() - 4) + ".png"; }

// Creates each leading part of the path in turn, parents first. For C:\a\b it skips C:, which is a
// drive and not a folder, then creates C:\a and C:\a\b. A part that already exists counts as done,
// so the demo can be run again in the same folder.
bool MakeDirectories(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      const std::string prefix = path.substr(0, i);
      if (prefix.size() == 2 && prefix[1] == ':') continue;
      if (!CreateDirectoryA(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
  }
  return true;
}

// An image element for a picture file of the gallery, shown at twice its size when small.
std::string Figure(const std::string& bmp, const char* caption) {
  // The BMP is read again here for its size and depth, while the image shown is its PNG copy. A
  // file that cannot be read yields a box with the reason, so the page is still completed. The
  // caption goes into the page unescaped and must be valid HTML already.
  BmpImage image;
  std::string error;
  if (!ReadBmpFile(bmp, &image, &error))
    return "<div class=\"missing\">" + Escape(bmp + ": " + error) + "</div>";
  // Both sides must be at most 260 for doubling: 260 by 100 is shown as 520 by 200, while 261 by
  // 100 keeps its size.
  const int32_t scale = image.width <= 260 && image.height <= 260 ? 2 : 1;
  return "<div class=\"pic\"><a href=\"" + Escape(bmp) + "\"><img src=\"" + Escape(PreviewName(bmp)) +
         "\" width=\"" + std::to_string(image.width * scale) + "\" height=\"" +
         std::to_string(image.height * scale) + "\" alt=\"" + Escape(bmp) + "\"></a><div class=\"cap\">" +
         caption + " <code>" + Escape(bmp) + "</code>, " + std::to_string(image.width) + " &times; " +
         std::to_string(image.height) + ", " + std::to_string(image.depth) + "-bit</div></div>";
}

// Returns the read error as the text when the file cannot be read, so the caller shows it in place
// of the dump.
std::string HexHeader(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(path, &bytes, &error)) return error;
  std::string text = std::to_string(bytes.size()) + " bytes; the header:\n";
  // At most 40 bytes are shown, in rows of 16, 16 and 8. Bytes within a group of four are one
  // space apart, groups are two spaces apart, and the byte at index 15 or 31 ends its row. A
  // shorter file just stops early.
  for (size_t i = 0; i < bytes.size() && i < 40; ++i) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", bytes[i]);
    text += hex;
    text += (i % 4 == 3) ? (i % 16 == 15 ? "\n" : "  ") : " ";
  }
  return text;
}

// A borderless window at the screen's top left showing the test card at twice its size, for the
// screenshots to capture something of the demo's own.
class CardWindow {
 public:
  // Returns with the window already painted, so the caller can take a screenshot at once. When the
  // window cannot be created the object still exists with window_ null, and the demo goes on
  // without it.
  CardWindow() : card_(MakeTestCard(false)) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KpxCardWindow";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "kpx", WS_POPUP, 0, 0, card_.width * 2,
                              card_.height * 2, nullptr, nullptr, wc.hInstance, nullptr);
    if (window_ == nullptr) return;
    // Stored before the window is shown, because Proc finds the card through this pointer and a
    // paint without it would draw nothing.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
    // UpdateWindow has painted once by now; these 20 rounds of 10 ms, about a fifth of a second,
    // handle further messages and give the desktop time to put the window on the screen.
    for (int i = 0; i < 20; ++i) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(10);
    }
    // GDI may hold drawing calls back in a batch; this sends them out before a screenshot is
    // taken.
    GdiFlush();
  }
  ~CardWindow() {
    // The window goes before its class, since Windows refuses to unregister a class that still has
    // a window.
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClassA("KpxCardWindow", GetModuleHandleA(nullptr));
  }
  // The window holds the address of this object, so a copy would leave it pointing at the wrong
  // one and destroy the window twice.
  CardWindow(const CardWindow&) = delete;
  CardWindow& operator=(const CardWindow&) = delete;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
      auto* self = reinterpret_cast<CardWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      PAINTSTRUCT paint;
      // BeginPaint and EndPaint run even without a card, because they mark the window as painted;
      // otherwise Windows would keep sending WM_PAINT.
      HDC dc = BeginPaint(window, &paint);
      if (self != nullptr) self->Paint(dc);
      EndPaint(window, &paint);
      return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
  }
  void Paint(HDC dc) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = card_.width;
    // A positive height tells GDI that the first row in memory is the bottom one, the order in
    // which card_.rows is drawn. At 32 bits each row is a multiple of four bytes, so no padding is
    // needed.
    info.bmiHeader.biHeight = card_.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, 0, 0, card_.width * 2, card_.height * 2, 0, 0, card_.width, card_.height,
                  card_.rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  }

  BmpImage card_;
  HWND window_ = nullptr;
};

// The class names must match those written by Figure and RunDemo. Pixelated rendering keeps
// doubled pictures sharp, the chequered background shows through transparent parts of a PNG, and
// the prompt before each command comes from the style, not from the text.
const char kStyle[] =
    "body{font-family:sans-serif;background:#f4f4f0;color:#222;margin:2em}"
    "h1{font-size:1.6em}section{background:#fff;border:1px solid #ccc;border-radius:6px;padding:1em;margin:1em 0}"
    "h2{font-size:1.15em;margin:0 0 .3em}p.note{margin:.2em 0 .8em;color:#555}"
    ".pair{display:flex;flex-wrap:wrap;align-items:flex-start;gap:1.5em}"
    ".arrow{font-size:2em;align-self:center;color:#888}"
    "img{image-rendering:pixelated;image-rendering:crisp-edges;border:1px solid #999;background:"
    "repeating-conic-gradient(#ddd 0 25%,#fff 0 50%) 0 0/16px 16px}"
    ".cap{font-size:.85em;color:#444;margin-top:.3em}"
    "pre{background:#222;color:#e8e8e8;padding:.6em .8em;border-radius:4px;overflow-x:auto}"
    "pre.cmd{background:#10304a;color:#fff}pre.cmd::before{content:'$ ';color:#8ab}"
    ".fail{color:#a00;font-weight:bold}.missing{color:#a00}";

}  // namespace

// Runs the steps in order and builds the page in memory as it goes. A failed step is marked in the
// page and left out of the count, but does not stop the demo or change its status; kStatusFailed
// is for a folder that cannot be made or entered, or an index.html that cannot be written.
int RunDemo(const std::string& dir, Console* console) {
  if (!MakeDirectories(dir)) {
    console->err +=
        "kpx: " + dir + ": cannot create the folder (Windows error " + std::to_string(GetLastError()) + ")\n";
    return kStatusFailed;
  }
  char previous[MAX_PATH];
  // Kept so that the caller's directory can be restored at the end, since the current directory
  // belongs to the whole process.
  GetCurrentDirectoryA(MAX_PATH, previous);
  if (!SetCurrentDirectoryA(dir.c_str())) {
    console->err += "kpx: " + dir + ": cannot enter the folder\n";
    return kStatusFailed;
  }

  std::string html =
      std::string("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n") +
      "<title>KPXPicturePlugin: the kpx gallery</title>\n<style>" + kStyle + "</style></head><body>\n" +
      "<h1>KPXPicturePlugin at work</h1>\n<p>Every picture here was made by <code>KPXPicturePlugin.dll</code> "
      "loaded into the project's host, through the methods it registers. Above each result is the "
      "<code>kpx</code> line that made it, run in this folder; each picture links to its BMP file "
      "(the PNG shown is a copy for browsers). The host keeps its pictures bottom-up, as Windows DIBs are.</p>\n";
  int worked = 0, total = 0;
  {
    // Held outside the loop so that one window serves both screenshots; the enclosing block closes
    // it at the latest when the steps are over.
    std::unique_ptr<CardWindow> window;
    for (const Step& step : DemoSteps()) {
      if (step.args[0] == "screenshot" && !window) window.reset(new CardWindow());
      if (step.args[0] == "palette" && window) window.reset();
      // Counted before the check for a needed file, so a step that is not run still lowers the
      // score.
      ++total;
      html += "<section><h2>" + Escape(step.title) + "</h2>";
      if (*step.note) html += "<p class=\"note\">" + Escape(step.note) + "</p>";
      html += "<pre class=\"cmd\">" + Escape(CommandLine(step.args)) + "</pre>\n";
      // A file from an earlier demo does not satisfy this: the step that makes it deletes the old
      // one first, so if to-ppic fails, testcard.ppic is gone and from-ppic is not run.
      if (step.needs != nullptr && GetFileAttributesA(step.needs) == INVALID_FILE_ATTRIBUTES) {
        console->out += "wait  " + CommandLine(step.args) + "\n      needs " + step.needs + "\n";
        html += std::string("<p class=\"fail\">Not run: it needs ") + step.needs +
                ", which the step before did not make.</p></section>\n";
        continue;
      }
      // A result left from an earlier demo must not pass for this one's.
      if (step.output != nullptr) {
        DeleteFileA(step.output);
        // The PNG goes too, or the page could show an old preview beside a new BMP.
        if (EndsWith(step.output, ".bmp")) DeleteFileA(PreviewName(step.output).c_str());
      }
      // Each step gets its own Console, so its section shows its own text and nothing from the
      // steps before.
      Console output;
      const int status = RunKpx(step.args, &output);
      const bool ok = status == kStatusOk;
      if (ok) ++worked;
      const std::string outputFile = step.output ? step.output : "";
      if (ok && EndsWith(outputFile, ".bmp")) {
        BmpImage image;
        std::string error;
        // The step's result is settled by now; a preview that cannot be made does not count
        // against it.
        if (ReadBmpFile(outputFile, &image, &error))
          WriteFileReplacing(PreviewName(outputFile), EncodePng(image), &error);
      }
      console->out += std::string(ok ? "ok    " : "FAIL  ") + CommandLine(step.args) + "\n";
      if (!ok) console->out += "      " + output.err.substr(0, output.err.find('\n')) + "\n";

      // A BMP is shown as a picture, beside the card when that was its source. Another file, such
      // as testcard.ppic, is shown as a link with its first bytes in hex. A step without a file
      // has just its printed text, added below.
      if (ok && EndsWith(outputFile, ".bmp")) {
        html += "<div class=\"pair\">";
        if (step.fromCard) html += Figure("testcard.bmp", "source") + "<div class=\"arrow\">&rarr;</div>";
        html += Figure(outputFile, "result") + "</div>\n";
      } else if (ok && !outputFile.empty()) {
        html += "<div class=\"pair\">" + Figure("testcard.bmp", "source") +
                "<div class=\"arrow\">&rarr;</div>" + "<div><a href=\"" + Escape(outputFile) + "\"><code>" +
                Escape(outputFile) + "</code></a><pre>" + Escape(HexHeader(outputFile)) +
                "</pre></div></div>\n";
      }
      if (!ok) {
        html += "<p class=\"fail\">Failed (exit status " + std::to_string(status) + "):</p><pre>" +
                Escape(output.err) + "</pre>\n";
      }
      if (!output.out.empty()) html += "<pre>" + Escape(output.out) + "</pre>";
      html += "</section>\n";
    }
  }
  html += "<p>" + std::to_string(worked) + " of " + std::to_string(total) +
          " steps worked.</p>\n</body></html>\n";

  std::string error;
  // Written before the directory is restored, because the name is relative to the gallery's
  // folder.
  const bool written =
      WriteFileReplacing("index.html", std::vector<uint8_t>(html.begin(), html.end()), &error);
  SetCurrentDirectoryA(previous);
  if (!written) {
    console->err += "kpx: " + dir + "\\index.html: " + error + "\n";
    return kStatusFailed;
  }
  console->out += std::to_string(worked) + " of " + std::to_string(total) + " steps worked\n";
  // Follows the style of dir: out/gallery is reported as out/gallery/index.html, and a name
  // without a forward slash gets a backslash.
  const char separator = dir.find('/') != std::string::npos ? '/' : '\\';
  console->out += "gallery: " + dir + separator + "index.html\n";
  return kStatusOk;
}
