// The entry point of every test program built for Windows.
//
// Under Wine a process now and then dies of a signal in Wine's own teardown, after its last
// result is written, when many start at once. The program therefore writes its final status to
// the file that scripts/wine-run.sh names in KPX_EXIT_FILE, so that such a death does not pass for
// a failure, and ends at once without the runtime's teardown: nothing of ours runs there.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  fflush(stdout);
  fflush(stderr);
  if (const char* path = getenv("KPX_EXIT_FILE")) {
    if (FILE* file = fopen(path, "w")) {
      fprintf(file, "%d\n", status);
      fclose(file);
    }
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  return status;
}
