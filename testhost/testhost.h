// The project's own host: a strict stand-in for the BASIC host, for tests, the demo tool and the
// benchmark. It answers the plug-in's entry points, keeps the objects the plug-in and the test make
// (pictures, strings, plug-in class instances, memory blocks, graphics objects) with reference
// counts, and records anything the plug-in does that a real host would not survive or that is left
// unbalanced. Every call into the plug-in runs under a floating-point state the host chooses: by
// default 53-bit precision, round to nearest and every exception masked, as a Windows host calls.
//
// Objects are named in the call log and in the ledger by kind and serial number: p3 (picture),
// s1 (string), i2 (instance), m1 (memory block), g1 (graphics object). Serials start at 1 after
// Reset.
//
// Safe for calls from several threads at once, as today's hosts make them: one lock covers the
// host's ledger, tables and objects, and every entry, redirected import and function below holds
// it; no call into the plug-in is made under it. What a function returns by reference (the logs,
// the errors, the registrations) is for a thread to read while no other calls the host.
#ifndef KPX_TESTHOST_TESTHOST_H
#define KPX_TESTHOST_TESTHOST_H

#include <stdint.h>

#include <string>
#include <type_traits>
#include <vector>

#include "core/abi.h"

namespace testhost {

enum class RowOrder { BottomUp, TopDown };

// Forgets everything: registrations, objects (freed without running destructors), options,
// failure injection, logs and errors. A plug-in loaded with LoadPlugin is unloaded first, since
// the registrations that point into it are forgotten.
void Reset();

// The cdecl resolver to hand to REALPluginMain.
HostResolver Resolver();
// What REALGetRBVersion reports, and how the host behaves. After Reset: DefaultVersion(), the
// environment variable KPX_HOST_VERSION when it holds a number, else kFallbackVersion.
//   - from 5.0 on: the 24-byte picture description (below);
//   - from 2015 on, strings are opaque: the resolver gives StringGetCString and
//     REALLoadGlobalMethod, which gives LenB for "LenB( s as string ) as integer" (null for any
//     other prototype or module); the string record holds nothing the plug-in may read, and a
//     read of it is a host error (the read then sees zeros);
//   - from 2016 on, drawing through Direct2D: the resolver gives REALGraphicsReleaseDC, and every
//     device context got through REALGraphicsDC must be given back with it before the call into
//     the plug-in returns (a host error otherwise, and drawing with one given back is one too);
//     and REALLockPictureDescription(picture, description, 5) locks a DIB picture's description as
//     a DIB (see SetPlainLockType).
void SetVersion(double version);
double DefaultVersion();
// The build's own kind of host: 5.0 in the 32-bit build, 2021.3 in the 64-bit one (64-bit hosts
// came later).
constexpr double kFallbackVersion = sizeof(void*) == 8 ? 2021.3 : 5.0;
// The same, as a function for callers outside the host (kpx plays its build's kind of host).
double BuildHostVersion();
// From 2016 on: the type that a plain lockPictureDescription gives DIB pictures (5 after Reset;
// 14, say, as a host that keeps them for Direct2D), with a handle to a block that holds no DIB
// but the picture as Direct2D keeps it: premultiplied BGRA rows of width * 4 bytes, top row
// first (the fourth byte of a 32-bit pixel is its alpha; pictures of other depths are opaque).
// The ledger watches that block as it watches a foreign picture's. And whether
// REALLockPictureDescription grants them as DIBs (true after Reset). It never grants a picture
// made with NewForeignPicture, nor a type other than 5.
void SetPlainLockType(int32_t type);
void SetTypedLockGrants(bool grants);
// The resolver answers null for that name ("REALGetRBVersion" included; "LenB" makes
// REALLoadGlobalMethod answer null for it). A withheld entry that the plug-in still calls (through
// an address it kept) is a host error and does nothing.
void WithholdEntry(const char* name, bool withheld = true);
// How often the plug-in asked the resolver for that name.
int ResolverQueries(const char* name);

// Loads the DLL (path in UTF-8) with LoadLibraryW, redirects its KERNEL32, USER32 and GDI32 imports to
// counting wrappers (GDI objects and device contexts made, screen device contexts got, global blocks
// allocated, GlobalLock balance, objects selected, registry keys opened, libraries loaded; blocks
// allocated inside REALPluginMain are registration copies, which may stay while the DLL is
// loaded), finds "REALPluginMain" and calls it with Resolver(). False (with a host error) when the
// DLL or its export cannot be had. Unloading frees the DLL and forgets the registrations that
// point into it; an instance of a plug-in class still alive then is a host error and is dropped
// without its destructor. Once the DLL is unloaded, a registration copy it did not free, or a
// library it loaded and did not free, is in the ledger.
//
// The wrappers find as host errors: destroying what is the host's, deleting or freeing what the
// plug-in did not make, unlocking what it did not lock, deleting an object of its own while it is
// selected into a context, releasing a screen context with an object of its own still selected.
// The ledger adds what is still taken, and an object of the plug-in's left selected into a
// graphics object's context.
bool LoadPlugin(const char* path = "KPXPicturePlugin.dll");
void UnloadPlugin();
// For unit tests that link the plug-in's objects: calls the entry with Resolver().
void RunPluginMain(REALPluginMainFn entry);

// The Windows calls of the loaded DLL, counted by name through its redirected imports since it
// was loaded or since ClearWindowsCalls: CreateDCA, CreateCompatibleDC, CreateCompatibleBitmap,
// CreateDIBitmap, CreatePalette, DeleteDC, DeleteObject, GetDC, ReleaseDC, SelectObject,
// SelectPalette, GetDIBits, BitBlt, GetObjectA, GlobalAlloc, GlobalReAlloc, GlobalFree,
// GlobalLock, GlobalUnlock (those of the plug-in's imports that take or give back a Windows
// object, memory or bits), LoadLibraryExW, FreeLibrary, RegOpenKeyExW, RegCloseKey, GetTickCount
// and GetModuleFileNameW. WindowsCalls lists them in order.
int WindowsCallCount(const char* name);
std::vector<std::string> WindowsCalls();
void ClearWindowsCalls();
// Failure injection at the same seam: the Nth call from now (1-based) of the named call fails as
// Windows reports a failure (null, 0 or FALSE, with a last error), without reaching Windows; 0
// turns it off. Every call above that takes something can fail, the give-back calls (DeleteDC,
// DeleteObject, ReleaseDC, GlobalFree, GlobalUnlock) cannot: false, with a host error, for those.
// A request stays until its call comes, across LoadPlugin, and goes with Reset.
bool FailNthWindowsCall(const char* name, int n);
// How many calls have been made to fail so far.
int WindowsCallsFailed();

// What the plug-in sees of its process and of the machine, through the same seam, for tests of
// where it looks for libraries. Each holds until Reset; until then, Windows' own answers.
// The plug-in's GetTickCount answers `ticks`.
void FakeTickCount(uint32_t ticks);
// The plug-in's GetModuleFileNameW for the program answers this path (UTF-8). A buffer too
// small for it gets as many characters as it holds and no terminator, as Windows XP does.
void FakeProgramPath(const std::string& path);
// A registry key of this process's own, volatile, under HKEY_CURRENT_USER, which the plug-in's
// RegOpenKeyExW opens in place of HKEY_LOCAL_MACHINE from the first call on: empty at first,
// deleted at Reset. Parallel test processes each have their own. Writes the value `name` of type
// `type` under `subkey` of it; false when the registry refuses.
bool SetMachineValue(const wchar_t* subkey, const wchar_t* name, unsigned long type, const void* bytes,
                     unsigned long size);
// The same stand-in key, empty, without a value written.
bool UseMachineStandIn();
// The paths the plug-in gave LoadLibraryExW since it was loaded, in UTF-8, in order, each with
// " flags " and the flags in hex.
std::vector<std::string> LibraryLoads();
// The registry keys the plug-in opened since it was loaded: "HKLM\subkey" (or "other\subkey"
// under a key that is not HKEY_LOCAL_MACHINE), then " access " and the access mask in hex.
std::vector<std::string> RegistryOpens();

// The floating-point state under which the host calls into the plug-in (handlers, setters,
// property accessors, constructor and destructor hooks, REALPluginMain) from now on, until Reset:
// just before each call it clears the x87 flags and sets this x87 control word and MXCSR (whose
// bits above 15 must be 0); just after it, it records what the plug-in left, checks it, clears
// the x87 flags and puts its own state back. A call that leaves the x87 control word or the
// control bits of MXCSR (all but its six flags) other than they were set is a host error. Bit 6
// of the control word is reserved and reads back as 1, so the host sets it. After Reset: 0x027F
// (53-bit precision, round to nearest, all exceptions masked) and 0x1F80.
//
// On arm64 the state is FPCR, set and checked the same way, with the flags register FPSR cleared
// before each call and recorded after it. After Reset: FPCR 0 (round to nearest, no flush to
// zero, no trap enabled), the state Windows on arm64 runs a program in. A processor without
// trapping ignores FPCR's trap enables, as emulation does: the state is what FPCR reads back as
// once set, which CallerFpcr gives.
#if defined(__aarch64__)
constexpr uint32_t kDefaultFpcr = 0;
void SetCallerFloatingPoint(uint32_t fpcr);
uint32_t CallerFpcr();
struct FloatingPointState {
  uint32_t fpcr;
  uint32_t fpsr;  // cumulative exception flags in bits 0-4 and 7
};
#else
constexpr uint16_t kX87ReservedBit = 0x0040;
constexpr uint16_t kDefaultX87Control = 0x027F;
constexpr uint32_t kDefaultMxcsr = 0x1F80;
void SetCallerFloatingPoint(uint16_t x87Control, uint32_t mxcsr);
struct FloatingPointState {
  uint16_t x87Control;
  uint16_t x87Status;  // exception flags in bits 0-5, stack fault 6, error summary 7
  uint32_t mxcsr;      // exception flags in bits 0-5
};
#endif
// As the last call into the plug-in left it, read as soon as the call returned. A call that
// leaves no flag of its own shows the control word and MXCSR as set and no x87 flag.
FloatingPointState FloatingPointAfterLastCall();
// The entry points the plug-in called under another floating-point state than its own (x87 0x027F,
// MXCSR 0x1F80 apart from its flags; FPCR 0 on arm64), since Reset: a handler calls the host under the
// plug-in's state, whatever the host's. Not an error, since the host's own tests call entries from a plug-in
// of theirs that keeps the caller's state.
const std::vector<std::string>& EntriesUnderAnotherState();

// Registration, in the order the plug-in made it. The records are the plug-in's own.
struct RegistrationCall {
  enum Kind { Version, Class, Extension, Method } kind;
  int32_t version;              // Version
  ClassDefinition* definition;  // Class, Extension
  MethodDefinition* method;     // Method
};
const std::vector<RegistrationCall>& Registrations();
// A registered class or extension, by className; null if absent.
ClassDefinition* FindClass(const char* className);
// className: a class or extension name, or nullptr for a global method. The declaration must
// match exactly; a bare method name (no space, no parenthesis) also matches the one method of
// that name. Null if absent.
const MethodDefinition* FindMethod(const char* className, const char* declaration);

// A method declaration as the host reads it: "Name(p as type, ...) as type", the parameter list
// and the result each optional, the types lower-case.
struct Declaration {
  std::string name;                         // up to the first "(" or space
  std::vector<std::string> parameters;      // each parameter's type, in order
  std::string result;                       // "" for none
  std::vector<std::string> parameterNames;  // each parameter's name as written, in order
};
// False when the text cannot be read: null, a list without its ")", or a parameter or result
// without " as " and a type after it; only the name is filled in then.
bool ParseDeclaration(const char* text, Declaration* declaration);

namespace detail {
enum class Slot { Int, Bool, Double, Ref, Void, Unsupported };
template <typename T>
constexpr Slot SlotOf() {
  if constexpr (std::is_void_v<T>) return Slot::Void;
  else if constexpr (std::is_same_v<T, bool>) return Slot::Bool;
  else if constexpr (std::is_integral_v<T> && (sizeof(T) == 4 || sizeof(T) == sizeof(HostInteger)))
    return Slot::Int;
  else if constexpr (std::is_same_v<T, double>) return Slot::Double;
  else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) return Slot::Ref;
  else return Slot::Unsupported;
}
// How each argument travels: a boolean in a 32-bit slot whose upper bytes are garbage; a 32-bit
// integer (an Integer or a colour as tests write it) as the host's Integer, which in a 64-bit host
// is 64 bits wide and sign-extended (a colour is 0x00RRGGBB, so the handler's 32 bits are the same).
template <typename T>
struct Passed {
  using type = T;
};
#if defined(_WIN64)
template <>
struct Passed<int32_t> {
  using type = HostInteger;
};
template <>
struct Passed<uint32_t> {
  using type = HostInteger;
};
#endif
template <>
struct Passed<bool> {
  using type = uint32_t;
};
template <>
struct Passed<std::nullptr_t> {
  using type = void*;
};
template <typename T>
typename Passed<T>::type Pass(T value) {
  if constexpr (std::is_same_v<T, bool>) return 0xA5C3E700u | (value ? 1u : 0u);
  else return value;
}
template <typename R>
struct Returned {
  using type = R;
};
template <>
struct Returned<bool> {
  using type = uint32_t;
};
#if defined(_WIN64)
// An Integer result read as a 32-bit value is read whole and must fit (a colour result is a
// 32-bit value in a 64-bit register, whose upper half the handler need not clear: the test reads
// it as uint32_t).
template <>
struct Returned<int32_t> {
  using type = HostInteger;
};
#endif
// A host error when an Integer result read as 32 bits does not fit in them.
void CheckNarrowResult(HostInteger value);
// Whether the method that PrepareCall last let through declares a colour result.
bool LastResultIsColor();
template <typename R, typename Raw>
R Narrowed(Raw value) {
  if constexpr (std::is_same_v<R, int32_t> && !std::is_same_v<Raw, int32_t>) {
    // A colour is 32 bits in every host: the upper half of the register is not the handler's.
    if (LastResultIsColor()) return static_cast<int32_t>(static_cast<uint32_t>(value));
    CheckNarrowResult(value);
    return static_cast<int32_t>(value);
  } else if constexpr (std::is_integral_v<R> && sizeof(R) > 4) {
    return LastResultIsColor() ? static_cast<R>(static_cast<uint32_t>(value)) : value;
  } else {
    return value;
  }
}

// Checks the call against the method's declaration and registration, records a host error on a
// mismatch and returns null then; otherwise the handler (or setter) to call.
const void* PrepareCall(const MethodDefinition* method, bool setter, const Slot* arguments, int count,
                        Slot result);

class HostUnlocked;

// On Windows arm64 x18 holds the thread's TEB, which thread-local storage, the last error and
// the lock routines read. The arm64 Wine 8 (emulated) now and then returns from a call with x18
// overwritten: BitBlt does it every time (tests/wine/wine_bitblt_x18.cpp shows it without the
// plug-in), and waits on a lock that another thread held did it under the threads' tests. The
// host puts x18 back where it takes or lets go its lock and around its program's BitBlt: the
// thread's TEB is the one known whose stack holds the stack pointer. Nothing on x86.
#if defined(__aarch64__)
void RepairTeb();
#else
inline void RepairTeb() {}
#endif

// For its lifetime, the floating-point state chosen with SetCallerFloatingPoint: set as the last
// thing it does when made, recorded and checked, then replaced by the host's own, as the first
// thing it does when it ends. Nothing of the host's between the two may compute in floating point.
class CallerFloatingPoint {
 public:
  CallerFloatingPoint();
  ~CallerFloatingPoint();
  CallerFloatingPoint(const CallerFloatingPoint&) = delete;
  CallerFloatingPoint& operator=(const CallerFloatingPoint&) = delete;

