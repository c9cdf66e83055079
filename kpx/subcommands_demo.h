// The demo's parts: its sections and steps as data (subcommands_demo_sections.cpp), which the
// demo (subcommands_demo.cpp) runs and shows.
#ifndef KPX_KPX_SUBCOMMANDS_DEMO_H
#define KPX_KPX_SUBCOMMANDS_DEMO_H

#include <string>
#include <vector>

// A step's line stands for these words of its own, filled in as the demo runs.
// The photograph's file, as given.
extern const char kPhotoWord[];
// LEFT TOP WIDTH HEIGHT of a rectangle in the middle of photo.bmp, half its width and height,
// found from its size once the step that makes it has run.
extern const char kPhotoRectangleWord[];

struct Step {
  std::string title;
  std::string note;
  std::vector<std::string> args;  // the kpx line, without "kpx"
  const char* output;             // the file the step writes, or null
  const char* needs;              // a file an earlier step makes, or null
  bool table;                     // its output is tab-separated lines, shown as a table across the page
};

struct Section {
  std::string title;
  std::string intro;
  const char* source;  // the picture the section's steps start from, shown first; or null
  std::vector<Step> steps;
};

// The text file that the MacPictKPX steps draw, since strings come from files, and its text.
extern const char kCaptionFile[];
extern const char kCaption[];

// Every section, in the order of the page; with a photograph (not empty), its step beside the test
// card and its own section, credited with credit.
std::vector<Section> DemoSections(const std::string& photo, const std::string& credit);

#endif
