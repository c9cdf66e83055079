// How kpx.exe fails: one table of failure cases, each with its status and its one-line message,
// and no output file left behind. A lack of memory is made by injection (KPX_TEST_FAIL, which
// kpx_faults.exe, the build of kpx made for tests, reads): kpx's own picture for a file fails, or
// the host refuses the plug-in a new picture, as a host short of memory does.
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include "kpx/files_bmp.h"
#include "kpx/files_host.h"
#include "kpx/files_testcard.h"
#include "kpx/tests/kpx_run.h"
#include "kpx/tests/picture_fixtures.h"

namespace {

struct FailureCase {
  const char* what;
  std::vector<std::string> line;
  const char* fail;  // KPX_TEST_FAIL, or null
  int status;
  const char* message;  // the whole first line of standard error
};

class KpxFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TestFolder();
    WriteBytes(Path("card.bmp"), EncodeBmp(MakeTestCard(false)));
    // An 8-bit palette picture, 13 x 7, every pixel its own entry.
    std::vector<uint8_t> head = InfoHeader(kFixtureWidth, kFixtureHeight, 8, 0, 91, 16 * 7);
    for (uint32_t i = 0; i < 91; ++i) Append32(&head, FixtureColor(i));
    std::vector<uint8_t> rows(16 * 7, 0);
    for (int32_t r = 0; r < 7; ++r) {
      for (int32_t x = 0; x < 13; ++x) rows[size_t(r) * 16 + size_t(x)] = uint8_t(r * 13 + x);
    }
    palette_ = BmpFile(head, rows);
    WriteBytes(Path("palette.bmp"), palette_);
  }
  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
  std::string folder_;
  std::vector<uint8_t> palette_;
};