 private:
#if defined(__aarch64__)
  uint64_t hostFpcr_, hostFpsr_;
#else
  uint16_t hostControl_;
  uint32_t hostMxcsr_;
#endif
  HostUnlocked* unlocked_;  // the host's lock, let go for the call
};

void RecordError(const std::string& text);
}  // namespace detail

// Calls the handler cdecl under the chosen floating-point state. The arguments are checked against the
// declaration (count; integer/color -> 32-bit integer, boolean -> bool, double -> double, other
// types -> refs; for a class or extension method the object comes first), and so is R against the
// declared result (void when none). A mismatch is a host error, and nothing is called; the result
// is then R(). A bool result is read from the low byte of EAX.
template <typename R, typename... A>
R Call(const MethodDefinition* method, A... args) {
  constexpr detail::Slot slots[] = {detail::SlotOf<A>()..., detail::Slot::Void};
  const void* fn = detail::PrepareCall(method, false, slots, sizeof...(A), detail::SlotOf<R>());
  if (fn == nullptr) return R();
  using Raw = typename detail::Returned<R>::type;
  auto handler =
      reinterpret_cast<Raw(KPX_CDECL*)(typename detail::Passed<A>::type...)>(const_cast<void*>(fn));
  detail::CallerFloatingPoint floatingPoint;
  if constexpr (std::is_void_v<R>) {
    handler(detail::Pass(args)...);
  } else if constexpr (std::is_same_v<R, bool>) {
    return (handler(detail::Pass(args)...) & 0xFFu) != 0;
  } else {
    const Raw result = handler(detail::Pass(args)...);
    return detail::Narrowed<R>(result);
  }
}

