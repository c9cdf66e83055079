// GIF files read by kpx itself: the structure of every frame (its place on the logical screen,
// its delay, its disposal and transparent entry) and the logical screen after any frame, composed
// as a viewer shows it. The system's decoder under Wine hands over each frame's own patch alone.
// Plain code: no Windows header, no host.
#ifndef KPX_KPX_FILES_GIF_H
#define KPX_KPX_FILES_GIF_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// What a frame does to the screen once the next frame is due.
enum class GifDisposal { None, Background, Previous };

struct GifFrame {
  uint32_t left = 0, top = 0, width = 0, height = 0;  // its place on the logical screen
  uint32_t delayMs = 0;                               // how long it is shown, in milliseconds
  GifDisposal disposal = GifDisposal::None;
  int transparent = -1;  // the transparent entry, or -1
  bool interlaced = false;
  // Where its colour table (3 bytes an entry; none: the global one) and its coded data start.
  size_t table = 0, tableEntries = 0, data = 0;
};

struct GifFile {
  uint32_t width = 0, height = 0;  // the logical screen
  size_t globalTable = 0, globalEntries = 0;
  std::vector<GifFrame> frames;
};

// The structure of a GIF file in memory: false with a reason in words when it is not one, or has
// no frame. A file cut short keeps the frames that are whole.
bool ReadGif(const uint8_t* data, size_t size, GifFile* gif, std::string* error);

// The logical screen after frames 0 to last (from 0), as a viewer shows it: each frame drawn at its
// place (its transparent entry leaving what is under it), and before the next frame the one
// before disposed of (None: left; Background: its place cleared to transparent; Previous: the
// screen put back as it was before it). The screen starts transparent. Words 0xAARRGGBB, rows
// from the top. Pixels a frame's data does not reach (data cut short) are not drawn.
void ComposeGif(const uint8_t* data, size_t size, const GifFile& gif, size_t last,
                std::vector<uint32_t>* screen);

#endif
