// The demo: every capability of the plug-in, one section per group of methods, on the test card,
// and a gallery page showing each result in a grid with the kpx line that made it. Each step is a
// kpx command line run in the gallery's folder exactly as a user would type it; the steps are data
// (subcommands_demo_sections.cpp). The demo works in three stages: it deletes what an earlier demo
// left, runs the steps, and builds the page.
#include <windows.h>

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "kpx/files_host.h"
#include "kpx/files_testcard.h"
#include "kpx/subcommands.h"
#include "kpx/subcommands_demo.h"

namespace {

// Makes text fit for HTML content and for attributes in double quotes. A single quote is left
// alone, so attributes built from this result must keep using double quotes.
std::string Escape(const std::string& text) {
  std::string out;
  // Each character is replaced once, on its way to a new string, so the ampersand of an entity
  // just written is not escaped again: a<b becomes a&lt;b, and a literal &lt; becomes &amp;lt;.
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

// Text escaped, and free to break after a path's separators and a list's commas as well as at
// spaces, so that no word is broken in the middle.
std::string EscapeBreakable(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    out += Escape(std::string(1, ch));
    const bool last = i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\n';
    if ((ch == '/' || ch == '\\' || ch == ',') && !last) out += "<wbr>";
  }
  return out;
}

// Prose escaped and breakable, with each web address in it (https://...) a link.
std::string EscapeLinked(const std::string& text) {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find("https://"); at != std::string::npos; at = text.find("https://", from)) {
    size_t end = text.find_first_of(" ),;\"", at);
    if (end == std::string::npos) end = text.size();
    const std::string address = text.substr(at, end - at);
    out += EscapeBreakable(text.substr(from, at - from)) + "<a href=\"" + Escape(address) + "\">" +
           EscapeBreakable(address) + "</a>";
    from = end;
  }
  return out + EscapeBreakable(text.substr(from));
}