// Calls the setter: the handler's arguments followed by the assigned value, whose type is the
// declared result type.
template <typename... A>
void CallSetter(const MethodDefinition* method, A... args) {
  constexpr detail::Slot slots[] = {detail::SlotOf<A>()..., detail::Slot::Void};
  const void* fn = detail::PrepareCall(method, true, slots, sizeof...(A), detail::Slot::Void);
  if (fn == nullptr) return;
  auto setter =
      reinterpret_cast<void(KPX_CDECL*)(typename detail::Passed<A>::type...)>(const_cast<void*>(fn));
  detail::CallerFloatingPoint floatingPoint;
  setter(detail::Pass(args)...);
}

// A call whose argument list is chosen at run time, as a test walking the catalogue or `kpx call`
// chooses it from the declaration: the host checks the values against the declaration exactly as
// it checks Call's, and then calls the handler or setter by the build's convention (cdecl, or
// Windows x64) in the caller's floating-point state. An integer travels as the host's Integer, a
// boolean as Call passes it.
struct CallValue {
  enum Kind { kInt, kBool, kDouble, kRef } kind = kInt;
  HostInteger i = 0;  // an integer, or a colour's 0x00RRGGBB
  bool b = false;
  double d = 0;
  void* r = nullptr;
};
// What the handler gave back: its result as the register holds it, 32 bits in the 32-bit build and
// 64 in the 64-bit one (a bool in the low byte; a colour in the low 32 bits). False, with a host
// error recorded, when the values do not fit the declaration; result says how it is read:
// kInt, kBool or kRef, or anything with none for a method that gives nothing (and for a setter).
bool CallDeclared(const MethodDefinition* method, bool setter, const std::vector<CallValue>& values,
                  bool hasResult, CallValue::Kind result, uintptr_t* answer);

