// kpx_bench: the plug-in's pixel methods timed through the project's host, at the sizes users
// meet: 1, 4, 12 and 48 megapixels (1000 x 1000, 2000 x 2000, a photo or screenshot of
// 4000 x 3000, 8000 x 6000), so that the growth of each cost with the size shows.
//
// For each size and operation it times the whole call (the real DLL's registered handler invoked
// through the host, new pictures and strings included; releasing the result is not timed) and
// the kernel alone (the same routines the handler runs, on buffers allocated and touched before
// timing). In the same run it times two baselines over the picture's 32-bit bytes: a memcpy
// between two kept buffers, and a memcpy into a block freshly allocated as the host allocates its
// pictures (GlobalAlloc, movable and zero-filled), which pays for the first touch of every page.
// Each figure is the median of the timed repetitions, after one untimed warm-up run. The kernels'
// buffers exist only while their operation is timed (the whole call runs with none of them held),
// so that a 32-bit process holds at most one operation's buffers beside the host's pictures; a size
// whose buffers do not fit is reported as such and skipped. The handler's result is compared with
// the kernel's output by a digest of the pixels.
//
// Before anything else it measures the memory of one 4000 x 3000 rotation by 30 degrees: the
// growth of the peak working set during the call against the sum of the sizes of the four
// pictures that the rotation makes.
//
// Usage: kpx_bench [--reps N] [--size WxH]... [--only NAME]... [--dll PATH] [--out FILE]
//   --reps N     timed repetitions per figure (default 15 at one megapixel or less, 9 up to 20,
//                else 5)
//   --size WxH   sizes to time (default 1000x1000, 2000x2000, 4000x3000 and 8000x6000); may be
//                repeated
//   --only NAME  time only the operations named (as in the table); may be repeated
//   --dll PATH   the plug-in to load (default KPXPicturePlugin.dll)
//   --out FILE   also writes every figure as tab-separated lines to FILE
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <float.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pixels/pixel_plane.h"
#include "serial/picture_string_kernels.h"
#include "testhost/testhost.h"
#include "transform/invert_kernels.h"
#include "transform/right_angle_kernels.h"
#include "transform/rotation_plan_kernels.h"
#include "transform/shear_passes_kernels.h"

namespace {

constexpr const char* kRotate = "Rotate(angle as double,background as color) as picture";
constexpr const char* kInvert =
    "Invert(left as integer,top as integer,width as integer,height as integer) as boolean";
constexpr const char* kToString = "PicturetoBinaryString(p as picture) as string";
constexpr const char* kFromString = "BinaryStringtoPicture(data as String) as Picture";
constexpr double kAngle = 30;
constexpr uint32_t kWhite = 0x00FFFFFF;

struct Size {
  int32_t width, height;
  int64_t Pixels() const { return static_cast<int64_t>(width) * height; }
  size_t Bytes() const { return static_cast<size_t>(Pixels()) * 4; }
};

struct Options {
  int reps = 0;
  std::vector<Size> sizes;
  std::vector<std::string> only;
  std::string dll = "KPXPicturePlugin.dll";
  std::string out;
};

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The median of `reps` timed runs of run(), each followed by after() untimed; one warm-up first.
double MedianMs(int reps, const std::function<void()>& run, const std::function<void()>& after) {
  std::vector<double> times;
  for (int k = 0; k <= reps; ++k) {
    const double start = NowMs();
    run();
    const double elapsed = NowMs() - start;
    after();
    if (k > 0) times.push_back(elapsed);
  }
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

double MedianMs(int reps, const std::function<void()>& run) {
  return MedianMs(reps, run, [] {});
}

// A kept plane in ordinary memory, every page touched before it is timed.
struct KeptPlane {
  std::vector<uint8_t> bytes;
  PixelPlane plane{};
  KeptPlane() = default;
  KeptPlane(int32_t width, int32_t height)
      : bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0x5A),
        plane{bytes.data(), 4 * width, width, height} {}
};

// Photo-like only in that neighbours differ: a fixed pseudo-random word per pixel, fourth byte 0.
void FillPattern(uint8_t* bits, size_t pixels) {
  uint32_t x = 2463534242u;
  for (size_t k = 0; k < pixels; ++k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const uint32_t word = x & 0x00FFFFFFu;
    memcpy(bits + 4 * k, &word, 4);
  }
}

// The pixels of a 32-bit host picture, in place: the host's block, locked while `use` runs.
void WithPictureBits(PictureRef picture, const std::function<void(uint8_t*)>& use) {
  const testhost::PictureInfo info = testhost::Describe(picture);
  HGLOBAL block = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(info.block));
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  if (bytes == nullptr) return;
  use(bytes + 40);
  GlobalUnlock(block);
}

