// Runs a test body once on each kernel path the processor offers (scalar, then SSE2), and puts
// back the path that was in force.
#ifndef KPX_TESTS_KERNELS_KERNEL_PATHS_H
#define KPX_TESTS_KERNELS_KERNEL_PATHS_H

#include <gtest/gtest.h>

#include "pixels/kernel_path.h"

template <typename Body>
void ForEachKernelPath(Body body) {
  const KernelPath chosen = ActiveKernelPath();
  for (KernelPath path : {KernelPath::Scalar, KernelPath::Sse2}) {
    if (ForceKernelPath(path) != path) continue;
    SCOPED_TRACE(path == KernelPath::Sse2 ? "SSE2 path" : "scalar path");
    body();
  }
  ForceKernelPath(chosen);
}

#endif
