/* magick_bench: the operations of kpx_bench done by ImageMagick 6 through MagickCore, in process,
 * on one thread, built natively against Debian's libmagickcore-dev.
 *
 * The source is the same pattern of pixels as kpx_bench's (blue, green, red, a fourth byte),
 * imported once. Each figure is the median of the timed repetitions after one warm-up, the
 * result destroyed untimed; resource limits come from the policy that compare.sh hands over
 * through MAGICK_CONFIGURE_PATH, large enough that no pixel cache goes to disk.
 *
 * Usage: magick_bench [--reps N] [--size WxH]... [--out FILE]
 */
#include <magick/MagickCore.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int CompareDoubles(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double Median(double* times, int n) {
  qsort(times, (size_t)n, sizeof *times, CompareDoubles);
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

/* The pattern of kpx_bench: a fixed pseudo-random word per pixel, fourth byte 0. */
static void FillPattern(uint8_t* bits, size_t pixels) {
  uint32_t x = 2463534242u;
  for (size_t k = 0; k < pixels; ++k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    uint32_t word = x & 0x00FFFFFFu;
    memcpy(bits + 4 * k, &word, 4);
  }
}

enum Operation {
  kRotate30,
  kRotate90,
  kRotate180,
  kRotate270,
  kFlop,
  kFlip,
  kNegate,
  kClone,
  kExport,
  kConstitute,
  kOperations
};

static const char* const kNames[kOperations] = {"Rotate 30",
                                                "Rotate90",
                                                "Rotate180",
                                                "Rotate270",
                                                "HMirror",
                                                "VMirror",
                                                "Invert (whole)",
                                                "Clone",
                                                "PicturetoBinaryString",
                                                "BinaryStringtoPicture"};

/* One run: the operation's result image, or NULL when it leaves nothing to destroy. *buffer
 * receives a block to free for the export. */
static Image* RunOnce(enum Operation op, Image* source, const uint8_t* rgb, size_t width, size_t height,
                      void** buffer, ExceptionInfo* exception) {
  switch (op) {
    case kRotate30:
      /* ImageMagick turns clockwise for a positive angle: -30 is the plug-in's turn of 30. */
      return ShearRotateImage(source, -30.0, exception);
    case kRotate90: return RotateImage(source, 90.0, exception);
    case kRotate180: return RotateImage(source, 180.0, exception);
    case kRotate270: return RotateImage(source, 270.0, exception);
    case kFlop: return FlopImage(source, exception);
    case kFlip: return FlipImage(source, exception);
    case kNegate: NegateImage(source, MagickFalse); return NULL;
    case kClone: {
      /* CloneImage shares the pixel cache until it is written; asking for the clone's pixels
       * makes the copy that the plug-in's Clone makes. */
      Image* clone = CloneImage(source, 0, 0, MagickTrue, exception);
      if (clone != NULL && GetAuthenticPixels(clone, 0, 0, 1, 1, exception) != NULL)
        SyncAuthenticPixels(clone, exception);
      return clone;
    }
    case kExport:
      *buffer = malloc(3 * width * height);
      if (*buffer != NULL)
        ExportImagePixels(source, 0, 0, width, height, "RGB", CharPixel, *buffer, exception);
      return NULL;
    case kConstitute: return ConstituteImage(width, height, "RGB", CharPixel, rgb, exception);
    default: return NULL;
  }
}

