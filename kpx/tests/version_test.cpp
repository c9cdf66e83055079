// `kpx --version` gives the release's version, the first line of the VERSION file, and names the
// build.
#include <gtest/gtest.h>

#include "kpx/tests/kpx_run.h"

namespace {

std::string VersionFile() {
  std::string path = KPX_SOURCE_DIR "/VERSION";
  if (path[0] == '/') path = "Z:" + path;  // a Unix path, as Wine's Z: drive
  const std::vector<uint8_t> bytes = FileBytes(path);
  std::string text(bytes.begin(), bytes.end());
  return text.substr(0, text.find_first_of("\r\n"));
}

// The version and which build this is, wherever --version stands on the line.
TEST(KpxVersion, IsTheVersionFileAndNamesTheBuild) {
  const std::string version = VersionFile();
  ASSERT_FALSE(version.empty());
  const std::string build = sizeof(void*) == 8 ? "the 64-bit build (x86-64" : "the 32-bit build (i686";
  const std::vector<std::string> lines[] = {
      {"--version"}, {"rotate90", "--version"}, {"info", "a.bmp", "--version"}};
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(line.back() + " after " + std::to_string(line.size() - 1) + " words");
    const KpxRun run = RunKpxIn(TestFolder(), line);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "kpx " + version + ", " + build + " kpx.exe and KPXPicturePlugin.dll)\n");
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
