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

// One load of the DLL as a 5.0 host makes it (with its 27 registration copies), a global copy
// called, a QuickDraw call that loads QuickTime.qts, and the unload.
void Cycle() {
  testhost::Reset();
  ASSERT_TRUE(quicktime_test::RecordInstallerFolder(quicktime_test::StandinFolder()));
  ASSERT_TRUE(testhost::LoadPlugin());
  PictureRef picture = testhost::NewPicture(5, 3, 32);
  PictureRef turned = testhost::Invoke<PictureRef>(nullptr, "Rotate90(o as Picture) as picture", picture);
  EXPECT_NE(turned, nullptr);
  ObjectRef instance = testhost::NewInstance("MacPictKPX");
  StringRef text = testhost::NewString("text", 4);
  // DrawString moves the pen whether or not the instance holds a picture.
  testhost::Invoke<void>("MacPictKPX", "DrawString(s as string, x as integer, y as integer)", instance, text,
                         int32_t{3}, int32_t{4});
  EXPECT_TRUE(QuickTimeLoaded());
  testhost::Release(text);
  testhost::Release(instance);
  testhost::Release(turned);
  testhost::Release(picture);
  EXPECT_EQ(testhost::LedgerProblems(), "");
  testhost::UnloadPlugin();
  EXPECT_EQ(testhost::LedgerProblems(), "") << "after unloading";
  testhost::Reset();
  // The stand-in notes each load of it in the environment, which would grow.
  SetEnvironmentVariableA(kStandinAttached, nullptr);
}

TEST(Unloading, AHundredCyclesOfLoadRegisterCallUnloadLeaveNothingBehind) {
  quicktime_test::UnloadQuickTime();
  // The first cycles pay what is paid once in a process: Wine's loader, the host's tables, and a
  // table of Wine's that grows by one 4 KB block somewhere between the 10th and the 100th.
  for (int i = 0; i < 100 && !::testing::Test::HasFailure(); ++i) Cycle();
  ASSERT_FALSE(QuickTimeLoaded());
  const HeapCount before = CountHeapBlocks();
  for (int i = 0; i < 100 && !::testing::Test::HasFailure(); ++i) Cycle();
  const HeapCount after = CountHeapBlocks();
  EXPECT_FALSE(QuickTimeLoaded()) << "the DLL kept a reference to QuickTime.qts";
  EXPECT_EQ(after.blocks, before.blocks) << "heap blocks left by 100 cycles";
  EXPECT_EQ(after.bytes, before.bytes) << "heap bytes left by 100 cycles";
}

}  // namespace
