// The host's inner state, shared by its source files.
#ifndef KPX_TESTHOST_HOST_STATE_H
#define KPX_TESTHOST_HOST_STATE_H

#include <windows.h>

#include <stdio.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testhost/testhost.h"

namespace testhost::detail {

enum class Kind { Picture, Graphics, String, Instance, MemoryBlock };

struct Object;

struct PictureData {
  // packed DIB: 40-byte header, colour table, stored rows; guard zone. A picture made from a test's
  // block holds that block as it was given, its rows at pixelOffset.
  HGLOBAL block = nullptr;
  HGLOBAL foreign = nullptr;  // a type other than 5: the description's handle, not a DIB
  HGLOBAL opaque = nullptr;   // the handle of a plain lock's description of another type (2016 on)
  int32_t type = kPictureTypeDib;
  int32_t width = 0;
  int32_t height = 0;  // rows, positive
  int32_t depth = 0;
  RowOrder order = RowOrder::BottomUp;
  int32_t tableEntries = 0;
  int32_t rowBytes = 0;
  int descriptionLocks = 0;
  Object* graphics = nullptr;  // owned by the picture
  // The guard zone past the pixels: 64 bytes, or more for a picture newPicture made of another
  // size or depth than asked, so that anything written of the picture asked for lands in it.
  size_t guardBytes = 64;
  // The header, masks and table as the host wrote them, which no one else may change; and what
  // the plain lock's block of another type holds, which no one may change either.
  std::vector<uint8_t> headerBytes;
  std::vector<uint8_t> opaqueBytes;

  size_t pixelOffset = 0;  // a test's block: where its rows start
  size_t dibBytes = 0;     // a test's block: its bytes, after which the guard zone starts
  // What the description says of a test's block, when the test chose otherwise than its header.
  int32_t describedWidth = 0;
  int32_t describedHeight = 0;
  int32_t describedDepth = 0;

  size_t PixelOffset() const {
    return pixelOffset != 0 ? pixelOffset : 40 + 4 * static_cast<size_t>(tableEntries);
  }
  size_t PixelBytes() const { return static_cast<size_t>(rowBytes) * height; }
  size_t GuardOffset() const { return dibBytes != 0 ? dibBytes : PixelOffset() + PixelBytes(); }
  HGLOBAL DescriptionHandle() const { return foreign ? foreign : block; }
};

struct GraphicsData {
  Object* picture = nullptr;
  HDC dc = nullptr;
  HBITMAP section = nullptr;
  HGDIOBJ previous = nullptr;
  void* bits = nullptr;
  int dcsLent = 0;              // got through REALGraphicsDC and not yet given back (hosts since 2016)
  std::map<DWORD, int> lentTo;  // the same, by the thread that got them
};

// One host object. Its address for the plug-in is `body`; a dead object keeps its poisoned body
// for a while, so that a dead ref is told apart from an unknown one and is never mistaken for a
// new object at the same address.
struct Object {
  Kind kind;
  int serial = 0;
  int refs = 1;
  bool live = true;
  uint8_t* body = nullptr;
  size_t bodySize = 0;
  bool trapped = false;  // the body is a slot of the opaque strings' region: never read or freed
  // Instance.
  ClassDefinition* definition = nullptr;
  uint32_t dataOffset = 0;
  // String.
  char* buffer = nullptr;
  int32_t length = 0;
  uint32_t encoding = kNoEncoding;
  // Memory block.
  void* address = nullptr;
  std::unique_ptr<PictureData> picture;
  std::unique_ptr<GraphicsData> graphics;
};

struct RegisteredClass {
  ClassDefinition* definition;
  bool extension;
  uint32_t dataOffset;  // what the host wrote into a class record
};

struct PluginBlock {
  size_t bytes;
  bool permanent;  // allocated inside REALPluginMain: a registration copy
};

struct State {
  std::map<uintptr_t, std::unique_ptr<Object>> objects;  // live and recently dead, by body
  std::deque<uintptr_t> dead;                            // oldest first
  int serials[5] = {};