// An argument as a user types it in a Unix shell: a path of Wine's Z: drive as the Unix path it
// is, and quoted when the shell would split or expand it.
std::string Typed(const std::string& arg) {
  std::string text = arg;
  // The first three characters must be the drive, the colon and a backslash. Z:\home\a.jpg loses
  // its first two characters and becomes /home/a.jpg. A path on another drive keeps its
  // backslashes and is quoted below because of them.
  if (text.size() >= 3 && (text[0] == 'Z' || text[0] == 'z') && text[1] == ':' && text[2] == '\\') {
    text.erase(0, 2);
    for (char& ch : text) {
      if (ch == '\\') ch = '/';
    }
  }
  // An empty argument must not be returned bare, as it would vanish from the command line; it
  // falls through and becomes a pair of quotes.
  if (!text.empty() && text.find_first_of(" \t\n'\"\\$`*?[]{}()<>|&;#~!") == std::string::npos) return text;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes in a Unix shell, so a quote in the text closes the
  // string, adds an escaped quote and opens the string again: it's becomes 'it'\''s'.
  for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

// The text is for reading and copying, in the progress lines and on the page. The steps themselves
// are run from the argument list, so the quoting done here has no effect on what the demo does.
std::string CommandLine(const std::vector<std::string>& args) {
  std::string line = "kpx";
  for (const std::string& arg : args) line += " " + Typed(arg);
  return line;
}

// The comparison is case-sensitive, so a name ending in .BMP does not count as .bmp.
bool EndsWith(const std::string& text, const char* tail) {
  const std::string t(tail);
  // The length test comes first because the sizes are unsigned: with a text shorter than the tail
  // the subtraction would wrap round to a huge position.
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// Swaps the last four characters without looking at them, so the caller must pass a name ending in
// .bmp: rotate90.bmp gives rotate90.png. WritePreview and Figure both use it, which keeps the file
// written and the file shown the same.
std::string PreviewName(const std::string& bmp) { return bmp.substr(0, bmp.size() - 4) + ".png"; }

// Creates the folder and its missing parents, outermost first. After false, RunDemo builds its
// message from GetLastError, so no other Windows call should come between the failure and that
// message. An empty path gives true and creates nothing; entering the folder is the test that
// follows.
bool MakeDirectories(const std::string& path) {
  // Counting from 1 keeps a leading separator from giving an empty prefix. For C:\a\b the prefixes
  // are C:, then C:\a, then C:\a\b, the last one because the index has reached the end of the
  // path.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      const std::string prefix = path.substr(0, i);
      // A bare drive such as C: is not a folder that can be created, and trying could fail with an
      // error other than "already exists", which would stop the walk.
      if (prefix.size() == 2 && prefix[1] == ':') continue;
      // An existing folder is the normal case for the outer parts of a path and for a repeated
      // demo. Windows gives the same error when a plain file has the name; that case shows up when
      // RunDemo tries to enter the folder.
      if (!CreateDirectoryW(WideText(prefix).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    }
  }
  return true;
}

// A picture of the gallery: its preview linking to its BMP file, shown at twice its size when small.
std::string Figure(const std::string& bmp) {
  BmpImage image;
  std::string error;
  if (!ReadBmpFile(bmp, &image, &error))
    return "<div class=\"missing\">" + Escape(bmp + ": " + error) + "</div>";
  // A small picture is shown at twice its size, its pixels kept square; any other is shown at its
  // size or smaller, scaled smoothly.
  const int32_t scale = image.width <= 130 && image.height <= 130 ? 2 : 1;
  return "<a href=\"" + Escape(bmp) + "\"><img " + (scale == 2 ? "class=\"enlarged\" " : "") + "src=\"" +
         Escape(PreviewName(bmp)) + "\" width=\"" + std::to_string(image.width * scale) + "\" height=\"" +
         std::to_string(image.height * scale) + "\" alt=\"" + Escape(bmp) +
         "\"></a><div class=\"cap\"><code>" + Escape(bmp) + "</code>, " + std::to_string(image.width) +
         " &times; " + std::to_string(image.height) + ", " + std::to_string(image.depth) + "-bit</div>";
}

// What PaintDesktop painted into the picture at bmp: when every pixel is one colour, why (no
// wallpaper; the desktop's colour as COLOR_DESKTOP gives it, which Wine need not paint), so that a
// plain box reads as what it is; empty when the picture shows more than one colour.
std::string DesktopNote(const std::string& bmp) {
  BmpImage image;
  std::string error;
  if (!ReadBmpFile(bmp, &image, &error) || image.width <= 0 || image.height <= 0) return std::string();
  const uint32_t first = BmpVisibleColor(image, 0, 0);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      if (BmpVisibleColor(image, x, y) != first) return std::string();
    }
  }
  wchar_t wallpaper[MAX_PATH] = {};
  const bool asked = SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, wallpaper, 0) != 0;
  const COLORREF desktop = GetSysColor(COLOR_DESKTOP);
  const uint32_t colour =
      uint32_t(GetRValue(desktop)) << 16 | uint32_t(GetGValue(desktop)) << 8 | GetBValue(desktop);
  std::string note = "Every pixel is " + Hex6(first) + ": ";
  if (asked && wallpaper[0] == 0) {
    note += "this desktop has no wallpaper, so PaintDesktop paints one plain colour";
  } else {
    note += "this desktop's wallpaper (" + Utf8Text(wallpaper) + ") is of that one colour";
  }
  note += " (COLOR_DESKTOP " + std::string(colour == first ? "is " : "gives ") + Hex6(colour) + ").";
  return note;
}

// Gives text for the page in either case: the dump, or the reason the file could not be read. The
// caller has no separate sign of failure and escapes the result.
std::string HexHeader(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(path, &bytes, &error)) return error;
  std::string text = std::to_string(bytes.size()) + " bytes; the header:\n";
  // Stops at 40 bytes or at the end of a shorter file, so an empty file gives just the line with
  // its size.
  for (size_t i = 0; i < bytes.size() && i < 40; ++i) {
    // Two digits and the closing null need three characters. The bytes are unsigned, so a value
    // such as FF cannot widen to more digits.
    char hex[4];
    snprintf(hex, sizeof hex, "%02X", bytes[i]);
    text += hex;
    // Bytes stand in groups of four, four groups a line: index 3 is followed by two spaces, index
    // 15 by a line break and the others by one space. Forty bytes make lines of 16, 16 and 8.
    text += (i % 4 == 3) ? (i % 16 == 15 ? "\n" : "  ") : " ";
  }
  return text;
}

