// The host's count of what a loaded DLL takes from Windows, through the probe plug-in.
#include <windows.h>

#include <string.h>

#include "tests/host/host_fixture.h"

namespace {

using testhost::Invoke;
using testhost::LedgerProblems;

// Each test starts with the probe DLL newly loaded into a reset host. The probe's methods are
// called by declaration, and the host's records are then read: LedgerProblems lists what is
// outstanding at that moment, so an entry goes once the thing is given back, while HasError
// searches errors recorded when a wrong call was made.
class ImportsTest : public HostTest {
 protected:
  // The base goes first because it resets the host and sets the resolver, which has to be done
  // before the DLL is loaded. A failed ASSERT here makes GoogleTest skip the test body, so no test
  // runs without the probe.
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(testhost::LoadPlugin("host_probe.dll")) << LedgerProblems();
  }
  static int32_t Integer(const char* declaration) { return Invoke<int32_t>(nullptr, declaration); }
  // Handles travel as 32-bit integers. Tests that need the real handle widen it through intptr_t,
  // which sign-extends, before casting to the Windows type.
  static void With(const char* declaration, int32_t handle) { Invoke<void>(nullptr, declaration, handle); }
  static bool LedgerHas(const char* text) { return LedgerProblems().find(text) != std::string::npos; }
};

TEST_F(ImportsTest, BalancedWorkAndRegistrationCopiesLeaveNothing) {
  Invoke<void>(nullptr, "Balanced");
  EXPECT_EQ(LedgerProblems(), "");
}

// A registration copy may stay while the DLL is loaded, and a library it loaded too; once it is
// unloaded, either is a leak.
TEST_F(ImportsTest, WhatTheDllKeepsAfterItIsUnloadedIsNamed) {
  testhost::UnloadPlugin();
  EXPECT_EQ(LedgerProblems(), "") << "the probe frees its copy when it is unloaded";

  // Loaded a second time, because the unload above ended the load made by SetUp.
  ASSERT_TRUE(testhost::LoadPlugin("host_probe.dll"));
  Invoke<void>(nullptr, "KeepCopyAfterUnload");
  Invoke<void>(nullptr, "KeepLibrary");
  EXPECT_EQ(LedgerProblems(), "") << "both may stay while the DLL is loaded";
  testhost::UnloadPlugin();
  EXPECT_TRUE(LedgerHas("registration copy")) << LedgerProblems();
  EXPECT_TRUE(LedgerHas("of 32 bytes was not freed when it was unloaded")) << LedgerProblems();
  EXPECT_TRUE(LedgerHas("version.dll) was not freed when it was unloaded (1 reference(s))"))
      << LedgerProblems();
  // Drops the single reference the ledger has just reported. Without this, version.dll would stay
  // loaded in the test process after the test.
  FreeLibrary(GetModuleHandleW(L"version.dll"));
}

TEST_F(ImportsTest, EachThingTakenAndNotGivenBackIsNamedUntilItIs) {
  HGDIOBJ bitmap = reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(Integer("MakeBitmap")));
  EXPECT_TRUE(LedgerHas("the plug-in's CreateCompatibleBitmap object")) << LedgerProblems();
  DeleteObject(bitmap);  // the caller's to delete, as an HBITMAP handed out is
  EXPECT_EQ(LedgerProblems(), "");

  int32_t dc = Integer("KeepScreenDC");
  EXPECT_TRUE(LedgerHas("was never released (1 time(s))")) << LedgerProblems();
  With("ReleaseScreenDC", dc);
  EXPECT_EQ(LedgerProblems(), "");

  int32_t block = Invoke<int32_t>(nullptr, "AllocateBlock", 24);
  EXPECT_TRUE(LedgerHas("GlobalAlloc block")) << LedgerProblems();
  EXPECT_TRUE(LedgerHas("of 24 bytes was never freed")) << LedgerProblems();
  // Locks are counted: two locks and one unlock leave the "1 time(s)" expected below, and the
  // second unlock brings the count to zero before the block is freed.
  With("LockBlock", block);
  With("LockBlock", block);
  With("UnlockBlock", block);
  EXPECT_TRUE(LedgerHas("GlobalLock'ed 1 time(s)")) << LedgerProblems();
  With("UnlockBlock", block);
  With("FreeBlock", block);
  EXPECT_EQ(LedgerProblems(), "");
}

