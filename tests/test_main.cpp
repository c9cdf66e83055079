// The entry point of every test program built for Windows.
//
// Under Wine, a statically linked mingw program now and then crashes in the runtime's own exit
// path (after its last test has passed and its results are written) when many start at once.
// Nothing of ours runs there: the results are final when RUN_ALL_TESTS returns, so the program
// flushes them and ends at once, without the runtime's teardown.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  fflush(stdout);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  return status;
}