// A borderless window at the screen's top left showing the test card at twice its size, for the
// screenshots to capture something of the demo's own.
class CardWindow {
 public:
  CardWindow() : card_(MakeTestCard(false)) {
    // The project's screen tests show their pattern windows under this mutex, one at a time; the
    // card waits its turn too, so that neither covers what the other captures. Past a minute it
    // is shown anyway.
    screen_ = CreateMutexA(nullptr, FALSE, "KPXPicturePluginScreenTests");
    if (screen_ != nullptr && WaitForSingleObject(screen_, 60000) == WAIT_TIMEOUT) {
      CloseHandle(screen_);
      screen_ = nullptr;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KpxCardWindow";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "kpx", WS_POPUP, 0, 0, card_.width * 2,
                              card_.height * 2, nullptr, nullptr, wc.hInstance, nullptr);
    if (window_ == nullptr) return;
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
    for (int i = 0; i < 20; ++i) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(10);
    }
    GdiFlush();
  }
  ~CardWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClassA("KpxCardWindow", GetModuleHandleA(nullptr));
    if (screen_ != nullptr) {
      ReleaseMutex(screen_);
      CloseHandle(screen_);
    }
  }
  CardWindow(const CardWindow&) = delete;
  CardWindow& operator=(const CardWindow&) = delete;

 private:
  // Static because Windows calls it with a window handle and no object; the object comes from the
  // window's user data.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
      // Null for a message that arrives while CreateWindowExA is still running, before the
      // constructor has stored the pointer.
      auto* self = reinterpret_cast<CardWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      PAINTSTRUCT paint;
      // BeginPaint also marks the area as painted. It and EndPaint are called even when there is
      // no object, because otherwise Windows would keep sending WM_PAINT for the same area.
      HDC dc = BeginPaint(window, &paint);
      if (self != nullptr) self->Paint(dc);
      EndPaint(window, &paint);
      return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
  }
  void Paint(HDC dc) {
    // The zeroed fields matter: an image size of 0 is allowed for uncompressed BI_RGB data, and no
    // colour table is needed at 32 bits.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = card_.width;
    // A positive height tells GDI that the first row in memory is the bottom row of the picture.
    // Rows stored the other way round would need a negative height here.
    info.bmiHeader.biHeight = card_.height;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits each row is exactly four bytes times the width, with no padding, so the rows
    // must be laid out that way.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, 0, 0, card_.width * 2, card_.height * 2, 0, 0, card_.width, card_.height,
                  card_.rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  }

  BmpImage card_;
  HWND window_ = nullptr;
  HANDLE screen_ = nullptr;  // the screen tests' mutex, held while the card is up
};

