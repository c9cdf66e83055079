// Running kpx.exe as a child process, as a user does, in a folder of the test's own.
#ifndef KPX_KPX_TESTS_KPX_RUN_H
#define KPX_KPX_TESTS_KPX_RUN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kpx/files_bmp.h"

struct KpxRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Paths and arguments are UTF-8, given to Windows as UTF-16.
// A fresh, empty folder for the current test, beside the test program.
std::string TestFolder();
// Runs kpx.exe (beside the test program) with args in folder; waits for it to end. Standard input
// is the file input when one is named, and environment entries ("NAME=value") are added to kpx's.
// With an entry KPX_TEST_FAIL=..., it runs kpx_faults.exe, the build of kpx that injects faults.
KpxRun RunKpxIn(const std::string& folder, const std::vector<std::string>& args,
                const std::string& input = "", const std::vector<std::string>& environment = {});

bool FileExists(const std::string& path);
std::vector<uint8_t> FileBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The BMP file decoded, or a failed expectation.
::testing::AssertionResult ReadBmp(const std::string& path, BmpImage* image);

#endif
