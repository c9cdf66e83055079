// kpx_faults.exe: kpx built for tests, the shipped kpx.exe with faults injected as the
// environment asks, before the command runs:
//   KPX_TEST_FAIL=file-picture:N  the Nth picture kpx makes for a file fails as though memory had
//                                 run out;
//   KPX_TEST_FAIL=new-picture:N   the project's host refuses the plug-in's Nth new picture in each
//                                 session, as a host short of memory would.
// The shipped kpx.exe reads no such variable. kpx's tests run this program whenever they set one
// (kpx/tests/kpx_run.h).
#include <stdlib.h>
#include <string.h>

#include "kpx/driver.h"
#include "kpx/files_host.h"
#include "kpx/session.h"

int wmain(int argc, wchar_t** argv) {
  const char* fail = getenv("KPX_TEST_FAIL");
  if (fail != nullptr && strncmp(fail, "file-picture:", 13) == 0) FailNthFilePicture(atoi(fail + 13));
  if (fail != nullptr && strncmp(fail, "new-picture:", 12) == 0)
    RefuseNthNewPictureInEachSession(atoi(fail + 12));
  return KpxMain(argc, argv);
}