const char kStyle[] =
    "body{font-family:sans-serif;background:#f4f4f0;color:#222;margin:2em;overflow-wrap:break-word}"
    "@media (max-width:700px){body{margin:.5em}section{padding:.5em}}"
    "h1{font-size:1.6em}section{background:#fff;border:1px solid #ccc;border-radius:6px;padding:1em;margin:1em 0}"
    "h2{font-size:1.25em;margin:0 0 .3em}h3{font-size:1em;margin:0 0 .3em}p.note{margin:.2em 0 .6em;color:#555}"
    ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(300px,100%),1fr));gap:1em;"
    "align-items:start}"
    ".card{border:1px solid #ddd;border-radius:4px;padding:.6em;background:#fafafa;min-width:0}"
    ".card.wide{grid-column:1/-1}"
    "table.lines{border-collapse:collapse;width:100%;font-size:.85em;table-layout:auto}"
    "table.lines th,table.lines td{text-align:left;vertical-align:top;padding:.25em .6em;border-bottom:1px solid "
    "#e2e2e2;white-space:nowrap}table.lines th{background:#eee}"
    "table.lines td:last-child{font-family:monospace;width:100%;white-space:normal}"
    "table.lines tr:nth-child(even) td{background:#f6f6f6}"
    ".card.source{background:#eef4fa}"
    "img{max-width:100%;height:auto;border:1px solid #999;"
    "background:repeating-conic-gradient(#ddd 0 25%,#fff 0 50%) 0 0/16px 16px}"
    "img.enlarged{image-rendering:pixelated;image-rendering:crisp-edges}"
    ".cap{font-size:.85em;color:#444;margin-top:.3em}"
    "pre{background:#222;color:#e8e8e8;padding:.5em .7em;border-radius:4px;overflow-x:auto;font-size:.8em;"
    "white-space:pre-wrap}"
    "pre.cmd{background:#10304a;color:#fff}pre.cmd::before{content:'$ ';color:#8ab}"
    ".fail{color:#a00;font-weight:bold}.missing{color:#a00}";

// What running a step gave.
struct Outcome {
  bool ran = false;  // false when a file it needs was missing
  // Starts as success, so it says nothing about a step that was skipped; code that counts
  // successes must test ran as well.
  int status = kStatusOk;
  // The text the step printed. The page shows its ordinary output, and its error text when the
  // step failed.
  Console output;
};

// A PNG copy of a BMP for browsers, compressed by the Windows Imaging Component, 24-bit: what a
// browser shows of the BMP (its fourth bytes carry no alpha).
void WritePreview(const std::string& bmp) {
  BmpImage image;
  std::string error, summary;
  // A preview that cannot be made is left out without a message and does not change the step's
  // outcome, since the step's own result is the BMP.
  if (!ReadBmpFile(bmp, &image, &error)) return;
  PictureWriting how;
  how.format = PictureFormat::Png;
  how.depth = 24;
  PendingOutput out;
  // The order is begin, write, commit; the commit is reached only when the first two succeeded.
  if (out.Begin(PreviewName(bmp), &error) && WriteImage(image, how, &out, &summary, &error))
    out.Commit(&error);
}

// Stage one: a result left from an earlier demo must not pass for this one's.
void DeleteStaleFiles(const std::vector<Section>& sections) {
  // Covers the files that the present steps name. Others stay: a demo without a photograph does
  // not remove the photo files of an earlier one. The names are relative, so the gallery must
  // already be the current folder.
  for (const Section& section : sections) {
    for (const Step& step : section.steps) {
      if (step.output == nullptr) continue;
      // The result is ignored because on a first run there is usually nothing to delete. The
      // deletion also gives the needs test in RunSteps its meaning: a file found there was made
      // during this demo.
      DeleteFileA(step.output);
      // The preview goes along with its BMP, or an old PNG could be shown beside a new picture.
      if (EndsWith(step.output, ".bmp")) DeleteFileA(PreviewName(step.output).c_str());
    }
  }
}

// Stage two: each step in turn, the card shown on the screen for the screenshots, a PNG copy of
// each picture for browsers; one line of progress each.
// The words a line stands for that only the run knows: the photograph's invert rectangle, from the
// size of photo.bmp once it is made.
void FillInRunWords(std::vector<std::string>* args) {
  for (size_t i = 0; i < args->size(); ++i) {
    if ((*args)[i] != kPhotoRectangleWord) continue;
    BmpImage photo;
    std::string error;
    if (!ReadBmpFile("photo.bmp", &photo, &error)) continue;
    const int32_t rect[4] = {photo.width / 4, photo.height / 4, photo.width / 2, photo.height / 2};
    (*args)[i] = std::to_string(rect[0]);
    for (int k = 1; k < 4; ++k) args->insert(args->begin() + std::ptrdiff_t(i) + k, std::to_string(rect[k]));
  }
}