// FindMethod, then Call; a method that is not registered is a host error, and the result R().
template <typename R, typename... A>
R Invoke(const char* className, const char* declaration, A... args) {
  const MethodDefinition* method = FindMethod(className, declaration);
  if (method == nullptr) {
    detail::RecordError(std::string("Invoke: no method \"") + declaration + "\" in " +
                        (className ? className : "the global methods"));
    return R();
  }
  return Call<R>(method, args...);
}
template <typename... A>
void InvokeSetter(const char* className, const char* declaration, A... args) {
  const MethodDefinition* method = FindMethod(className, declaration);
  if (method == nullptr) {
    detail::RecordError(std::string("InvokeSetter: no method \"") + declaration + "\" in " +
                        (className ? className : "the global methods"));
    return;
  }
  CallSetter(method, args...);
}

// Objects. Every ref the test gets from these carries one reference that the test must Release.
void Release(ObjectRef object);  // REALUnlockObject from the test's side
int RefCount(ObjectRef object);  // 0 when not a live object
bool IsLive(ObjectRef object);

// The most bytes of pixels the host gives one picture. The 64-bit host takes every picture the
// plug-in can address: its DIB blocks have 32-bit sizes (GlobalAlloc's, and the header's
// biSizeImage), so 4 GiB less 4 KiB for the header, the colour table and the guard bytes. The
// 32-bit host keeps 1 GiB, what fits its address space beside a copy.
#if defined(_WIN64)
constexpr int64_t kLargestPictureBytes = (int64_t{4} << 30) - 4096;
constexpr const char* kLargestPictureText = "4 GiB less 4 KiB (4,294,963,200 bytes)";
#else
constexpr int64_t kLargestPictureBytes = int64_t{1} << 30;
constexpr const char* kLargestPictureText = "1 GiB (1,073,741,824 bytes)";
#endif

