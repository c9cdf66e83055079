// `kpx --version` gives the release's version, the first line of the VERSION file.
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

TEST(KpxVersion, IsTheVersionFile) {
  const std::string version = VersionFile();
  ASSERT_FALSE(version.empty());
  const KpxRun run = RunKpxIn(TestFolder(), {"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "kpx " + version + "\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
