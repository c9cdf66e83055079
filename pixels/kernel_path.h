// Which code the pixel kernels run: SSE2 when the processor has it, else plain scalar code. The
// choice is made once, from CPUID, on first use; both paths give the same bits.
#ifndef KPX_PIXELS_KERNEL_PATH_H
#define KPX_PIXELS_KERNEL_PATH_H

enum class KernelPath { Scalar, Sse2 };

KernelPath ActiveKernelPath();
// For tests and the benchmark: the path to take from now on. SSE2 is taken only when the
// processor has it (and the kernels were built with it); the path in force is returned.
KernelPath ForceKernelPath(KernelPath path);

#endif
