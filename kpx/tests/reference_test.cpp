// docs/reference.md is kept in step with what the plug-in registers: its entries are exactly the
// lines of `kpx catalogue`, class by class and in registration order.
#include <gtest/gtest.h>

#include <algorithm>

#include "kpx/tests/kpx_run.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The text between the first pair of backquotes.
std::string Quoted(const std::string& line) {
  const size_t open = line.find('`');
  const size_t close = line.find('`', open + 1);
  return open == std::string::npos || close == std::string::npos ? std::string()
                                                                 : line.substr(open + 1, close - open - 1);
}

struct Reference {
  std::vector<std::string> entries;  // CLASS<TAB>KIND<TAB>DECLARATION, in the document's order
  std::vector<std::string> copies;   // the global copies of extension methods
};

// "## `NAME` (class)" or "(class extension)" starts a class, "## Global methods" the globals,
// "## Global copies ..." the copies ("- `DECLARATION`" lines); "### `DECLARATION`" is an entry,
// marked "(property)" or "(assignable)" where it is one.
Reference ReadReference(const std::string& text) {
  Reference reference;
  std::string owner;
  bool inCopies = false, inCode = false;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("```", 0) == 0) inCode = !inCode;
    if (inCode) continue;
    if (line.rfind("## ", 0) == 0) {
      inCopies = line.rfind("## Global copies", 0) == 0;
      owner = line.rfind("## Global", 0) == 0 ? "global" : Quoted(line);
      continue;
    }
    const std::string kind = line.find("(property)") != std::string::npos     ? "property"
                             : line.find("(assignable)") != std::string::npos ? "assignable"
                                                                              : "method";
    if (line.rfind("### `", 0) == 0) reference.entries.push_back(owner + "\t" + kind + "\t" + Quoted(line));
    if (inCopies && line.rfind("- `", 0) == 0)
      reference.copies.push_back(owner + "\t" + kind + "\t" + Quoted(line));
  }
  return reference;
}

std::string SourcePath(const std::string& relative) {
  std::string root = KPX_SOURCE_DIR;
  if (!root.empty() && root[0] == '/') root = "Z:" + root;  // a Unix path, as Wine's Z: drive
  return root + "/" + relative;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::string> OfClass(const std::vector<std::string>& lines, const std::string& owner) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.rfind(owner + "\t", 0) == 0) out.push_back(line);
  }
  return out;
}

TEST(Reference, EntriesAreExactlyTheCatalogue) {
  const std::vector<uint8_t> bytes = FileBytes(SourcePath("docs/reference.md"));
  ASSERT_FALSE(bytes.empty()) << SourcePath("docs/reference.md");
  const Reference reference = ReadReference(std::string(bytes.begin(), bytes.end()));

  const std::string folder = TestFolder();
  const KpxRun older = RunKpxIn(folder, {"catalogue", "--host-version", "4.9"});
  const KpxRun five = RunKpxIn(folder, {"catalogue", "--host-version", "5.0"});
  ASSERT_EQ(older.status, 0) << older.err;
  ASSERT_EQ(five.status, 0) << five.err;
  const std::vector<std::string> withoutCopies = Lines(older.out), withCopies = Lines(five.out);

  // One entry per declaration of a host without the copies, in registration order per class.
  for (const char* owner : {"PaletteKPX", "graphics", "Picture", "MacPictKPX", "global"}) {
    EXPECT_EQ(OfClass(reference.entries, owner), OfClass(withoutCopies, owner)) << owner;
  }
  EXPECT_EQ(Sorted(reference.entries), Sorted(withoutCopies));
  // With the copies listed too, everything a 5.0 host is given.
  std::vector<std::string> all = reference.entries;
  all.insert(all.end(), reference.copies.begin(), reference.copies.end());
  EXPECT_EQ(Sorted(all), Sorted(withCopies));
  EXPECT_EQ(reference.copies.size(), 27u);
}

}  // namespace