std::vector<std::vector<Outcome>> RunSteps(std::vector<Section>& sections, CommandLineRunner run,
                                           Console* console) {
  std::string error;
  WriteFileReplacing(kCaptionFile, std::vector<uint8_t>(kCaption, kCaption + strlen(kCaption)), &error);
  std::vector<std::vector<Outcome>> outcomes;
  std::unique_ptr<CardWindow> window;
  for (Section& section : sections) {
    outcomes.emplace_back();
    for (Step& step : section.steps) {
      const bool screenshot = step.args[0] == "screenshot";
      if (screenshot && !window) window.reset(new CardWindow());
      if (!screenshot && window) window.reset();
      Outcome outcome;
      if (step.needs != nullptr && GetFileAttributesA(step.needs) == INVALID_FILE_ATTRIBUTES) {
        console->out += "wait  " + CommandLine(step.args) + "\n      needs " + step.needs + "\n";
        outcomes.back().push_back(outcome);
        continue;
      }
      outcome.ran = true;
      FillInRunWords(&step.args);
      outcome.status = run(step.args, &outcome.output);
      const bool ok = outcome.status == kStatusOk;
      if (ok && step.output != nullptr && EndsWith(step.output, ".bmp")) WritePreview(step.output);
      console->out += std::string(ok ? "ok    " : "FAIL  ") + CommandLine(step.args) + "\n";
      if (!ok) console->out += "      " + outcome.output.err.substr(0, outcome.output.err.find('\n')) + "\n";
      outcomes.back().push_back(outcome);
    }
  }
  return outcomes;
}

// Tab-separated lines (CLASS, KIND, DECLARATION) as a table that reads across the page.
std::string LinesTable(const std::string& text) {
  // Gives every row three cells whatever the line holds, so the columns stay aligned under the
  // fixed headings.
  std::string html = "<table class=\"lines\"><tr><th>class</th><th>kind</th><th>declaration</th></tr>\n";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break ends at the end of the text. The next start is then past
    // the end, which finishes the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    html += "<tr>";
    size_t from = 0;
    for (int column = 0; column < 3; ++column) {
      // No tab is looked for in the third column, so it takes the rest of the line, with any
      // further tabs in it.
      const size_t tab = column < 2 ? line.find('\t', from) : std::string::npos;
      html += "<td>" + Escape(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from)) +
              "</td>";
      if (tab == std::string::npos) {
        // A line with too few fields is filled up with empty cells: with one tab, the second
        // column finds no other and one empty cell is added for the third.
        for (int rest = column + 1; rest < 3; ++rest) html += "<td></td>";
        break;
      }
      from = tab + 1;
    }
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

std::string StepCard(const Step& step, const Outcome& outcome) {
  std::string html = std::string("<div class=\"card") + (step.table ? " wide" : "") + "\"><h3>" +
                     Escape(step.title) + "</h3>";
  if (!step.note.empty()) html += "<p class=\"note\">" + EscapeLinked(step.note) + "</p>";
  html += "<pre class=\"cmd\">" + EscapeBreakable(CommandLine(step.args)) + "</pre>\n";
  if (!outcome.ran) {
    return html + "<p class=\"fail\">Not run: it needs " + Escape(step.needs) +
           ", which the step before did not make.</p></div>\n";
  }
  const bool ok = outcome.status == kStatusOk;
  const std::string output = step.output ? step.output : "";
  if (ok && EndsWith(output, ".bmp")) {
    html += Figure(output) + "\n";
    const std::string plain = step.args[0] == "desktop" ? DesktopNote(output) : std::string();
    if (!plain.empty()) html += "<p class=\"note\">" + Escape(plain) + "</p>\n";
  } else if (ok && !output.empty()) {
    html += "<div><a href=\"" + Escape(output) + "\"><code>" + Escape(output) + "</code></a><pre>" +
            EscapeBreakable(HexHeader(output)) + "</pre></div>\n";
  }
  if (!ok) {
    html += "<p class=\"fail\">Failed (exit status " + std::to_string(outcome.status) + "):</p><pre>" +
            EscapeBreakable(outcome.output.err) + "</pre>\n";
  }
  if (step.table && ok) return html + LinesTable(outcome.output.out) + "</div>\n";
  if (!outcome.output.out.empty()) html += "<pre>" + EscapeBreakable(outcome.output.out) + "</pre>";
  return html + "</div>\n";
}