// Pictures: packed DIBs in movable GlobalAlloc blocks (BITMAPINFOHEADER, colour table, rows),
// description type 5, a grey-ramp colour table for depths <= 8, depths 1, 4, 8, 16 (5-5-5), 24
// and 32. Null for other depths, a size < 0, a size of 0 (unless SetMakesEmptyPictures), or more
// than kLargestPictureBytes of pixels. Fresh pixels are zero. The block holds 64 guard bytes past
// the pixels, which the ledger watches, as it watches the header and colour table before them.
PictureRef NewPicture(int32_t width, int32_t height, int32_t depth, RowOrder order = RowOrder::BottomUp);
// A picture whose description type is `type` (not 5): its description's handle is a lockable
// global block that does not hold a DIB (filled with 0xCD). The host still draws it from a real
// DIB of the given depth kept behind it, which the pixel accessors below read and write.
PictureRef NewForeignPicture(int32_t width, int32_t height, int32_t depth, int32_t type);
// A picture whose block holds a packed DIB as the test laid it out, byte for byte, followed by the
// guard zone: a header of 40 bytes or more, and whatever masks and colour table the test put
// before the rows, which the host takes to start at pixelOffset (it keeps no colour table of its
// own: ColorTable is empty and ColorAt refuses depths of 8 bits or less). The host draws it with
// GDI, header and all. The description gives the header's width, number of rows and bit count, or
// those given here when not 0, which need not agree with the header. Null, with a host error, when
// the header's size, width, height or depth is not one the host keeps or the rows do not end
// within the bytes.
PictureRef NewPictureFromBlock(const std::vector<uint8_t>& dib, size_t pixelOffset,
                               int32_t describedWidth = 0, int32_t describedHeight = 0,
                               int32_t describedDepth = 0);