static void RunSize(size_t width, size_t height, int reps, FILE* out, ExceptionInfo* exception) {
  const size_t pixels = width * height;
  uint8_t* bits = malloc(4 * pixels);
  uint8_t* rgb = malloc(3 * pixels);
  double* times = malloc(sizeof *times * (size_t)reps);
  if (bits == NULL || rgb == NULL || times == NULL) {
    fprintf(stderr, "magick_bench: out of memory\n");
    exit(1);
  }
  FillPattern(bits, pixels);
  for (size_t k = 0; k < pixels; ++k) {
    rgb[3 * k] = bits[4 * k + 2];
    rgb[3 * k + 1] = bits[4 * k + 1];
    rgb[3 * k + 2] = bits[4 * k];
  }
  Image* source = ConstituteImage(width, height, "BGRP", CharPixel, bits, exception);
  if (source == NULL) {
    CatchException(exception);
    exit(1);
  }
  QueryColorDatabase("white", &source->background_color, exception);

  printf("== %zu x %zu, one thread, median of %d ==\n", width, height, reps);
  for (int op = 0; op < kOperations; ++op) {
    for (int k = 0; k <= reps; ++k) {
      void* buffer = NULL;
      double start = NowMs();
      Image* result = RunOnce((enum Operation)op, source, rgb, width, height, &buffer, exception);
      double elapsed = NowMs() - start;
      if (result == NULL && op != kNegate && op != kExport) {
        CatchException(exception);
        fprintf(stderr, "magick_bench: %s failed\n", kNames[op]);
        exit(1);
      }
      if (result != NULL) DestroyImage(result);
      free(buffer);
      if (k > 0) times[k - 1] = elapsed;
    }
    double median = Median(times, reps);
    printf("%-24s %9.2f ms\n", kNames[op], median);
    if (out) fprintf(out, "op\t%zux%zu\t%s\t%.4f\n", width, height, kNames[op], median);
  }
  printf("\n");
  DestroyImage(source);
  free(times);
  free(rgb);
  free(bits);
}

int main(int argc, char** argv) {
  int reps = 0;
  size_t sizes[8][2];
  int count = 0;
  const char* outPath = NULL;
  for (int k = 1; k < argc; ++k) {
    if (strcmp(argv[k], "--reps") == 0 && k + 1 < argc) {
      reps = atoi(argv[++k]);
    } else if (strcmp(argv[k], "--size") == 0 && k + 1 < argc && count < 8) {
      if (sscanf(argv[++k], "%zux%zu", &sizes[count][0], &sizes[count][1]) != 2) return 2;
      ++count;
    } else if (strcmp(argv[k], "--out") == 0 && k + 1 < argc) {
      outPath = argv[++k];
    } else {
      fprintf(stderr, "usage: magick_bench [--reps N] [--size WxH]... [--out FILE]\n");
      return 2;
    }
  }
  if (count == 0) {
    sizes[0][0] = 1000, sizes[0][1] = 1000;
    sizes[1][0] = 4000, sizes[1][1] = 3000;
    count = 2;
  }

  MagickCoreGenesis(argv[0], MagickFalse);
  SetMagickResourceLimit(ThreadResource, 1);
  ExceptionInfo* exception = AcquireExceptionInfo();
  printf("version: %s\n", GetMagickVersion(NULL));
  printf("resource limits: memory %llu, map %llu, disk %llu, area %llu, threads %llu\n",
         (unsigned long long)GetMagickResourceLimit(MemoryResource),
         (unsigned long long)GetMagickResourceLimit(MapResource),
         (unsigned long long)GetMagickResourceLimit(DiskResource),
         (unsigned long long)GetMagickResourceLimit(AreaResource),
         (unsigned long long)GetMagickResourceLimit(ThreadResource));
  FILE* out = outPath ? fopen(outPath, "w") : NULL;
  for (int k = 0; k < count; ++k) {
    int n = reps > 0 ? reps : (sizes[k][0] * sizes[k][1] <= 1000000 ? 15 : 9);
    RunSize(sizes[k][0], sizes[k][1], n, out, exception);
  }
  /* Anything that went to disk would show as disk in use here. */
  printf("disk resource in use at the end: %llu bytes\n",
         (unsigned long long)GetMagickResource(DiskResource));
  if (out) fclose(out);
  exception = DestroyExceptionInfo(exception);
  MagickCoreTerminus();
  return 0;
}
