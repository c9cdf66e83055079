// The binary interface between the host and the plug-in: the records the plug-in hands to the
// host, the records the host fills, the instance data of the plug-in's classes, and the
// signatures of the host's entry points. Every layout that differs between the builds is here,
// with its size and offset checks for each build, and nowhere else.
// Each type is said once per build: the 32-bit build's records are of interface version 5, with
// every field a 32-bit little-endian word; the 64-bit build's are of version 13, with 8-byte
// addresses, counts and Integers. The 32-bit build calls cdecl, the 64-bit one by the Windows x64
// convention (which is the only one there). Records go by address. A boolean argument or result
// travels in a register or slot of which only the low byte counts.
#ifndef KPX_CORE_ABI_H
#define KPX_CORE_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "core/rect16_kernels.h"

// Spelt __cdecl__: windows.h defines `cdecl` as nothing, which would drop the attribute (and change
// the mangled names of functions taking these pointer types) in files that include it.
#define KPX_CDECL __attribute__((__cdecl__))

extern "C" {

// Opaque host references; nil is 0.
typedef struct HostObject* ObjectRef;
typedef ObjectRef PictureRef;
typedef ObjectRef StringRef;
typedef ObjectRef GraphicsRef;
typedef ObjectRef MemoryBlockRef;

// The host's Integer: 32-bit in a 32-bit host, 64-bit in a 64-bit one. Handlers take and return
// it for every parameter and result declared "as integer", a property field with getter and setter
// -1 is one, and handles and addresses passed as Integer fit in it.
typedef intptr_t HostInteger;
typedef int32_t HostColor;  // 0x00RRGGBB in both builds
typedef uint32_t HostBool;  // low byte counts
// A record's counts and sizes: words of the record's own width (4 bytes in version 5, 8 in 13).
typedef uintptr_t HostWord;
// A Windows handle (a global memory block) as a record field or an entry-point argument.
typedef uintptr_t HostHandle;

#if defined(_WIN64)
// The 64-bit host reads records of interface version 13. Every field the plug-in does not use is 0.
enum { kPluginInterfaceVersion = 13 };

struct MethodDefinition {
  const void* handler;  // the getter, for a method that can be assigned to
  const void* setter;   // or 0
  const char* declaration;
  uint32_t flags;
  HostWord attributeCount;
  const void* attributes;
};

struct PropertyDefinition {
  const char* group;
  const char* name;
  const char* typeName;
  uint32_t flags;
  intptr_t getter;  // -1: the host reads the field itself
  intptr_t setter;  // -1: the host writes the field itself
  uint32_t fieldOffset;
  const void* editor;
  HostWord enumCount;
  const void* enumEntries;
  HostWord attributeCount;
  const void* attributes;
};

struct ClassDefinition {
  uint32_t version;
  const char* className;
  const char* superclassName;
  HostWord instanceDataSize;
  HostWord instanceDataOffset;  // written by the host
  const void* constructor;      // void (*)(ObjectRef)
  const void* destructor;       // void (*)(ObjectRef)
  const PropertyDefinition* properties;
  HostWord propertyCount;
  const MethodDefinition* methods;
  HostWord methodCount;
  const void* events;
  HostWord eventCount;
  const void* eventInstances;
  HostWord eventInstanceCount;
  const void* interfaces;
  const void* attributes;
  HostWord attributeCount;
  const void* constants;
  HostWord constantCount;
  uint32_t flags;
  const void* sharedProperties;
  HostWord sharedPropertyCount;
  const void* sharedMethods;
  HostWord sharedMethodCount;
  const void* delegates;
  HostWord delegateCount;
  const void* enums;
  HostWord enumCount;
};

// The 64-bit host's description: type 5, the DIB's global handle, the sizes, depth and the
// transparency flag, in 32 bytes. The plug-in reads type, handle, width and height, and the depth
// when it is not 0.
struct PictureDescription {
  int32_t type;
  uint32_t padding0;
  HostHandle handle;
  int32_t width;
  int32_t height;
  int32_t depth;
  uint8_t transparent;
  uint8_t padding[3];
};
#else
// The plug-in announces interface version 5 to a 32-bit host and hands it records of version 5.
enum { kPluginInterfaceVersion = 5 };

struct MethodDefinition {
  const void* handler;  // the getter, for a method that can be assigned to
  const void* setter;   // or 0
  const char* declaration;
};

struct PropertyDefinition {
  uint32_t reserved0;
  const char* name;
  const char* typeName;
  uint32_t reserved1;
  intptr_t getter;  // -1: the host reads the field itself
  intptr_t setter;  // -1: the host writes the field itself
  uint32_t fieldOffset;
  uint32_t reserved2[3];
};

struct ClassDefinition {
  uint32_t version;
  const char* className;
  const char* superclassName;
  HostWord instanceDataSize;
  HostWord instanceDataOffset;  // written by the host
  const void* constructor;      // void (*)(ObjectRef)
  const void* destructor;       // void (*)(ObjectRef)
  const PropertyDefinition* properties;
  HostWord propertyCount;
  const MethodDefinition* methods;
  HostWord methodCount;
  uint32_t reserved[7];
  // Later hosts read on past the first 72 bytes: a constant table and its count, which this
  // plug-in does not have. Part of the record, so that the words are zero by construction.
  const void* constants;
  HostWord constantCount;
};

// type 5: handle is a global memory block holding a packed DIB. A 5.0 host copies its whole
// 24-byte record, depth, transparency flag and padding included, into the one it is given; older
// hosts fill the first four words. The plug-in reads those four words, and the depth when it is not 0.
struct PictureDescription {
  int32_t type;
  HostHandle handle;
  int32_t width;
  int32_t height;
  int32_t depth;        // from 5.0 on
  uint8_t transparent;  // from 5.0 on
  uint8_t padding[3];
};
#endif

enum { kPictureTypeDib = 5 };

// The string record of hosts before 2015, as far as the plug-in reads it: the length after the
// address, the bytes one past the address at the record's second word (byte 4 of a 32-bit host's
// record). Later hosts' strings are opaque.
struct HostStringRecord {
  uint32_t hostWord0;
  const char* bufferBeforeBytes;
  uint32_t hostWord8;
  int32_t length;
};
// Whether the build's hosts may give strings as that record: 32-bit hosts before 2015 alone. Every
// 64-bit host gives StringGetCString and LenB, so the 64-bit build compiles no reading of it.
#if defined(_WIN64)
#define KPX_HOSTS_MAY_GIVE_STRING_RECORDS 0
#else
#define KPX_HOSTS_MAY_GIVE_STRING_RECORDS 1
#endif

// The instance data of the two classes, at the offset the host writes into each class record.
// Their properties are host Integers, which the host reads and writes itself, so the fields after
// each one move with its width: 4 bytes in the 32-bit build, 8 in the 64-bit one.
//
// PaletteKPX: the Count, a reserved Integer (the constructor sets it to -1), 256 HostColor
// entries (the block Mem gives).
struct PaletteData {
  HostInteger Count;  // the host property "Count", read and written by the host at offset 0
  HostInteger Reserved;
  uint32_t Colors[256];
};

// MacPictKPX: a QuickDraw picture handle (as wide as an address in either build) and its size.
struct MacPictData {
  HostInteger PicHandle;  // host property "PicHandle"; 0 for no picture
  HostInteger Width;      // host property "Width"
  HostInteger Height;     // host property "Height"
  uint8_t PictureOpen;    // a recording is open on the picture; closed before it is used
};

typedef void*(KPX_CDECL* HostResolver)(const char* name);
typedef void(KPX_CDECL* ObjectHook)(ObjectRef instance);

// Host entry points, by the names the resolver answers to.
typedef void(KPX_CDECL* RegisterPluginVersionFn)(int32_t version);
typedef void(KPX_CDECL* PluginRegisterClassFn)(ClassDefinition* definition);
typedef void(KPX_CDECL* PluginRegisterClassExtensionFn)(ClassDefinition* definition);
typedef void(KPX_CDECL* PluginRegisterMethodFn)(MethodDefinition* definition);
typedef double(KPX_CDECL* REALGetRBVersionFn)(void);
// The first host version, as REALGetRBVersion gives it, to which the plug-in registers a global copy
// of each class extension method, taking the object as its first parameter.
constexpr double kFirstHostWithGlobalCopies = 5.0;
typedef ObjectRef(KPX_CDECL* PluginNewInstanceFn)(const char* className);
typedef PictureRef(KPX_CDECL* NewPictureFn)(HostInteger width, HostInteger height, HostInteger depth);
typedef void(KPX_CDECL* LockPictureDescriptionFn)(PictureRef picture, PictureDescription* out);
typedef void(KPX_CDECL* UnlockPictureDescriptionFn)(PictureRef picture);
typedef PictureRef(KPX_CDECL* REALBuildPictureFromDIBFn)(HostHandle dibHandle, HostBool takeOver);
typedef GraphicsRef(KPX_CDECL* PluginPictureGraphicsGetterFn)(PictureRef picture);
typedef void*(KPX_CDECL* REALGraphicsDCFn)(GraphicsRef graphics);
typedef void(KPX_CDECL* DrawPicturePrimitiveFn)(void* dc, PictureRef picture, const Rect16* rect,
                                                int32_t mode);
typedef void(KPX_CDECL* REALLockObjectFn)(ObjectRef object);
typedef void(KPX_CDECL* REALUnlockObjectFn)(ObjectRef object);
typedef StringRef(KPX_CDECL* REALBuildStringFn)(const char* bytes, int32_t length);
typedef void(KPX_CDECL* REALSetStringEncodingFn)(StringRef string, uint32_t encoding);
typedef MemoryBlockRef(KPX_CDECL* PtrToMemoryBlockFn)(void* address);

// Hosts since 2015 keep strings opaque: the bytes come from StringGetCString, the length from the
// global method LenB, which REALLoadGlobalMethod(null, its prototype) gives; its result is the
// host's Integer, as wide as an address in either build.
typedef const char*(KPX_CDECL* StringGetCStringFn)(StringRef string);
typedef void*(KPX_CDECL* REALLoadGlobalMethodFn)(const char* module, const char* prototype);
typedef HostInteger(KPX_CDECL* StringLenBFn)(StringRef string);
// Hosts since 2016 draw through Direct2D: a device context got through REALGraphicsDC is given
// back with REALGraphicsReleaseDC, and a picture's description may be of another type than a DIB,
// which REALLockPictureDescription asks the host to lock as a given type (true when it did).
typedef void(KPX_CDECL* REALGraphicsReleaseDCFn)(GraphicsRef graphics);
typedef HostBool(KPX_CDECL* REALLockPictureDescriptionFn)(PictureRef picture, PictureDescription* out,
                                                          uint32_t type);

typedef void(KPX_CDECL* REALPluginMainFn)(HostResolver resolver);

}  // extern "C"