  double version = DefaultVersion();
  int32_t plainLockType = kPictureTypeDib;
  bool typedLockGrants = true;
  int dcsLent = 0;  // over every graphics object
#if defined(__aarch64__)
  uint32_t callerFpcr = kDefaultFpcr;
  FloatingPointState afterLastCall = {kDefaultFpcr, 0};
#else
  uint16_t callerX87Control = kDefaultX87Control;
  uint32_t callerMxcsr = kDefaultMxcsr;
  FloatingPointState afterLastCall = {kDefaultX87Control, 0, kDefaultMxcsr};
#endif
  std::map<std::string, bool> withheld;
  std::map<std::string, int> queries;
  HMODULE plugin = nullptr;

  std::vector<RegistrationCall> registrations;
  std::vector<RegisteredClass> classes;

  RowOrder newPictureOrder = RowOrder::BottomUp;
  bool emptyPictures = false;
  NewPictureAnswer newPictureAnswer = NewPictureAnswer::AsAsked;
  int answerNewPicture = 0;  // the call from now that gets newPictureAnswer, 0 for none
  int refuseNewPicture = 0;
  int refuseNewInstance = 0;
  int refuseBuildString = 0;
  int refusePictureFromDib = 0;

  std::vector<std::string> callLog;
  std::vector<DrawCall> drawCalls;
  std::vector<NewPictureCall> newPictureCalls;
  std::vector<std::string> errors;
  // Entries the plug-in called under another floating-point state than its own.
  std::vector<std::string> entriesUnderAnotherState;

  // What the loaded DLL took from Windows and has not given back (imports.cpp).
  bool inPluginMain = false;
  std::map<uintptr_t, const char*> pluginGdi;  // GDI object -> the call that made it
  std::map<uintptr_t, int> screenDCs;          // from GetDC, not yet released
  std::map<uintptr_t, PluginBlock> pluginBlocks;
  std::map<uintptr_t, int> pluginLocks;  // the plug-in's own GlobalLock count per block

  std::map<uintptr_t, int> pluginLibraries;     // modules it loaded -> references it holds
  std::map<uintptr_t, std::string> pluginKeys;  // registry keys it opened and has not closed

  // What the plug-in is shown of the process and the machine (machine.cpp), and what it asked of
  // them (imports.cpp).
  bool fakeTicks = false;
  DWORD ticks = 0;
  bool fakeProgram = false;
  std::wstring programPath;
  HKEY machineKey = nullptr;  // stands in for HKEY_LOCAL_MACHINE; the host's
  std::wstring machineKeyName;
  std::vector<std::string> libraryLoads;
  std::vector<std::string> registryOpens;

  // The loaded DLL's calls through its redirected imports, and the failures asked for.
  std::vector<const char*> windowsCalls;
  std::map<std::string, int> windowsCallCounts;
  std::map<std::string, int> failWindowsCall;  // calls to go until the one that fails
  int windowsCallsFailed = 0;
};

State& Host();

// One lock over the whole host: its ledger, its tables and every object. Every entry the plug-in
// calls, every redirected import and every function of the test's side holds it (it is
// recursive), so that the plug-in and the test may call the host from several threads at once.
// No call into the plug-in is made under it: CallerFloatingPoint lets it go for the call and
// takes it again after, so that handlers run at once and a plug-in lock of its own (QuickDraw's)
// is never taken inside the host's.
class HostLock {
 public:
  HostLock();
  ~HostLock();
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
};
// For its scope the calling thread holds no HostLock; whatever it held is taken again at the end.
class HostUnlocked {
 public:
  HostUnlocked();
  ~HostUnlocked();
  HostUnlocked(const HostUnlocked&) = delete;
  HostUnlocked& operator=(const HostUnlocked&) = delete;