TEST_F(ImportsTest, UnbalancedLocksAreErrors) {
  int32_t block = Invoke<int32_t>(nullptr, "AllocateBlock", 8);
  // The block is fresh and has no lock, so this unlock has nothing to match and is an error at
  // once.
  With("UnlockBlock", block);
  EXPECT_TRUE(HasError("GlobalUnlock on")) << LedgerProblems();
  // One lock is outstanding when the block is freed, which gives the "held 1 GlobalLock(s)" in the
  // message.
  With("LockBlock", block);
  With("FreeBlock", block);
  EXPECT_TRUE(HasError("while it held 1 GlobalLock(s) on it")) << LedgerProblems();
}

TEST_F(ImportsTest, WhatIsTheHostsIsNotThePluginsToDestroy) {
  PictureRef picture = testhost::NewPicture(3, 2, 32);
  GraphicsRef graphics = testhost::PictureGraphics(picture);
  EXPECT_FALSE(Invoke<bool>(nullptr, "DeleteGraphicsDC", graphics));
  EXPECT_TRUE(HasError("DeleteDC on g1's device context, which is the host's"));
  // The refused delete must leave the context alive. GetObjectType would return 0 for a handle
  // that no longer named an object.
  EXPECT_EQ(GetObjectType(static_cast<HDC>(testhost::GraphicsDC(graphics))), static_cast<DWORD>(OBJ_MEMDC));

  int32_t block = Invoke<int32_t>(nullptr, "PictureBlock", picture);
  With("FreeBlock", block);
  EXPECT_TRUE(HasError("GlobalFree on the block of p1, which is the host's"));
  // GlobalSize returns 0 for an invalid handle, so a non-zero size shows that the host's block
  // survived the probe's GlobalFree.
  EXPECT_NE(GlobalSize(reinterpret_cast<HGLOBAL>(static_cast<intptr_t>(block))), 0u);
  testhost::Release(picture);
}

TEST_F(ImportsTest, ABlockHandedOverBecomesTheHosts) {
  // Room for a 40-byte header and the pixels: 2 by 2 at 4 bytes each is 16, so 56 bytes in all. A
  // row of 8 bytes is already a multiple of 4 and needs no padding.
  int32_t block = Invoke<int32_t>(nullptr, "AllocateBlock", 40 + 2 * 2 * 4);
  BITMAPINFOHEADER header = {};
  header.biSize = 40;
  header.biWidth = 2;
  header.biHeight = 2;
  header.biPlanes = 1;
  header.biBitCount = 32;
  HGLOBAL handle = reinterpret_cast<HGLOBAL>(static_cast<intptr_t>(block));
  memcpy(GlobalLock(handle), &header, sizeof header);
  // The lock is given back before the handover, so the block changes owner with no lock
  // outstanding.
  GlobalUnlock(handle);
  PictureRef picture = Invoke<PictureRef>(nullptr, "HandOver", block);
  ASSERT_NE(picture, nullptr);
  // FreeBlock is not called for this block: after the handover, releasing the picture is enough to
  // leave the ledger empty.
  testhost::Release(picture);
  EXPECT_EQ(LedgerProblems(), "");
}