TEST_F(KpxFailures, EachFailureHasItsStatusAndItsMessageInWords) {
  CreateDirectoryW(WideText(Path("folder")).c_str(), nullptr);
  CreateDirectoryW(WideText(Path("folder.bmp")).c_str(), nullptr);
  // A picture string whose header claims 0xFFFFFFFF x 0xFFFFFFFF pixels in 40 bytes: the product
  // does not fit 64 bits.
  std::vector<uint8_t> huge = {'P', 'P', 'I', 'C'};
  for (uint32_t field : {40u, 0xFFFFFFFFu, 0xFFFFFFFFu, 32u, 40u}) {
    for (int shift = 24; shift >= 0; shift -= 8) huge.push_back(uint8_t(field >> shift));
  }
  huge.resize(40, 0);
  WriteBytes(Path("huge.ppic"), huge);
  const FailureCase cases[] = {
      {"kpx's picture of a BMP",
       {"rotate90", "card.bmp", "out.bmp"},
       "file-picture:1",
       6,
       "kpx rotate90: not enough memory for a 241 x 161 picture"},
      {"kpx's picture of a palette BMP",
       {"clone", "palette.bmp", "out.bmp"},
       "file-picture:1",
       6,
       "kpx clone: not enough memory for a 13 x 7 picture"},
      {"the host refuses Rotate90's picture",
       {"rotate90", "card.bmp", "out.bmp"},
       "new-picture:1",
       6,
       "kpx rotate90: the plug-in's Rotate90 gave nil: the host refused it a new 161 x 241 32-bit picture: not"
       " enough memory for a 161 x 241 picture"},
      {"the host refuses Rotate's second picture",
       {"rotate", "30", "card.bmp", "out.bmp"},
       "new-picture:2",
       6,
       "kpx rotate: the plug-in's Rotate gave nil: the host refused it a new 284 x 161 32-bit picture: not enough"
       " memory for a 284 x 161 picture"},
      {"a picture string whose size overflows",
       {"from-ppic", "huge.ppic", "out.bmp"},
       nullptr,
       1,
       "kpx: huge.ppic: its pixels run past the end of the file"},
      // Small 1-bit pictures whose rows at 32 bits do not fit a BMP, or 32 bits at all.
      {"a BMP row past 32 bits",
       {"newpicture", "600000000", "1", "1", "--depth", "32", "out.bmp"},
       nullptr,
       1,
       "kpx: out.bmp: too large for a BMP file"},
      {"a PNG row past 32 bits",
       {"newpicture", "1100000000", "1", "1", "out.png"},
       nullptr,
       1,
       "kpx: out.png: a row of 1100000000 pixels is too wide for the encoder"},
      {"a folder to read", {"clone", "folder", "out.bmp"}, nullptr, 1, "kpx: folder: is a folder"},
      {"a folder to write", {"clone", "card.bmp", "folder.bmp"}, nullptr, 1, "kpx: folder.bmp: is a folder"},
      {"a file that is not there",
       {"clone", "absent.bmp", "out.bmp"},
       nullptr,
       1,
       "kpx: absent.bmp: cannot open: File not found"},
      {"a folder that is not there",
       {"clone", "card.bmp", "nowhere\\out.bmp"},
       nullptr,
       1,
       "kpx: nowhere\\out.bmp: cannot create: Path not found"},
      {"Invert's own answer on a palette picture",
       {"invert", "--keep-depth", "0", "0", "5", "5", "palette.bmp", "out.bmp"},
       nullptr,
       3,
       "kpx invert: the plug-in's Invert gave false: the picture's pixels could not be locked (it inverts 32- and"
       " 24-bit pictures in place; `kpx bitmap` makes a 32-bit one)"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> environment;
    if (c.fail != nullptr) environment.push_back(std::string("KPX_TEST_FAIL=") + c.fail);
    const KpxRun run = RunKpxIn(folder_, c.line, "", environment);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, std::string(c.message) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(FileExists(Path("out.bmp")));
    EXPECT_FALSE(FileExists(Path("out.bmp.kpx-tmp")));
    EXPECT_EQ(run.err.find("Windows error"), std::string::npos);
  }
}

// Faults are injected only by kpx_faults.exe, the build made for tests: the shipped kpx.exe, run
// with the same variables in its environment, does the work.
TEST_F(KpxFailures, TheShippedKpxTakesNoInjectedFault) {
  for (const char* fail : {"file-picture:1", "new-picture:1"}) {
    SCOPED_TRACE(fail);
    ASSERT_TRUE(SetEnvironmentVariableA("KPX_TEST_FAIL", fail));
    const KpxRun run = RunKpxIn(folder_, {"rotate90", "card.bmp", "out.bmp"});
    SetEnvironmentVariableA("KPX_TEST_FAIL", nullptr);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(FileExists(Path("out.bmp")));
    DeleteFileW(WideText(Path("out.bmp")).c_str());
  }
}

TEST_F(KpxFailures, AnOutputThatCannotBeReplacedSaysWhyInWords) {
  WriteBytes(Path("held.bmp"), {1, 2, 3});
  // Held open, shared with nobody: the temporary file cannot be moved over it.
  HANDLE file =
      CreateFileW(WideText(Path("held.bmp")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const KpxRun run = RunKpxIn(folder_, {"clone", "card.bmp", "held.bmp"});
  CloseHandle(file);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kpx: held.bmp: cannot replace: Access denied\n");
  EXPECT_EQ(run.err.find("Windows error"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find_first_of("0123456789"), std::string::npos) << "words, not a number: " << run.err;
  EXPECT_EQ(FileBytes(Path("held.bmp")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(FileExists(Path("held.bmp.kpx-tmp")));
}

TEST_F(KpxFailures, InvertOnAPalettePictureInvertsA32BitCopyAndSaysSo) {
  const KpxRun run = RunKpxIn(folder_, {"invert", "2", "1", "5", "3", "palette.bmp", "out.bmp"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(
      run.err.find("kpx invert: palette.bmp is an 8-bit picture, which the plug-in's Invert leaves alone:"
                   " inverted a 32-bit copy made by its Clone"),
      std::string::npos)
      << run.err;
  BmpImage source, out;
  std::string error;
  ASSERT_TRUE(DecodeBmp(palette_.data(), palette_.size(), &source, &error)) << error;
  ASSERT_TRUE(ReadBmp(Path("out.bmp"), &out));
  // No fourth byte in the file: 24 bits.
  EXPECT_EQ(out.depth, 24);
  for (int32_t r = 0; r < 7; ++r) {
    for (int32_t x = 0; x < 13; ++x) {
      const bool inside = x >= 2 && x < 7 && r >= 1 && r < 4;
      const uint32_t before = BmpStoredColor(source, r, x);
      ASSERT_EQ(BmpStoredColor(out, r, x), inside ? ~before & 0xFFFFFF : before) << x << "," << r;
    }
  }
}

}  // namespace
