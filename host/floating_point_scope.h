// The plug-in's own floating-point state, for the span of every call from the host (each is
// opened by OwnFloatingPoint, plugin/own_floating_point.h). A host leaves the x87 unit and MXCSR in whatever
// state it uses: another precision or rounding changes the last bits of the maths library's sine and tangent
// and of the plug-in's own arithmetic, flush-to-zero turns a tiny angle into none, and an unmasked exception
// faults inside the plug-in. So the scope saves the host's x87 environment and MXCSR, sets 53-bit precision,
// round to nearest and every exception masked in both units, and on the way out clears the
// plug-in's own x87 flags before it loads the host's environment and MXCSR back. A flag of the
// plug-in's own left pending under a host control word that unmasks it would fault at the host's
// next x87 instruction.
//
// The compiler does not know that arithmetic depends on this state and may move it across the
// scope's instructions. So the scope is opened around the call of a KPX_OWN_FLOATING_POINT function
// that does all of the work: none of that function's arithmetic can be moved out of the scope.
// What opens the scope computes nothing, and its result is not a floating-point value (loading the
// host's environment would mark an x87 result register empty).
#ifndef KPX_HOST_FLOATING_POINT_SCOPE_H
#define KPX_HOST_FLOATING_POINT_SCOPE_H

//
// On arm64 there is no x87 unit and one control register, FPCR: the scope saves it and the flags
// register FPSR, sets FPCR to 0 (round to nearest, no flush to zero, default NaN off, every trap
// disabled), and loads both of the host's back on the way out, as MXCSR is loaded whole. The
// arithmetic then gives the same IEEE results as SSE2 does in the x86 builds.
#include <stdint.h>
#if !defined(__aarch64__)
#include <xmmintrin.h>
#endif

// A function that its callers may neither inline nor look into (GCC's noipa; clang, which reads
// these sources for lint and builds the arm64 DLL, knows noinline alone: every handler so wrapped
// reads or writes memory, the host's objects at least, so clang keeps its call inside the scope's
// instructions, which clobber memory).
#if defined(__clang__)
#define KPX_OWN_FLOATING_POINT __attribute__((noinline))
#else
#define KPX_OWN_FLOATING_POINT __attribute__((noipa))
#endif

#if defined(__aarch64__)
class FloatingPointScope {
 public:
  // Round to nearest, neither flush-to-zero (FZ, FZ16) nor default NaN, no trap enabled.
  static constexpr uint64_t kFpcr = 0;

  FloatingPointScope() {
    asm volatile("mrs %0, fpcr\n\tmrs %1, fpsr" : "=r"(hostFpcr_), "=r"(hostFpsr_) : : "memory");
    const uint64_t own = kFpcr;
    asm volatile("msr fpcr, %0" : : "r"(own) : "memory");
  }
  ~FloatingPointScope() {
    asm volatile("msr fpsr, %1\n\tmsr fpcr, %0" : : "r"(hostFpcr_), "r"(hostFpsr_) : "memory");
  }
  FloatingPointScope(const FloatingPointScope&) = delete;
  FloatingPointScope& operator=(const FloatingPointScope&) = delete;

 private:
  uint64_t hostFpcr_;
  uint64_t hostFpsr_;
};
#else
class FloatingPointScope {
 public:
  // 53-bit precision, round to nearest, all six exceptions masked; MXCSR the same, without
  // flush-to-zero or denormals-are-zero.
  static constexpr uint16_t kX87Control = 0x027F;
  static constexpr uint32_t kMxcsr = 0x1F80;

  // cppcheck-suppress uninitMemberVar ; fnstenv writes host_, which holds nothing before
  FloatingPointScope() : hostMxcsr_(_mm_getcsr()) {
    // fnstenv also masks every x87 exception; the flags are cleared before the control word is set.
    asm volatile("fnstenv %0" : "=m"(host_) : : "memory");
    const uint16_t control = kX87Control;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(control) : "memory");
    _mm_setcsr(kMxcsr);
  }
  ~FloatingPointScope() {
    asm volatile("fnclex\n\tfldenv %0" : : "m"(host_) : "memory");
    _mm_setcsr(hostMxcsr_);
  }
  FloatingPointScope(const FloatingPointScope&) = delete;
  FloatingPointScope& operator=(const FloatingPointScope&) = delete;

 private:
  // The 28-byte x87 environment of 32-bit protected mode: control, status and tag words, the
  // last instruction and operand addresses.
  struct X87Environment {
    uint32_t words[7];
  };
  X87Environment host_;
  uint32_t hostMxcsr_;
};
#endif

#endif