// A 32-bit host picture holding the pattern, filled in place (no copy of it in the bench).
PictureRef PatternPicture(Size size) {
  PictureRef picture = testhost::NewPicture(size.width, size.height, 32);
  if (picture != nullptr)
    WithPictureBits(picture, [&](uint8_t* bits) { FillPattern(bits, static_cast<size_t>(size.Pixels())); });
  return picture;
}

// A digest of a run of bytes and the sides they are said to have: a handler's result against a
// kernel's output without holding both at once.
uint64_t Digest(const uint8_t* bytes, size_t count, int32_t width, int32_t height) {
  uint64_t h = 1469598103934665603ull ^
               (static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height));
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    uint64_t word;
    memcpy(&word, bytes + k, 8);
    h = (h ^ word) * 1099511628211ull;
    h ^= h >> 29;
  }
  for (; k < count; ++k) h = (h ^ bytes[k]) * 1099511628211ull;
  return h;
}

uint64_t DigestOf(const KeptPlane& plane) {
  return Digest(plane.bytes.data(), plane.bytes.size(), plane.plane.width, plane.plane.height);
}

// The digest of a 32-bit host picture's pixels, or 0 for none.
uint64_t DigestOf(PictureRef picture) {
  if (picture == nullptr) return 0;
  const testhost::PictureInfo info = testhost::Describe(picture);
  if (info.depth != 32) return 0;
  uint64_t digest = 0;
  WithPictureBits(picture, [&](uint8_t* bits) {
    digest = Digest(bits, static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 4, info.width,
                    info.height);
  });
  return digest;
}

PictureRef Rotate(PictureRef picture, double angle, uint32_t background) {
  return testhost::Invoke<PictureRef>("Picture", kRotate, picture, angle, static_cast<HostColor>(background));
}

// The four pictures of a rotation by kAngle: Q, U, V and the result.
struct RotationPlanes {
  ShearPlan plan{};
  KeptPlane q, u, v, result;
  void Free() { q = u = v = result = KeptPlane(); }
};

bool PlanRotation(Size size, RotationPlanes* planes, bool allocate) {
  // kAngle needs no quarter turn: Q is the source's size, and the shears turn by -kAngle.
  if (!PlanShears(size.width, size.height, -kAngle, &planes->plan)) return false;
  if (allocate) {
    const ShearPlan& p = planes->plan;
    planes->q = KeptPlane(size.width, size.height);
    planes->u = KeptPlane(p.uWidth, p.height);
    planes->v = KeptPlane(p.uWidth, p.vHeight);
    planes->result = KeptPlane(p.resultWidth, p.vHeight);
  }
  return true;
}

double Megabytes(double bytes) { return bytes / 1e6; }

// The working set's growth during one rotation, against the four pictures it makes.
void MeasureRotationMemory(Size size, FILE* out) {
  PictureRef source = PatternPicture(size);
  RotationPlanes planes;
  if (source == nullptr || !PlanRotation(size, &planes, false)) {
    printf("memory: no %d x %d picture\n", size.width, size.height);
    return;
  }
  PROCESS_MEMORY_COUNTERS before = {}, after = {};
  before.cb = after.cb = sizeof before;
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
  PictureRef result = Rotate(source, kAngle, kWhite);
  GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
  const ShearPlan& p = planes.plan;
  const double four =
      4.0 * (static_cast<double>(size.Pixels()) + static_cast<double>(p.uWidth) * p.height +
             static_cast<double>(p.uWidth) * p.vHeight + static_cast<double>(p.resultWidth) * p.vHeight);
  const double growth =
      static_cast<double>(after.PeakWorkingSetSize) - static_cast<double>(before.WorkingSetSize);
  printf("Memory of Rotate %g on %d x %d (result %d x %d):\n", kAngle, size.width, size.height, p.resultWidth,
         p.vHeight);
  printf("  working set before %.1f MB (peak so far %.1f MB), peak after %.1f MB\n",
         Megabytes(static_cast<double>(before.WorkingSetSize)),
         Megabytes(static_cast<double>(before.PeakWorkingSetSize)),
         Megabytes(static_cast<double>(after.PeakWorkingSetSize)));
  printf("  peak growth %.1f MB; the four pictures Q, U, V, result: %.1f MB (growth / sum = %.2f)\n\n",
         Megabytes(growth), Megabytes(four), growth / four);
  if (out) fprintf(out, "memory\t%dx%d\t%.0f\t%.0f\n", size.width, size.height, growth, four);
  testhost::Release(result);
  testhost::Release(source);
}

