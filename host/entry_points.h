// The host's entry points, found by name through the resolver on first use and kept.
// An entry the resolver does not supply calls nothing and yields 0 (nil, 0.0); its lookup is
// tried again at the next use.
#ifndef KPX_HOST_ENTRY_POINTS_H
#define KPX_HOST_ENTRY_POINTS_H

#include "core/abi.h"

// Every entry the plug-in calls, with the type of its address: the line gives the entry's name
// (the resolver's and host::'s), its index (kEntry<name>) and how it is called. PLAIN entries are
// called as they are; a WRAPPED one has a wrapper below, which does more than pass the call on.
// clang-format off
#define KPX_HOST_ENTRIES(PLAIN, WRAPPED)                                   \
  PLAIN(RegisterPluginVersion, RegisterPluginVersionFn)                    \
  PLAIN(PluginRegisterClass, PluginRegisterClassFn)                        \
  PLAIN(PluginRegisterClassExtension, PluginRegisterClassExtensionFn)      \
  PLAIN(PluginRegisterMethod, PluginRegisterMethodFn)                      \
  PLAIN(REALGetRBVersion, REALGetRBVersionFn)                              \
  PLAIN(PluginNewInstance, PluginNewInstanceFn)                            \
  PLAIN(newPicture, NewPictureFn)                                          \
  WRAPPED(lockPictureDescription, LockPictureDescriptionFn)                \
  PLAIN(unlockPictureDescription, UnlockPictureDescriptionFn)              \
  WRAPPED(REALBuildPictureFromDIB, REALBuildPictureFromDIBFn)              \
  PLAIN(pluginPictureGraphicsGetter, PluginPictureGraphicsGetterFn)        \
  PLAIN(REALGraphicsDC, REALGraphicsDCFn)                                  \
  PLAIN(drawPicturePrimitive, DrawPicturePrimitiveFn)                      \
  PLAIN(REALLockObject, REALLockObjectFn)                                  \
  PLAIN(REALUnlockObject, REALUnlockObjectFn)                              \
  WRAPPED(REALBuildString, REALBuildStringFn)                              \
  PLAIN(REALSetStringEncoding, REALSetStringEncodingFn)                    \
  PLAIN(PtrToMemoryBlock, PtrToMemoryBlockFn)                              \
  PLAIN(StringGetCString, StringGetCStringFn)                              \
  PLAIN(REALLoadGlobalMethod, REALLoadGlobalMethodFn)                      \
  PLAIN(REALGraphicsReleaseDC, REALGraphicsReleaseDCFn)                    \
  WRAPPED(REALLockPictureDescription, REALLockPictureDescriptionFn)
// clang-format on

#define KPX_HOST_ENTRY_INDEX(name, type) kEntry##name,
enum HostEntry { KPX_HOST_ENTRIES(KPX_HOST_ENTRY_INDEX, KPX_HOST_ENTRY_INDEX) kHostEntryCount };
#undef KPX_HOST_ENTRY_INDEX

// Stores the resolver and forgets every cached address.
void SetHostResolver(HostResolver resolver);

// The entry's address, or null when the host has none by that name.
void* LookupHostEntry(HostEntry entry);

// Calls through the cache, each named as the host names the entry.
namespace host {

namespace detail {
template <HostEntry entry>
struct EntryType;
#define KPX_HOST_ENTRY_TYPE(name, type) \
  template <>                           \
  struct EntryType<kEntry##name> {      \
    using Fn = type;                    \
  };
KPX_HOST_ENTRIES(KPX_HOST_ENTRY_TYPE, KPX_HOST_ENTRY_TYPE)
#undef KPX_HOST_ENTRY_TYPE

// The entry's address as its type, or null.
template <HostEntry entry>
typename EntryType<entry>::Fn Entry() {
  return reinterpret_cast<typename EntryType<entry>::Fn>(LookupHostEntry(entry));
}

// The entry called with the arguments its type takes; without the entry nothing is called and
// the result is R(): 0, nil, 0.0.
template <HostEntry entry, typename Fn = typename EntryType<entry>::Fn>
struct Through;
template <HostEntry entry, typename R, typename... A>
struct Through<entry, R(KPX_CDECL*)(A...)> {
  static R KPX_CDECL Call(A... arguments) {
    auto fn = Entry<entry>();
    if (fn == nullptr) return R();
    return fn(arguments...);
  }
};
}  // namespace detail

#define KPX_HOST_PLAIN_CALL(name, type) constexpr type name = &detail::Through<kEntry##name>::Call;
#define KPX_HOST_WRAPPED_CALL(name, type)
KPX_HOST_ENTRIES(KPX_HOST_PLAIN_CALL, KPX_HOST_WRAPPED_CALL)
#undef KPX_HOST_PLAIN_CALL
#undef KPX_HOST_WRAPPED_CALL

// True when the host was asked: only then is there a description lock to undo. The record is
// cleared first, whatever the host then fills.
bool lockPictureDescription(PictureRef picture, PictureDescription* description);
// takeOver goes to the host as the 32-bit flag 1 or 0.
PictureRef REALBuildPictureFromDIB(uint32_t dibHandle, bool takeOver);
StringRef REALBuildString(const void* bytes, int32_t length);
// True when the host locked the picture's description as that type; false without the entry.
bool REALLockPictureDescription(PictureRef picture, PictureDescription* description, uint32_t type);

// The host's LenB, found through REALLoadGlobalMethod on first use and kept like an entry; null
// when the host has none (looked for again at the next use).
StringLenBFn LenB();

}  // namespace host

#endif