TEST_F(ImportsTest, CallsAreCountedAndTheNthCanBeMadeToFail) {
  // Drops what was recorded while SetUp loaded the probe, so that "second call", the count of 3
  // and the exact list below are all reckoned from here.
  testhost::ClearWindowsCalls();
  ASSERT_TRUE(testhost::FailNthWindowsCall("GlobalAlloc", 2));
  int32_t first = Invoke<int32_t>(nullptr, "AllocateBlock", 8);
  int32_t second = Invoke<int32_t>(nullptr, "AllocateBlock", 8);
  int32_t third = Invoke<int32_t>(nullptr, "AllocateBlock", 8);
  EXPECT_NE(first, 0);
  EXPECT_EQ(second, 0) << "the second call fails, without reaching Windows";
  EXPECT_NE(third, 0) << "and only that one";
  EXPECT_EQ(testhost::WindowsCallCount("GlobalAlloc"), 3);
  EXPECT_EQ(testhost::WindowsCallsFailed(), 1);
  With("FreeBlock", first);
  With("FreeBlock", third);
  // The failed call is listed too, which is why three allocations stand against two frees.
  EXPECT_EQ(testhost::WindowsCalls(), (std::vector<std::string>{"GlobalAlloc", "GlobalAlloc", "GlobalAlloc",
                                                                "GlobalFree", "GlobalFree"}));
  EXPECT_EQ(LedgerProblems(), "") << "a failed allocation leaves nothing to free";

  // Giving back cannot be made to fail.
  EXPECT_FALSE(testhost::FailNthWindowsCall("GlobalFree", 1));
  EXPECT_TRUE(HasError("GlobalFree is not a call that can be made to fail"));
}

TEST_F(ImportsTest, AFailureAskedForBeforeLoadingReachesREALPluginMain) {
  // Asked for while the probe from SetUp is loaded, the failure has to outlast the load on the
  // next line, even though that load starts the counts again.
  ASSERT_TRUE(testhost::FailNthWindowsCall("GlobalAlloc", 1));
  ASSERT_TRUE(testhost::LoadPlugin("host_probe.dll"));
  EXPECT_EQ(testhost::WindowsCallCount("GlobalAlloc"), 1) << "counted afresh for the new load";
  EXPECT_EQ(testhost::WindowsCallsFailed(), 1);
}

TEST_F(ImportsTest, ObjectsOfThePluginsOwnMustBeSelectedOutInTime) {
  // The probe does the whole misuse within one call, so it is looked for among the errors and not
  // as something still held.
  Invoke<void>(nullptr, "DeleteWhileSelected");
  EXPECT_TRUE(HasError("the plug-in deleted its CreateCompatibleBitmap object")) << LedgerProblems();
  EXPECT_TRUE(HasError("while it was selected into")) << LedgerProblems();

  Invoke<void>(nullptr, "ReleaseWithPaletteSelected");
  EXPECT_TRUE(HasError("left its CreatePalette object")) << LedgerProblems();

  PictureRef picture = testhost::NewPicture(3, 2, 32);
  GraphicsRef graphics = testhost::PictureGraphics(picture);
  int32_t palette = Invoke<int32_t>(nullptr, "SelectPaletteInto", graphics);
  EXPECT_TRUE(LedgerHas("the plug-in's CreatePalette object")) << LedgerProblems();
  EXPECT_TRUE(LedgerHas("is still selected into g1's device context")) << LedgerProblems();
  // The value SelectPaletteInto returned is handed back here, and this is done while the picture
  // that owns the graphics is still alive.
  Invoke<void>(nullptr, "PutBackPalette", graphics, palette);
  EXPECT_FALSE(LedgerHas("still selected")) << LedgerProblems();
  testhost::Release(picture);

  // A stock object belongs to Windows and is not among the objects the plug-in created, so
  // deleting it is reported under a different message from the one for its own bitmap above.
  Invoke<void>(nullptr, "DeleteStockBrush");
  EXPECT_TRUE(HasError("the plug-in called DeleteObject on")) << LedgerProblems();
  EXPECT_TRUE(HasError("which it did not make")) << LedgerProblems();
}

}  // namespace
