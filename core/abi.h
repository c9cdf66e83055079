// The binary interface between the host and the plug-in: the records the plug-in hands to the
// host, the records the host fills, and the signatures of the host's entry points.
// Everything is cdecl; every field is a 32-bit little-endian word; records go by address.
// A boolean argument or result travels in a 32-bit slot of which only the low byte counts.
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

typedef int32_t HostColor;  // 0x00RRGGBB
typedef uint32_t HostBool;  // low byte counts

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
  uint32_t instanceDataSize;
  uint32_t instanceDataOffset;  // written by the host
  const void* constructor;      // void (*)(ObjectRef)
  const void* destructor;       // void (*)(ObjectRef)
  const PropertyDefinition* properties;
  uint32_t propertyCount;
  const MethodDefinition* methods;
  uint32_t methodCount;
  uint32_t reserved[7];
  // Later hosts read on past the first 72 bytes: a constant table and its count, which this
  // plug-in does not have. Part of the record, so that the words are zero by construction.
  const void* constants;
  uint32_t constantCount;
};

// type 5: handle is a global memory block holding a packed DIB. A 5.0 host copies its whole
// 24-byte record, depth, transparency flag and padding included, into the one it is given; older
// hosts fill the first four words. The plug-in reads those four words, and the depth when it is not 0.
struct PictureDescription {
  int32_t type;
  uint32_t handle;
  int32_t width;
  int32_t height;
  int32_t depth;        // from 5.0 on
  uint8_t transparent;  // from 5.0 on
  uint8_t padding[3];
};

enum { kPictureTypeDib = 5 };

// The host's string record, as far as the plug-in reads it: the length at byte 12, the bytes one
// past the address at byte 4.
struct HostStringRecord {
  uint32_t hostWord0;
  const char* bufferBeforeBytes;
  uint32_t hostWord8;
  int32_t length;
};

typedef void*(KPX_CDECL* HostResolver)(const char* name);
typedef void(KPX_CDECL* ObjectHook)(ObjectRef instance);

// Host entry points, by the names the resolver answers to.
typedef void(KPX_CDECL* RegisterPluginVersionFn)(int32_t version);
typedef void(KPX_CDECL* PluginRegisterClassFn)(ClassDefinition* definition);
typedef void(KPX_CDECL* PluginRegisterClassExtensionFn)(ClassDefinition* definition);
typedef void(KPX_CDECL* PluginRegisterMethodFn)(MethodDefinition* definition);
typedef double(KPX_CDECL* REALGetRBVersionFn)(void);
typedef ObjectRef(KPX_CDECL* PluginNewInstanceFn)(const char* className);
typedef PictureRef(KPX_CDECL* NewPictureFn)(int32_t width, int32_t height, int32_t depth);
typedef void(KPX_CDECL* LockPictureDescriptionFn)(PictureRef picture, PictureDescription* out);
typedef void(KPX_CDECL* UnlockPictureDescriptionFn)(PictureRef picture);
typedef PictureRef(KPX_CDECL* REALBuildPictureFromDIBFn)(uint32_t dibHandle, HostBool takeOver);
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
typedef intptr_t(KPX_CDECL* StringLenBFn)(StringRef string);
// Hosts since 2016 draw through Direct2D: a device context got through REALGraphicsDC is given
// back with REALGraphicsReleaseDC, and a picture's description may be of another type than a DIB,
// which REALLockPictureDescription asks the host to lock as a given type (true when it did).
typedef void(KPX_CDECL* REALGraphicsReleaseDCFn)(GraphicsRef graphics);
typedef HostBool(KPX_CDECL* REALLockPictureDescriptionFn)(PictureRef picture, PictureDescription* out,
                                                          uint32_t type);

typedef void(KPX_CDECL* REALPluginMainFn)(HostResolver resolver);

}  // extern "C"

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(MethodDefinition) == 12, "MethodDefinition is 12 bytes");
static_assert(sizeof(PropertyDefinition) == 40, "PropertyDefinition is 40 bytes");
static_assert(offsetof(PropertyDefinition, getter) == 16, "getter at 16");
static_assert(offsetof(PropertyDefinition, fieldOffset) == 24, "fieldOffset at 24");
static_assert(sizeof(ClassDefinition) == 80,
              "ClassDefinition is 80 bytes: zeros up to where later hosts stop reading");
static_assert(offsetof(ClassDefinition, constants) == 72, "constants at 72");
static_assert(offsetof(ClassDefinition, constantCount) == 76, "constantCount at 76");
static_assert(offsetof(ClassDefinition, instanceDataOffset) == 16, "instanceDataOffset at 16");
static_assert(offsetof(ClassDefinition, properties) == 28, "properties at 28");
static_assert(offsetof(ClassDefinition, methods) == 36, "methods at 36");
static_assert(offsetof(ClassDefinition, methodCount) == 40, "methodCount at 40");
static_assert(offsetof(HostStringRecord, length) == 12, "string length at 12");
#endif
static_assert(sizeof(PictureDescription) == 24, "PictureDescription has room for a 5.0 host's record");
static_assert(offsetof(PictureDescription, height) == 12, "height at 12");
static_assert(offsetof(PictureDescription, depth) == 16, "depth at 16");
static_assert(offsetof(PictureDescription, transparent) == 20, "transparent at 20");

#endif