// An Integer argument as the plug-in's 32-bit arithmetic takes it: in a 64-bit host a value
// beyond 32 bits is clamped to the nearest 32-bit one (a size so clamped is refused as too large,
// a coordinate lies beyond every picture); in a 32-bit host the value itself.
constexpr int32_t ClampInteger(HostInteger value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

#if defined(_WIN64)
static_assert(sizeof(HostInteger) == 8 && sizeof(HostHandle) == 8 && sizeof(void*) == 8,
              "a 64-bit host's Integer, handles and addresses are 8 bytes");
static_assert(sizeof(MethodDefinition) == 48, "MethodDefinition of version 13 is 48 bytes");
static_assert(offsetof(MethodDefinition, declaration) == 16, "declaration at 16");
static_assert(offsetof(MethodDefinition, flags) == 24, "flags at 24");
static_assert(offsetof(MethodDefinition, attributeCount) == 32, "attributeCount at 32");
static_assert(offsetof(MethodDefinition, attributes) == 40, "attributes at 40");
static_assert(sizeof(PropertyDefinition) == 96, "PropertyDefinition of version 13 is 96 bytes");
static_assert(offsetof(PropertyDefinition, name) == 8, "name at 8");
static_assert(offsetof(PropertyDefinition, typeName) == 16, "typeName at 16");
static_assert(offsetof(PropertyDefinition, flags) == 24, "flags at 24");
static_assert(offsetof(PropertyDefinition, getter) == 32, "getter at 32");
static_assert(offsetof(PropertyDefinition, setter) == 40, "setter at 40");
static_assert(offsetof(PropertyDefinition, fieldOffset) == 48, "fieldOffset (param) at 48");
static_assert(offsetof(PropertyDefinition, editor) == 56, "editor at 56");
static_assert(offsetof(PropertyDefinition, enumCount) == 64, "enumCount at 64");
static_assert(offsetof(PropertyDefinition, enumEntries) == 72, "enumEntries at 72");
static_assert(offsetof(PropertyDefinition, attributeCount) == 80, "attributeCount at 80");
static_assert(offsetof(PropertyDefinition, attributes) == 88, "attributes at 88");
static_assert(sizeof(ClassDefinition) == 232, "ClassDefinition of version 13 is 232 bytes");
static_assert(offsetof(ClassDefinition, className) == 8, "className at 8");
static_assert(offsetof(ClassDefinition, superclassName) == 16, "superclassName at 16");
static_assert(offsetof(ClassDefinition, instanceDataSize) == 24, "instanceDataSize at 24");
static_assert(offsetof(ClassDefinition, instanceDataOffset) == 32, "instanceDataOffset at 32");
static_assert(offsetof(ClassDefinition, constructor) == 40, "constructor at 40");
static_assert(offsetof(ClassDefinition, destructor) == 48, "destructor at 48");
static_assert(offsetof(ClassDefinition, properties) == 56, "properties at 56");
static_assert(offsetof(ClassDefinition, propertyCount) == 64, "propertyCount at 64");
static_assert(offsetof(ClassDefinition, methods) == 72, "methods at 72");
static_assert(offsetof(ClassDefinition, methodCount) == 80, "methodCount at 80");
static_assert(offsetof(ClassDefinition, events) == 88, "events at 88");
static_assert(offsetof(ClassDefinition, eventInstances) == 104, "eventInstances at 104");
static_assert(offsetof(ClassDefinition, interfaces) == 120, "interfaces at 120");
static_assert(offsetof(ClassDefinition, attributes) == 128, "attributes at 128");
static_assert(offsetof(ClassDefinition, constants) == 144, "constants at 144");
static_assert(offsetof(ClassDefinition, constantCount) == 152, "constantCount at 152");
static_assert(offsetof(ClassDefinition, flags) == 160, "flags at 160");
static_assert(offsetof(ClassDefinition, sharedProperties) == 168, "sharedProperties at 168");
static_assert(offsetof(ClassDefinition, sharedMethods) == 184, "sharedMethods at 184");
static_assert(offsetof(ClassDefinition, delegates) == 200, "delegates at 200");
static_assert(offsetof(ClassDefinition, enums) == 216, "enums at 216");
static_assert(offsetof(ClassDefinition, enumCount) == 224, "enumCount at 224");
static_assert(sizeof(PictureDescription) == 32, "the 64-bit PictureDescription is 32 bytes");
static_assert(offsetof(PictureDescription, handle) == 8, "handle at 8");
static_assert(offsetof(PictureDescription, width) == 16, "width at 16");
static_assert(offsetof(PictureDescription, height) == 20, "height at 20");
static_assert(offsetof(PictureDescription, depth) == 24, "depth at 24");
static_assert(offsetof(PictureDescription, transparent) == 28, "transparent at 28");
static_assert(sizeof(PaletteData) == 1040, "PaletteKPX instance data is 1040 bytes");
static_assert(offsetof(PaletteData, Reserved) == 8 && offsetof(PaletteData, Colors) == 16,
              "the reserved Integer at 8, the colours at 16");
static_assert(sizeof(MacPictData) == 32, "MacPictKPX instance data is 32 bytes");
static_assert(offsetof(MacPictData, Width) == 8 && offsetof(MacPictData, Height) == 16 &&
                  offsetof(MacPictData, PictureOpen) == 24,
              "Width at 8, Height at 16, the open flag at 24");
#elif defined(_WIN32)
static_assert(sizeof(HostInteger) == 4 && sizeof(HostHandle) == 4 && sizeof(void*) == 4,
              "a 32-bit host's Integer, handles and addresses are 4 bytes");
static_assert(sizeof(MethodDefinition) == 12, "MethodDefinition is 12 bytes");
static_assert(sizeof(PropertyDefinition) == 40, "PropertyDefinition is 40 bytes");
static_assert(offsetof(PropertyDefinition, getter) == 16, "getter at 16");
static_assert(offsetof(PropertyDefinition, fieldOffset) == 24, "fieldOffset at 24");
static_assert(sizeof(ClassDefinition) == 80,
              "ClassDefinition is 80 bytes: zeros up to where later hosts stop reading");
static_assert(offsetof(ClassDefinition, constants) == 72, "constants at 72");
static_assert(offsetof(ClassDefinition, constantCount) == 76, "constantCount at 76");
static_assert(offsetof(ClassDefinition, instanceDataSize) == 12, "instanceDataSize at 12");
static_assert(offsetof(ClassDefinition, instanceDataOffset) == 16, "instanceDataOffset at 16");
static_assert(offsetof(ClassDefinition, properties) == 28, "properties at 28");
static_assert(offsetof(ClassDefinition, propertyCount) == 32, "propertyCount at 32");
static_assert(offsetof(ClassDefinition, methods) == 36, "methods at 36");
static_assert(offsetof(ClassDefinition, methodCount) == 40, "methodCount at 40");
static_assert(offsetof(HostStringRecord, bufferBeforeBytes) == 4 && offsetof(HostStringRecord, length) == 12,
              "the string's address at 4, its length at 12");
static_assert(sizeof(PictureDescription) == 24, "PictureDescription has room for a 5.0 host's record");
static_assert(offsetof(PictureDescription, handle) == 4, "handle at 4");
static_assert(offsetof(PictureDescription, height) == 12, "height at 12");
static_assert(offsetof(PictureDescription, depth) == 16, "depth at 16");
static_assert(offsetof(PictureDescription, transparent) == 20, "transparent at 20");
static_assert(sizeof(PaletteData) == 1032, "PaletteKPX instance data is 1032 bytes");
static_assert(offsetof(PaletteData, Reserved) == 4 && offsetof(PaletteData, Colors) == 8,
              "the reserved Integer at 4, the colours at 8");
static_assert(sizeof(MacPictData) == 16, "MacPictKPX instance data is 16 bytes");
static_assert(offsetof(MacPictData, Width) == 4 && offsetof(MacPictData, Height) == 8 &&
                  offsetof(MacPictData, PictureOpen) == 12,
              "Width at 4, Height at 8, the open flag at 12");
#endif

#endif