// An operation: its handler, and its kernel on buffers that exist from setup to teardown only.
struct Operation {
  std::string name;
  std::function<ObjectRef()> whole;           // the handler; the result is released untimed
  std::function<void()> setup;                // makes the kernel's buffers
  std::function<void()> kernel;               // the kernel alone on them
  std::function<uint64_t()> output;           // the digest of the kernel's output, or 0 when wrong
  std::function<void(FILE*)> stages;          // more figures while the buffers exist, or none
  std::function<void()> teardown;             // frees the kernel's buffers
  std::function<uint64_t(ObjectRef)> result;  // the digest of the handler's result
  std::function<void()> finish;               // after both, or none
};

struct Figures {
  std::string name;
  double whole, kernel;
  bool matched;
};

void PrintRow(const Figures& f, Size size, double copy, double fresh) {
  const double mpix = static_cast<double>(size.Pixels()) / 1e6;
  printf("%-22s %9.2f %8.1f %8.2f %7.2f   %9.2f %8.1f %8.2f %7.2f   %s\n", f.name.c_str(), f.whole,
         mpix / (f.whole / 1000), f.whole / copy, f.whole / fresh, f.kernel, mpix / (f.kernel / 1000),
         f.kernel / copy, f.kernel / fresh, f.matched ? "same" : "DIFFERENT");
}

int RepsFor(const Options& options, Size size) {
  if (options.reps > 0) return options.reps;
  return size.Pixels() <= 1000000 ? 15 : (size.Pixels() <= 20000000 ? 9 : 5);
}

// The source of one size's run: a host picture holding the pattern, and a kept copy of its pixels
// that the kernels read.
struct Source {
  PictureRef picture = nullptr;
  KeptPlane plane;
};

bool MakeSource(Size size, Source* source) {
  source->picture = PatternPicture(size);
  if (source->picture == nullptr) return false;
  source->plane = KeptPlane(size.width, size.height);
  WithPictureBits(source->picture,
                  [&](uint8_t* bits) { memcpy(source->plane.bytes.data(), bits, size.Bytes()); });
  return true;
}

struct Baselines {
  double copy, fresh, newPicture, rotationPictures;
};

Baselines TimeBaselines(Size size, int reps, const KeptPlane& source) {
  const size_t bytes = size.Bytes();
  Baselines b{};
  KeptPlane copyTarget(size.width, size.height);
  b.copy = MedianMs(reps, [&] { memcpy(copyTarget.bytes.data(), source.bytes.data(), bytes); });
  HGLOBAL fresh = nullptr;
  b.fresh = MedianMs(
      reps,
      [&] {
        fresh = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        void* to = fresh ? GlobalLock(fresh) : nullptr;
        if (to) memcpy(to, source.bytes.data(), bytes);
        if (to) GlobalUnlock(fresh);
      },
      [&] {
        if (fresh) GlobalFree(fresh);
        fresh = nullptr;
      });
  PictureRef made = nullptr;
  b.newPicture = MedianMs(
      reps, [&] { made = testhost::NewPicture(size.width, size.height, 32); },
      [&] {
        testhost::Release(made);
        made = nullptr;
      });

  // The floor under Rotate's whole call: its four host pictures alone, made, each written once
  // (a memset in place of the kernels) and released in the order Rotate releases them.
  RotationPlanes sizes;
  PlanRotation(size, &sizes, false);
  const ShearPlan& sp = sizes.plan;
  PictureRef rotated = nullptr;
  auto madeAndWritten = [](int32_t w, int32_t h) {
    PictureRef picture = testhost::NewPicture(w, h, 32);
    if (picture)
      WithPictureBits(picture, [&](uint8_t* bits) { memset(bits, 0xA5, static_cast<size_t>(w) * h * 4); });
    return picture;
  };
  b.rotationPictures = MedianMs(
      reps,
      [&] {
        PictureRef q = madeAndWritten(size.width, size.height);
        PictureRef u = madeAndWritten(sp.uWidth, sp.height);
        PictureRef v = madeAndWritten(sp.uWidth, sp.vHeight);
        testhost::Release(u);
        rotated = madeAndWritten(sp.resultWidth, sp.vHeight);
        testhost::Release(v);
        testhost::Release(q);
      },
      [&] {
        testhost::Release(rotated);
        rotated = nullptr;
      });
  return b;
}