// Row order of the pictures that newPicture makes from now on (bottom-up after Reset).
void SetNewPictureRowOrder(RowOrder order);
// Whether newPicture and NewPicture make pictures 0 wide or 0 high (false after Reset): a
// 40-byte header and no pixels. A graphics object of such a picture has a device context that
// draws nothing.
void SetMakesEmptyPictures(bool makes);
// What the Nth newPicture(W, H, D) from now (1-based; 0 turns it off) answers with, as a host
// that keeps its own sizes or depths may: W + 2 x H + 3; W - 2 x H - 1 (each at least 1, so a
// side of 1 stays); or a picture of W x H at 24 or at 16 bits. That picture's guard zone holds as
// many bytes past its pixels as the 32-bit picture of W x H asked for would hold, and 64 more, so
// that a plug-in writing the picture it asked for writes into the guard zone, which the ledger
// watches. Goes with Reset.
enum class NewPictureAnswer { AsAsked, Larger, Smaller, Depth24, Depth16 };
void AnswerNthNewPicture(int n, NewPictureAnswer answer);
struct PictureInfo {
  int32_t width, height, depth, type;
  RowOrder order;
  HostHandle block;  // the handle lockPictureDescription hands out
  int descriptionLocks;
};
// Host-side view, syncing drawn content first.
PictureInfo Describe(PictureRef picture);
// The handle a plain lockPictureDescription of the picture hands out in this host now: its DIB's
// block, a foreign picture's description block, or from 2016 on the block of the type set with
// SetPlainLockType (made if need be, and filled as at a first lock).
HostHandle PlainLockHandle(PictureRef picture);
// The picture's graphics object (made on first use, no reference for the caller) and its device
// context, as the plug-in's pluginPictureGraphicsGetter and REALGraphicsDC give them; not logged.
GraphicsRef PictureGraphics(PictureRef picture);
void* GraphicsDC(GraphicsRef graphics);