// Stage three: one section a group, its pictures in a grid, the source first.
std::string BuildPage(const std::vector<Section>& sections, const std::vector<std::vector<Outcome>>& outcomes,
                      int worked, int total) {
  std::string html =
      std::string("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n") +
      "<title>KPXPicturePlugin: the kpx gallery</title>\n<style>" + kStyle + "</style></head><body>\n" +
      "<h1>KPXPicturePlugin at work</h1>\n<p>Every picture here was made by <code>KPXPicturePlugin.dll</code> "
      "loaded into the project's host, through the methods it registers, one section for each group of "
      "methods. Each result shows the <code>kpx</code> line that made it, run in this folder; each picture "
      "links to its BMP file (the PNG shown is a copy for browsers).</p>\n";
  for (size_t s = 0; s < sections.size(); ++s) {
    const Section& section = sections[s];
    html += "<section><h2>" + Escape(section.title) + "</h2><p class=\"note\">" +
            EscapeLinked(section.intro) + "</p>\n<div class=\"grid\">\n";
    if (section.source != nullptr)
      html += "<div class=\"card source\"><h3>The source</h3>" + Figure(section.source) + "</div>\n";
    for (size_t i = 0; i < section.steps.size(); ++i) html += StepCard(section.steps[i], outcomes[s][i]);
    html += "</div></section>\n";
  }
  return html + "<p>" + std::to_string(worked) + " of " + std::to_string(total) +
         " steps worked.</p>\n</body></html>\n";
}

}  // namespace

int RunDemo(const std::string& dir, const std::string& photo, const std::string& credit,
            CommandLineRunner run, Console* console) {
  if (!MakeDirectories(dir)) {
    console->err += "kpx: " + dir + ": cannot create the folder: " + WindowsErrorText(GetLastError()) + "\n";
    return kStatusFailed;
  }
  // The steps run in the gallery's folder: a photograph named from the current one is named in full.
  std::string photoPath = photo;
  if (!photo.empty()) {
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(WideText(photo).c_str(), MAX_PATH, full, nullptr);
    if (n > 0 && n < MAX_PATH) photoPath = Utf8Text(std::wstring(full, n));
  }
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  if (!SetCurrentDirectoryW(WideText(dir).c_str())) {
    console->err += "kpx: " + dir + ": cannot enter the folder: " + WindowsErrorText(GetLastError()) + "\n";
    return kStatusFailed;
  }
  std::vector<Section> sections = DemoSections(photoPath, credit);
  DeleteStaleFiles(sections);
  const std::vector<std::vector<Outcome>> outcomes = RunSteps(sections, run, console);
  int worked = 0, total = 0;
  for (const std::vector<Outcome>& section : outcomes) {
    for (const Outcome& outcome : section) {
      ++total;
      if (outcome.ran && outcome.status == kStatusOk) ++worked;
    }
  }
  const std::string html = BuildPage(sections, outcomes, worked, total);
  std::string error;
  const bool written =
      WriteFileReplacing("index.html", std::vector<uint8_t>(html.begin(), html.end()), &error);
  SetCurrentDirectoryW(previous);
  if (!written) {
    console->err += "kpx: " + dir + "\\index.html: " + error + "\n";
    return kStatusFailed;
  }
  console->out += std::to_string(worked) + " of " + std::to_string(total) + " steps worked\n";
  const char separator = dir.find('/') != std::string::npos ? '/' : '\\';
  console->out += "gallery: " + dir + separator + "index.html\n";
  // The page shows what failed; the status says that something did.
  return worked == total ? kStatusOk : kStatusFailed;
}
