/*
 * Checks that the kernel path chosen by default follows the processor's SSE2 support, and that a
 * forced path takes effect at once until the first choice is restored.
 */
#include <gtest/gtest.h>

#include "pixels/kernel_path.h"

namespace {

TEST(KernelPath, SecondPathIsTakenWhereTheProcessorHasIt) {
  const KernelPath chosen = ActiveKernelPath();
#if defined(__SSE2__)
  EXPECT_EQ(chosen, __builtin_cpu_supports("sse2") ? KernelPath::Sse2 : KernelPath::Scalar);
#else
  EXPECT_EQ(chosen, KernelPath::Scalar);
#endif
  EXPECT_EQ(ForceKernelPath(KernelPath::Scalar), KernelPath::Scalar);
  EXPECT_EQ(ActiveKernelPath(), KernelPath::Scalar);
  EXPECT_EQ(ForceKernelPath(chosen), chosen);
  EXPECT_EQ(ActiveKernelPath(), chosen);
}

}  // namespace
