#include "pixels/kernel_path.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

bool ProcessorHasSse2() {
#if defined(__SSE2__) && (defined(__i386__) || defined(__x86_64__))
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & bit_SSE2) != 0;
#else
  return false;  // built without SSE2: only the scalar code exists
#endif
}

// 0 until the first use, then 1 + the path.
int gChosen = 0;

}  // namespace

KernelPath ActiveKernelPath() {
  if (gChosen == 0)
    gChosen = 1 + static_cast<int>(ProcessorHasSse2() ? KernelPath::Sse2 : KernelPath::Scalar);
  return static_cast<KernelPath>(gChosen - 1);
}

KernelPath ForceKernelPath(KernelPath path) {
  if (path == KernelPath::Sse2 && !ProcessorHasSse2()) path = KernelPath::Scalar;
  gChosen = 1 + static_cast<int>(path);
  return path;
}
