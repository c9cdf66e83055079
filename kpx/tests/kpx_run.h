// Running kpx.exe as a child process, as a user does, in a folder of the test's own.
#ifndef KPX_KPX_TESTS_KPX_RUN_H
#define KPX_KPX_TESTS_KPX_RUN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kpx/bmp_codec.h"

struct KpxRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A fresh, empty folder for the current test, beside the test program.
std::string TestFolder();
// Runs kpx.exe (beside the test program) with args in folder; waits for it to end.
KpxRun RunKpxIn(const std::string& folder, const std::vector<std::string>& args);

bool FileExists(const std::string& path);
std::vector<uint8_t> FileBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The BMP file decoded, or a failed expectation.
::testing::AssertionResult ReadBmp(const std::string& path, BmpImage* image);

#endif
