// A host that loads, registers, calls and unloads the DLL over and over keeps nothing of it: the
// heaps hold as many blocks as before, and QuickTime.qts is no longer in the process.
#include <windows.h>

#include <string>

#include "support/quicktime_fixture.h"

namespace {

using quicktime_test::QuickTimeLoaded;

struct HeapCount {
  size_t blocks = 0;
  size_t bytes = 0;
};

// The blocks in use in the process heap, where GlobalAlloc's blocks (fixed and movable) come
// from under Wine as under Windows. (msvcrt's malloc has a heap of its own, in which the stand-in
// leaves libstdc++'s emergency exception pool, about 19 KB, each time it is loaded.)
HeapCount CountHeapBlocks() {
  HeapCount total;
  HANDLE heap = GetProcessHeap();
  if (!HeapLock(heap)) return total;
  PROCESS_HEAP_ENTRY entry = {};
  while (HeapWalk(heap, &entry)) {
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0) continue;
    ++total.blocks;
    total.bytes += entry.cbData;
  }
  HeapUnlock(heap);
  return total;
}

// What the cycles saw go wrong: the first ledger problem, and the cycles in which QuickTime.qts
// was not loaded by the QuickDraw call.
struct Seen {
  std::string problem;
  int withoutQuickTime = 0;
};

void Note(Seen* seen, const std::string& problems, const char* when) {
  if (seen->problem.empty() && !problems.empty()) seen->problem = std::string(when) + ":\n" + problems;
}

// One load of the DLL as a 5.0 host makes it (with its 27 registration copies), a global copy
// called, a QuickDraw call that loads QuickTime.qts, and the unload.
void Cycle(Seen* seen) {
  testhost::Reset();
  if (!quicktime_test::RecordInstallerFolder(quicktime_test::StandinFolder()) || !testhost::LoadPlugin()) {
    Note(seen, "the plug-in or the stand-in's folder could not be had", "loading");
    return;
  }
  PictureRef picture = testhost::NewPicture(5, 3, 32);
  PictureRef turned = testhost::Invoke<PictureRef>(nullptr, "Rotate90(o as Picture) as picture", picture);
  ObjectRef instance = testhost::NewInstance("MacPictKPX");
  StringRef text = testhost::NewString("text", 4);
  // DrawString moves the pen whether or not the instance holds a picture.
  testhost::Invoke<void>("MacPictKPX", "DrawString(s as string, x as integer, y as integer)", instance, text,
                         int32_t{3}, int32_t{4});
  seen->withoutQuickTime += QuickTimeLoaded() ? 0 : 1;
  testhost::Release(text);
  testhost::Release(instance);
  if (turned == nullptr) Note(seen, "Rotate90 gave nil", "calling");
  if (turned != nullptr) testhost::Release(turned);
  testhost::Release(picture);
  Note(seen, testhost::LedgerProblems(), "before unloading");
  testhost::UnloadPlugin();
  Note(seen, testhost::LedgerProblems(), "after unloading");
  testhost::Reset();
  // The stand-in notes each load of it in the environment, which would grow.
  SetEnvironmentVariableA(kStandinAttached, nullptr);
}

TEST(Unloading, AHundredCyclesOfLoadRegisterCallUnloadLeaveNothingBehind) {
  quicktime_test::UnloadQuickTime();
  Seen seen;
  // The first cycles pay what is paid once in a process: Wine's loader, the host's tables, and a
  // table of Wine's that grows by one 4 KB block somewhere between the 10th and the 100th.
  for (int i = 0; i < 100; ++i) Cycle(&seen);
  EXPECT_FALSE(QuickTimeLoaded()) << "the DLL kept a reference to QuickTime.qts";
  const HeapCount before = CountHeapBlocks();
  for (int i = 0; i < 100; ++i) Cycle(&seen);
  const HeapCount after = CountHeapBlocks();
  EXPECT_FALSE(QuickTimeLoaded()) << "the DLL kept a reference to QuickTime.qts";
  EXPECT_EQ(after.blocks, before.blocks) << "heap blocks left by 100 cycles";
  EXPECT_EQ(after.bytes, before.bytes) << "heap bytes left by 100 cycles";
  EXPECT_EQ(seen.withoutQuickTime, 0) << "cycles whose QuickDraw call did not load QuickTime.qts";
  EXPECT_EQ(seen.problem, "") << "the first problem of the ledger";
}

}  // namespace