void PrintBaselines(Size size, int reps, const Baselines& b, FILE* out) {
  const double megabytes = Megabytes(static_cast<double>(size.Bytes()));
  printf("== %d x %d: %.2f MPix, %.1f MB of 32-bit pixels; median of %d runs ==\n", size.width, size.height,
         static_cast<double>(size.Pixels()) / 1e6, megabytes, reps);
  printf("memcpy                          %9.2f ms  (%.0f MB/s)\n", b.copy, megabytes / (b.copy / 1000));
  printf("memcpy into fresh pages         %9.2f ms\n", b.fresh);
  printf("host newPicture alone           %9.2f ms\n", b.newPicture);
  printf("Rotate's four pictures alone    %9.2f ms  (made, written by memset, released as Rotate does)\n",
         b.rotationPictures);
  if (out) {
    fprintf(out, "base\t%dx%d\tmemcpy\t%.4f\n", size.width, size.height, b.copy);
    fprintf(out, "base\t%dx%d\tfresh\t%.4f\n", size.width, size.height, b.fresh);
    fprintf(out, "base\t%dx%d\tnewPicture\t%.4f\n", size.width, size.height, b.newPicture);
    fprintf(out, "base\t%dx%d\trotationPictures\t%.4f\n", size.width, size.height, b.rotationPictures);
  }
}