 private:
  int held_;
};

// The versions from which the host behaves as later hosts do.
constexpr double kOpaqueStringsSince = 2015.0;
constexpr double kDirect2DSince = 2016.0;
// True when the host is of that version or later; for kDirect2DSince, also that it gives
// REALGraphicsReleaseDC (a test may withhold it).
bool OpaqueStrings();
bool LendsDCs();

// Object table. A body given is the object's address and is not the table's to fill or free.
Object* NewObject(Kind kind, size_t bodySize, uint8_t* body = nullptr);
Object* Find(ObjectRef ref);  // live or dead, null when unknown
// The live object of that kind (any kind for `kinds` empty); otherwise a host error naming
// `where` and null.
Object* Expect(ObjectRef ref, const char* where, std::initializer_list<Kind> kinds = {});
std::string Name(ObjectRef ref);
std::string Name(const Object* object);
void Unreference(Object* object, const char* where);
// Kind-specific end of a picture or graphics object, run when its last reference goes. A
// picture's end also ends its graphics object, which it returns for burial.
Object* DestroyPicture(Object* object);
void DestroyGraphics(Object* object);
// Frees every Windows resource of a picture without checks (Reset).
void DiscardPicture(Object* object);

// Pictures. guardBytes: at least that many guard bytes past the pixels.
Object* MakePicture(int32_t width, int32_t height, int32_t depth, RowOrder order, size_t guardBytes = 64);
// A picture from a packed DIB, checked; null with a host error when it is not valid.
Object* PictureFromDib(HGLOBAL dib);
// Fills the host's description record of its version into out: 24 bytes from 5.0 on, 16 before;
// 32 bytes in the 64-bit build. A plain lock from 2016 on describes a DIB picture as the type
// SetPlainLockType chose; asDib describes it as the DIB it is.
void LockDescription(Object* picture, void* out, bool asDib = false);
void UnlockDescription(Object* picture, const char* where);
// The graphics object of a picture, made on first use (null when GDI refuses).
Object* GraphicsOf(Object* picture);
void Draw(HDC dc, Object* picture, const Rect16& rect);
// The live picture whose block (or description block) this is, or null.
Object* PictureOwningBlock(HGLOBAL block);
// The live graphics object whose device context or bitmap this is, or null.
Object* GraphicsOwning(HGDIOBJ handle);
// Copies drawn content into the block when the description is not locked.
void SyncForReading(Object* picture);

// Ledger lines about pictures' Windows state.
void PictureProblems(const Object* picture, std::vector<std::string>* lines);
int GlobalLockCount(HGLOBAL block);

// Redirects the module's KERNEL32, USER32 and GDI32 imports to counting wrappers; the number of
// imports redirected.
int InterceptImports(HMODULE module);
// Points each import slot of the module for which `replace(dll, name, current)` gives an address at
// that address; gives the number of slots changed.
int PatchImports(HMODULE module,
                 const std::function<const void*(const char*, const char*, const void*)>& replace);
// Handles that became the host's, so that they are not counted as the plug-in's.
void ForgetHostHandles(HGDIOBJ dc, HGDIOBJ bitmap, HGLOBAL block);
void ImportProblems(std::vector<std::string>* lines);
// A newly loaded DLL's calls are counted from zero.
void ForgetWindowsCalls();
// Deletes the stand-in for HKEY_LOCAL_MACHINE, if one was made (Reset).
void DropMachineStandIn();
std::string Utf8(const std::wstring& text);

void Log(std::string text);
bool Admit(const char* entry);  // false, with a host error, for a withheld entry

// Opaque strings (2015 on): a slot of a region that no one may read, whose reads are recorded as
// host errors and then let through as reads of zeros. Arm protects the region again.
uint8_t* NewOpaqueStringSlot();
// The address of an entry that hosts give from 2015 or 2016 on, when this host's version gives it.
void* LaterHostEntry(const char* name);
void ArmOpaqueStrings();
// The device contexts lent and not given back, each a host error naming `when`; then forgotten.
void CheckLentDCs(const char* when);

// Instances (constructor run), strings and memory blocks; null when they cannot be made.
Object* MakeInstance(const char* className);
Object* MakeString(const void* bytes, int32_t length);
Object* MakeMemoryBlock(void* address);
// Drops the instances of plug-in classes without running their destructors (the plug-in goes).
void AbandonInstances();
// The registered class (or, unless classesOnly, extension) of that name, or null.
const RegisteredClass* RegisteredClassNamed(const char* className, bool classesOnly);

template <typename... A>
std::string Format(const char* format, A... args) {
  char text[512];
  snprintf(text, sizeof text, format, args...);
  return text;
}

// A global block locked for the host's own access.
class BlockView {
 public:
  explicit BlockView(HGLOBAL block) : block_(block), bytes_(static_cast<uint8_t*>(GlobalLock(block))) {}
  ~BlockView() {
    if (bytes_) GlobalUnlock(block_);
  }
  BlockView(const BlockView&) = delete;
  BlockView& operator=(const BlockView&) = delete;
  uint8_t* bytes() const { return bytes_; }

 private:
  HGLOBAL block_;
  uint8_t* bytes_;
};

}  // namespace testhost::detail

#endif