// Stored-row pixel access (row 0 = first stored row). While the picture's description is locked
// the block is what counts; otherwise drawn content is synced into it first.
std::vector<uint32_t> ReadPixels32(PictureRef picture);  // depth 32 only, width * height words
void WritePixels32(PictureRef picture, const std::vector<uint32_t>& words);
std::vector<uint8_t> ReadRowBytes(PictureRef picture);  // any depth: all stored rows, padded
void WriteRowBytes(PictureRef picture, const std::vector<uint8_t>& bytes);
// The whole packed DIB: header, table and rows, up to the guard zone.
std::vector<uint8_t> ReadBlockBytes(PictureRef picture);
// 0x00RRGGBB of a stored pixel, any depth (colour table looked up for depths <= 8).
uint32_t ColorAt(PictureRef picture, int32_t row, int32_t column);
// The colour table as 0x00RRGGBB entries (empty for depths above 8).
std::vector<uint32_t> ColorTable(PictureRef picture);

// Plug-in class instances, as PluginNewInstance makes them (constructor run).
ObjectRef NewInstance(const char* className);
uint8_t* InstanceData(ObjectRef instance);  // object + the class's recorded instanceDataOffset
// Through the class's PropertyDefinition: the field itself for getter/setter -1 (a host Integer:
// 4 bytes in the 32-bit build, 8 in the 64-bit one, aligned to its width), else the accessor,
// called under the chosen floating-point state.
HostInteger GetProperty(ObjectRef instance, const char* name);
void SetProperty(ObjectRef instance, const char* name, HostInteger value);

// Strings, reference counted: before 2015 in the record layout the plug-in reads (length at byte
// 12, bytes one past the address at byte 4; 20 and 8 in the 64-bit build); from 2015 on opaque
// (see SetVersion).
StringRef NewString(const void* bytes, int32_t length);
std::string StringBytes(StringRef string);
constexpr uint32_t kNoEncoding = 0xFFFFFFFFu;  // before REALSetStringEncoding
uint32_t StringEncoding(StringRef string);

// Memory blocks from PtrToMemoryBlock.
void* MemoryBlockAddress(MemoryBlockRef block);

// Failure injection: the Nth call from now (1-based) of newPicture / PluginNewInstance /
// REALBuildString gives nil; 0 turns it off.
void RefuseNthNewPicture(int n);
void RefuseNthNewInstance(int n);
void RefuseNthBuildString(int n);
// The Nth REALBuildPictureFromDIB from now gives nil, as a host short of memory would; the block
// is still taken over (freed).
void RefuseNthPictureFromDib(int n);

// Every entry-point call from the plug-in, as text with its arguments, in order, e.g.
// "newPicture(10,10,8)", "lockPictureDescription(p3)", "drawPicturePrimitive(dc,p1,0,0,20,30,0)"
// (top,left,bottom,right,mode; "dc" for a device context of this host's graphics objects),
// "REALBuildPictureFromDIB(flag=1)". Calls from the test's side are not logged. DrawCalls and
// NewPictureCalls below are the same calls as records; ClearCallLog forgets all three, so that a
// long run keeps no more than it needs.
const std::vector<std::string>& CallLog();
void ClearCallLog();
struct DrawCall {
  PictureRef picture;
  Rect16 rect;
  int32_t mode;
};
const std::vector<DrawCall>& DrawCalls();
struct NewPictureCall {
  int32_t width, height, depth;
  PictureRef result;
};
const std::vector<NewPictureCall>& NewPictureCalls();

// Host errors: anything the plug-in did that a real host would not survive or that is
// unbalanced: an unknown, dead or nil ref passed to an entry, an unlock without a lock, a refcount
// going below zero, an invalid DIB given to REALBuildPictureFromDIB, a call of a withheld entry,
// argument mismatches in Call, a picture dropped while locked, a loaded DLL destroying what is
// the host's (a picture's block, a graphics object's device context or bitmap; refused) or
// unlocking a block it did not lock.
const std::vector<std::string>& Errors();
// Empty when balanced, else one line per problem: live objects still alive, description locks
// not undone, host picture blocks left GlobalLock'ed or written past their pixels, a foreign
// picture's description block written (these two are also host errors when the picture goes),
// what a DLL loaded with LoadPlugin took from Windows and has not given back (a GDI object
// deleted by the test, such as an HBITMAP handed out, no longer counts), then every host error.
std::string LedgerProblems();

}  // namespace testhost

#endif
