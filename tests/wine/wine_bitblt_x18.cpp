// Wine's arm64 BitBlt without the plug-in: on Windows arm64, x18 holds the thread's TEB for the
// whole life of a thread, and thread-local storage, GetLastError and the rest read it. Debian's
// arm64 Wine 8 (run under qemu) returns from a BitBlt between two memory device contexts with
// x18 overwritten (seen: 6), so that the next read of thread-local storage faults at a small
// address. Built beside the arm64 tests and never run by them: it prints, for each call, whether
// x18 came back as it went in, and puts it back when it did not.
#include <windows.h>

#include <stdio.h>

namespace {

void* TebRegister() {
  void* value;
  asm volatile("mov %0, x18" : "=r"(value));
  return value;
}

void* gTeb;

void Check(const char* call) {
  void* now = TebRegister();
  printf("%-18s x18 %s (%p)\n", call, now == gTeb ? "kept" : "OVERWRITTEN", now);
  if (now != gTeb) asm volatile("mov x18, %0" : : "r"(gTeb) : "memory");
}

}  // namespace

int main() {
  gTeb = TebRegister();
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 9;
  info.bmiHeader.biHeight = 6;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  Check("GetDC");
  HDC dc = CreateCompatibleDC(screen);
  Check("CreateCompatibleDC");
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  Check("CreateDIBSection");
  HGDIOBJ old = SelectObject(dc, bitmap);
  Check("SelectObject");
  unsigned pixels[9 * 6] = {};
  StretchDIBits(dc, 0, 0, 9, 6, 0, 0, 9, 6, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
  Check("StretchDIBits");
  BitBlt(dc, 0, 0, 9, 6, dc, 1, 1, SRCCOPY);
  Check("BitBlt");
  GdiFlush();
  Check("GdiFlush");
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  Check("clean-up");
  return 0;
}