// A 32-bit DIB section of the picture's size selected into a memory device context: where Clone's
// kernel alone draws, as the host draws (StretchDIBits).
class DrawTarget {
 public:
  explicit DrawTarget(Size size) : dc_(CreateCompatibleDC(nullptr)) {
    header_.biSize = sizeof header_;
    header_.biWidth = size.width;
    header_.biHeight = size.height;
    header_.biPlanes = 1;
    header_.biBitCount = 32;
    header_.biCompression = BI_RGB;
    void* bits = nullptr;
    section_ = CreateDIBSection(dc_, Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    previous_ = section_ ? SelectObject(dc_, section_) : nullptr;
    if (bits) memset(bits, 0, size.Bytes());
  }
  ~DrawTarget() {
    if (previous_) SelectObject(dc_, previous_);
    if (section_) DeleteObject(section_);
    DeleteDC(dc_);
  }
  DrawTarget(const DrawTarget&) = delete;
  DrawTarget& operator=(const DrawTarget&) = delete;

  void Draw(const KeptPlane& source) const {
    const int32_t w = source.plane.width, h = source.plane.height;
    SetStretchBltMode(dc_, COLORONCOLOR);
    StretchDIBits(dc_, 0, 0, w, h, 0, 0, w, h, source.bytes.data(), Info(), DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
  }

 private:
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(&header_); }
  BITMAPINFOHEADER header_ = {};
  HDC dc_;
  HBITMAP section_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// What the kernels of one size's run write into, each made by its operation's setup and freed by
// its teardown, and the operations that time them. The operations hold references into this
// record, which therefore stays in place.
struct Workbench {
  RotationPlanes rotation;
  KeptPlane turned[5];
  std::unique_ptr<DrawTarget> cloneTarget;
  std::vector<uint8_t> encoded;
  StringRef string = nullptr;
  KeptPlane decoded, inverted;
  std::vector<Operation> operations;

  Workbench() = default;
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;
  ~Workbench() {
    if (string) testhost::Release(string);
  }
};

bool Wanted(const Options& options, const std::string& name) {
  return options.only.empty() ||
         std::find(options.only.begin(), options.only.end(), name) != options.only.end();
}

void TimeRotationStages(Size size, int reps, const Source& source, const RotationPlanes& rotation, FILE* out);

void AddRotation(Size size, int reps, const Source& source, Workbench* bench) {
  RotationPlanes& rotation = bench->rotation;
  PlanRotation(size, &rotation, false);
  const PixelPlane& from = source.plane.plane;
  PictureRef picture = source.picture;
  Operation op;
  op.name = "Rotate 30";
  op.whole = [=]() -> ObjectRef { return Rotate(picture, kAngle, kWhite); };
  op.setup = [&rotation, size] { PlanRotation(size, &rotation, true); };
  op.kernel = [&] {
    CopyPixels(from, rotation.q.plane);
    ShearFirstPass(rotation.plan, rotation.q.plane, rotation.u.plane, kWhite);
    ShearSecondPass(rotation.plan, rotation.u.plane, rotation.v.plane, kWhite);
    ShearThirdPass(rotation.plan, rotation.v.plane, rotation.result.plane, kWhite);
  };
  op.output = [&rotation] { return DigestOf(rotation.result); };
  op.stages = [&rotation, &source, size, reps](FILE* out) {
    TimeRotationStages(size, reps, source, rotation, out);
  };
  op.teardown = [&rotation] { rotation.Free(); };
  op.result = [](ObjectRef result) { return DigestOf(static_cast<PictureRef>(result)); };
  bench->operations.push_back(op);
}

std::function<ObjectRef()> PictureMethod(PictureRef picture, const char* declaration) {
  return [=]() -> ObjectRef { return testhost::Invoke<PictureRef>("Picture", declaration, picture); };
}

void AddTurns(Size size, const Source& source, Workbench* bench) {
  struct Turn {
    const char* name;
    const char* declaration;
    void (*copy)(const PixelPlane&, const PixelPlane&);
    bool exchange;
  };
  const Turn turns[] = {
      {"Rotate90", "Rotate90 as picture", CopyRotate90, true},
      {"Rotate180", "Rotate180 as picture", CopyRotate180, false},
      {"Rotate270", "Rotate270 as picture", CopyRotate270, true},
      {"HMirror", "HMirror as picture", CopyHMirror, false},
      {"VMirror", "VMirror as picture", CopyVMirror, false},
  };
  const PixelPlane& from = source.plane.plane;
  for (size_t k = 0; k < std::size(turns); ++k) {
    const Turn& t = turns[k];
    KeptPlane* target = &bench->turned[k];
    const int32_t w = t.exchange ? size.height : size.width, h = t.exchange ? size.width : size.height;
    auto copyRoutine = t.copy;
    Operation op;
    op.name = t.name;
    op.whole = PictureMethod(source.picture, t.declaration);
    op.setup = [=] { *target = KeptPlane(w, h); };
    op.kernel = [=, &from] { copyRoutine(from, target->plane); };
    op.output = [=] { return DigestOf(*target); };
    op.teardown = [=] { *target = KeptPlane(); };
    op.result = [](ObjectRef result) { return DigestOf(static_cast<PictureRef>(result)); };
    bench->operations.push_back(op);
  }
}

// Clone's work is the host drawing the picture into a new one; its kernel alone is that drawing
// into a kept DIB section. The result must equal the source.
void AddClone(Size size, const Source& source, Workbench* bench) {
  const KeptPlane& plane = source.plane;
  std::unique_ptr<DrawTarget>& target = bench->cloneTarget;
  Operation op;
  op.name = "Clone";
  op.whole = PictureMethod(source.picture, "Clone as picture");
  op.setup = [&target, size] { target = std::make_unique<DrawTarget>(size); };
  op.kernel = [&target, &plane] { target->Draw(plane); };
  op.output = [&plane] { return DigestOf(plane); };
  op.teardown = [&target] { target.reset(); };
  op.result = [](ObjectRef result) { return DigestOf(static_cast<PictureRef>(result)); };
  bench->operations.push_back(op);
}

void AddPictureStrings(Size size, const Source& source, Workbench* bench) {
  const int64_t stringBytes = PictureStringLength(size.width, size.height);
  std::vector<uint8_t>& encoded = bench->encoded;
  const PixelPlane& from = source.plane.plane;
  PictureRef picture = source.picture;
  auto encode = [&encoded, &from, stringBytes] {
    encoded.assign(static_cast<size_t>(stringBytes), 0x5A);
    EncodePictureString(from, encoded.data());
  };
  auto free = [&encoded] { std::vector<uint8_t>().swap(encoded); };
  Operation to;
  to.name = "PicturetoBinaryString";
  to.whole = [=]() -> ObjectRef { return testhost::Invoke<StringRef>(nullptr, kToString, picture); };
  to.setup = encode;
  to.kernel = [&encoded, &from] { EncodePictureString(from, encoded.data()); };
  to.output = [&encoded] { return Digest(encoded.data(), encoded.size(), 0, 0); };
  to.teardown = free;
  to.result = [](ObjectRef result) {
    const std::string text = testhost::StringBytes(static_cast<StringRef>(result));
    return Digest(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0, 0);
  };
  bench->operations.push_back(to);

  // The handler decodes a host string made once from the encoded source; the kernel the same
  // bytes. The decoded pixels are the source's with the fourth byte 0, as the pattern has it.
  KeptPlane& decoded = bench->decoded;
  const KeptPlane& sourcePlane = source.plane;
  StringRef& string = bench->string;
  Operation back;
  back.name = "BinaryStringtoPicture";
  back.whole = [&string]() -> ObjectRef {
    return testhost::Invoke<PictureRef>(nullptr, kFromString, string);
  };
  back.setup = [=, &encoded, &decoded, &string] {
    encode();
    if (string == nullptr) string = testhost::NewString(encoded.data(), static_cast<int32_t>(stringBytes));
    decoded = KeptPlane(size.width, size.height);
  };
  back.kernel = [&encoded, &decoded, stringBytes] {
    PictureStringHeader parsed;
    if (ParsePictureStringHeader(encoded.data(), static_cast<int32_t>(stringBytes), &parsed)) {
      DecodePictureRows(encoded.data() + parsed.dataOffset, 3 * parsed.width,
                        {decoded.plane.bits, decoded.plane.rowBytes, parsed.width, parsed.height});
    }
  };
  back.output = [&decoded, &sourcePlane]() -> uint64_t {
    return decoded.bytes == sourcePlane.bytes ? DigestOf(decoded) : 0;
  };
  back.teardown = [=, &decoded] {
    free();
    decoded = KeptPlane();
  };
  back.result = [](ObjectRef result) { return DigestOf(static_cast<PictureRef>(result)); };
  back.finish = [&string] {
    if (string) testhost::Release(string);
    string = nullptr;
  };
  bench->operations.push_back(back);
}

// Invert, last since it changes the source, works in place: the handler on the source picture,
// the kernel on a kept copy; both run the same number of times, so the two end equal.
void AddInvert(Size size, const Source& source, Workbench* bench) {
  KeptPlane& inverted = bench->inverted;
  const KeptPlane& sourcePlane = source.plane;
  PictureRef picture = source.picture;
  Operation op;
  op.name = "Invert (whole)";
  op.whole = [=]() -> ObjectRef {
    testhost::Invoke<bool>("Picture", kInvert, picture, HostInteger(0), HostInteger(0),
                           HostInteger(size.width), HostInteger(size.height));
    return nullptr;
  };
  op.setup = [&inverted, &sourcePlane] { inverted = sourcePlane; };
  op.kernel = [&inverted, size] {
    ComplementRows(inverted.bytes.data(), 4 * size.width, 4 * size.width, size.height);
  };
  op.output = [&inverted] { return DigestOf(inverted); };
  op.teardown = [&inverted] { inverted = KeptPlane(); };
  op.result = [picture](ObjectRef) { return DigestOf(picture); };
  bench->operations.push_back(op);
}

// What one size's run measured of each operation, for the closing lines of growth.
struct SizeFigures {
  Size size{};
  Baselines baselines{};
  std::vector<Figures> operations;
  std::vector<std::string> skipped;
};

// Times each wanted operation, kernel alone (on buffers made for it and freed after) and whole
// call, prints its row and compares the two outputs; true when every pair matched. An operation
// whose buffers do not fit in the process is reported and skipped.
bool TimeOperations(Size size, int reps, const Options& options, const Workbench& bench, const Baselines& b,
                    FILE* out, SizeFigures* figures) {
  printf("%-22s %9s %8s %8s %7s   %9s %8s %8s %7s\n", "", "whole", "", "", "", "kernel", "", "", "");
  printf("%-22s %9s %8s %8s %7s   %9s %8s %8s %7s   %s\n", "operation", "ms", "MPix/s", "xmemcpy", "xfresh",
         "ms", "MPix/s", "xmemcpy", "xfresh", "result");
  bool allMatched = true;
  for (const Operation& op : bench.operations) {
    if (!Wanted(options, op.name)) continue;
    double kernel = 0;
    uint64_t expected = 0;
    try {
      op.setup();
      kernel = MedianMs(reps, op.kernel);
      // Once more untimed, as the handler runs once more below: Invert ends as its handler does.
      op.kernel();
      expected = op.output();
      if (op.stages) op.stages(out);
      op.teardown();
    } catch (const std::bad_alloc&) {
      op.teardown();
      printf(
          "%-22s %d x %d: the bench's own buffers for this kernel do not fit in this process's memory; "
          "skipped\n",
          op.name.c_str(), size.width, size.height);
      figures->skipped.push_back(op.name);
      if (op.finish) op.finish();
      continue;
    }
    ObjectRef result = nullptr;
    const double whole = MedianMs(
        reps, [&] { result = op.whole(); },
        [&] {
          if (result) testhost::Release(result);
          result = nullptr;
          testhost::ClearCallLog();
        });
    result = op.whole();
    const uint64_t got = op.result(result);
    if (result) testhost::Release(result);
    if (op.finish) op.finish();
    const bool matched = expected != 0 && got == expected;
    allMatched = allMatched && matched;
    const Figures f{op.name, whole, kernel, matched};
    figures->operations.push_back(f);
    PrintRow(f, size, b.copy, b.fresh);
    if (out)
      fprintf(out, "op\t%dx%d\t%s\t%.4f\t%.4f\t%d\n", size.width, size.height, op.name.c_str(), whole, kernel,
              matched);
  }
  return allMatched;
}

// The rotation's kernel stages one by one.
void TimeRotationStages(Size size, int reps, const Source& source, const RotationPlanes& rotation,
                        FILE* out) {
  const PixelPlane& from = source.plane.plane;
  const ShearPlan& p = rotation.plan;
  const double stages[] = {
      MedianMs(reps, [&] { CopyPixels(from, rotation.q.plane); }),
      MedianMs(reps, [&] { ShearFirstPass(p, rotation.q.plane, rotation.u.plane, kWhite); }),
      MedianMs(reps, [&] { ShearSecondPass(p, rotation.u.plane, rotation.v.plane, kWhite); }),
      MedianMs(reps, [&] { ShearThirdPass(p, rotation.v.plane, rotation.result.plane, kWhite); }),
  };
  printf(
      "Rotate 30 kernel stages: copy to Q %.2f ms, rows into U (%d x %d) %.2f ms, columns into V (%d x %d) "
      "%.2f ms, rows into the result (%d x %d) %.2f ms\n",
      stages[0], p.uWidth, p.height, stages[1], p.uWidth, p.vHeight, stages[2], p.resultWidth, p.vHeight,
      stages[3]);
  if (out) {
    fprintf(out, "stages\t%dx%d\t%.4f\t%.4f\t%.4f\t%.4f\n", size.width, size.height, stages[0], stages[1],
            stages[2], stages[3]);
  }
}

// One size: the source, the baselines, then every operation and the rotation's stages.
bool RunSize(Size size, const Options& options, FILE* out, SizeFigures* figures) {
  const int reps = RepsFor(options, size);
  figures->size = size;
  Source source;
  try {
    if (!MakeSource(size, &source)) {
      printf("%d x %d: the host made no picture\n\n", size.width, size.height);
      figures->skipped.push_back("everything");
      return true;
    }
  } catch (const std::bad_alloc&) {
    printf("%d x %d: the bench's own copy of the source does not fit in this process's memory; skipped\n\n",
           size.width, size.height);
    testhost::Release(source.picture);
    figures->skipped.push_back("everything");
    return true;
  }
  Baselines baselines{};
  try {
    baselines = TimeBaselines(size, reps, source.plane);
  } catch (const std::bad_alloc&) {
    printf("%d x %d: the bench's memcpy target does not fit in this process's memory; skipped\n\n",
           size.width, size.height);
    testhost::Release(source.picture);
    figures->skipped.push_back("everything");
    return true;
  }
  figures->baselines = baselines;
  PrintBaselines(size, reps, baselines, out);

  bool allMatched = true;
  {
    Workbench bench;
    AddRotation(size, reps, source, &bench);
    AddTurns(size, source, &bench);
    AddClone(size, source, &bench);
    AddPictureStrings(size, source, &bench);
    AddInvert(size, source, &bench);
    allMatched = TimeOperations(size, reps, options, bench, baselines, out, figures);
    printf("\n");
  }
  testhost::Release(source.picture);
  return allMatched;
}

// How the costs grow with the size: one line per size.
void PrintGrowth(const std::vector<SizeFigures>& runs) {
  printf("How the costs grow (kernel over memcpy; Rotate 30's whole call over its four pictures alone):\n");
  for (const SizeFigures& run : runs) {
    const Size& size = run.size;
    printf("  %5.1f MP (%d x %d): ", static_cast<double>(size.Pixels()) / 1e6, size.width, size.height);
    if (!run.skipped.empty() && run.skipped[0] == "everything") {
      printf("not measured: its buffers do not fit\n");
      continue;
    }
    printf("memcpy %.2f ms", run.baselines.copy);
    for (const Figures& f : run.operations) {
      if (f.name == "Rotate 30") {
        printf("; Rotate 30 whole %.1f ms = %.2f x %.1f ms, kernel %.1f ms = %.2f x", f.whole,
               f.whole / run.baselines.rotationPictures, run.baselines.rotationPictures, f.kernel,
               f.kernel / run.baselines.copy);
      } else if (f.name == "Rotate90" || f.name == "Rotate270" || f.name == "HMirror" ||
                 f.name == "VMirror") {
        printf("; %s %.2f x", f.name.c_str(), f.kernel / run.baselines.copy);
      }
    }
    for (const std::string& name : run.skipped)
      printf("; %s not measured (its buffers do not fit)", name.c_str());
    printf("\n");
  }
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--reps" && k + 1 < argc) {
      options->reps = atoi(argv[++k]);
    } else if (arg == "--size" && k + 1 < argc) {
      Size size{};
      if (sscanf(argv[++k], "%dx%d", &size.width, &size.height) != 2 || size.width <= 0 || size.height <= 0)
        return false;
      options->sizes.push_back(size);
    } else if (arg == "--only" && k + 1 < argc) {
      options->only.push_back(argv[++k]);
    } else if (arg == "--dll" && k + 1 < argc) {
      options->dll = argv[++k];
    } else if (arg == "--out" && k + 1 < argc) {
      options->out = argv[++k];
    } else {
      return false;
    }
  }
  if (options->sizes.empty()) options->sizes = {{1000, 1000}, {2000, 2000}, {4000, 3000}, {8000, 6000}};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: kpx_bench [--reps N] [--size WxH]... [--only NAME]... [--dll PATH] [--out FILE]\n");
    return 2;
  }
  // As a Windows host runs: x87 at 53 bits, so that the bench plans its rotation with the very
  // tangent the handler computes.
  _controlfp(_PC_53, _MCW_PC);

  testhost::Reset();
  if (!testhost::LoadPlugin(options.dll.c_str())) {
    fprintf(stderr, "kpx_bench: %s did not load\n", options.dll.c_str());
    return 1;
  }
  FILE* out = options.out.empty() ? nullptr : fopen(options.out.c_str(), "w");
  printf(
      "kpx_bench: one thread; whole call = the DLL's handler through the project's host; kernel = the same\n"
      "routines on kept buffers; x memcpy and x fresh = time over the two memcpy baselines.\n\n");
  MeasureRotationMemory({4000, 3000}, out);

  bool allMatched = true;
  std::vector<SizeFigures> runs;
  for (const Size& size : options.sizes) {
    runs.emplace_back();
    allMatched = RunSize(size, options, out, &runs.back()) && allMatched;
  }
  PrintGrowth(runs);

  const std::string problems = testhost::LedgerProblems();
  if (!problems.empty()) printf("host ledger:\n%s\n", problems.c_str());
  testhost::UnloadPlugin();
  if (out) fclose(out);
  if (!allMatched) printf("kpx_bench: a handler's result differs from its kernel's output\n");
  return allMatched && problems.empty() ? 0 : 1;
}
