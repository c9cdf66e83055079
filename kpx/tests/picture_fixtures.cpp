/*
 * Builds picture files in memory for tests, in two ways. EncodeWithWic has the Windows Imaging
 * Component encode rows of pixels, while InfoHeader and BmpFile lay out a BMP byte by byte, so a
 * test chooses the header's fields itself. For a palette BMP the caller appends the color table to
 * InfoHeader's result with Append32 before handing both to BmpFile.
 */
#include "kpx/tests/picture_fixtures.h"

#include <wincodec.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

namespace {

// Owns one COM reference and releases it at the end of the scope; null means that the step which
// fills it was not reached or failed. A copy would release the same reference twice.
template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p != nullptr) p->Release();
  }
};

bool Named(const char* name, const char* wanted) { return strcmp(name, wanted) == 0; }

}  // namespace

// The multiplier is odd, so the low 24 bits differ for each n below 2^24, and palette entries made
// this way are distinct. 0 gives 0x405060 and 1 gives 0x4B6D9F.
uint32_t FixtureColor(uint32_t n) { return (n * 0x0B1D3Fu + 0x405060u) & 0xFFFFFFu; }

// An unknown container name means BMP, and an unknown pixel format 24bppBGR. After the first
// failure the remaining steps are skipped, hr keeps the error for the check at the end, and the
// result is empty.
std::vector<uint8_t> EncodeWithWic(const char* container, const char* pixelFormat, int32_t width,
                                   int32_t height, const std::vector<uint8_t>& rows, size_t stride,
                                   const std::vector<uint32_t>& palette,
                                   const std::vector<EncoderOption>& options) {
  GUID format;
  if (Named(container, "png")) format = GUID_ContainerFormatPng;
  else if (Named(container, "jpeg")) format = GUID_ContainerFormatJpeg;
  else if (Named(container, "gif")) format = GUID_ContainerFormatGif;
  else if (Named(container, "tiff")) format = GUID_ContainerFormatTiff;
  else format = GUID_ContainerFormatBmp;
  WICPixelFormatGUID pixels;
  if (Named(pixelFormat, "32bppBGRA")) pixels = GUID_WICPixelFormat32bppBGRA;
  else if (Named(pixelFormat, "8bppIndexed")) pixels = GUID_WICPixelFormat8bppIndexed;
  else if (Named(pixelFormat, "8bppGray")) pixels = GUID_WICPixelFormat8bppGray;
  else if (Named(pixelFormat, "48bppRGB")) pixels = GUID_WICPixelFormat48bppRGB;
  else if (Named(pixelFormat, "32bppCMYK")) pixels = GUID_WICPixelFormat32bppCMYK;
  else pixels = GUID_WICPixelFormat24bppBGR;

  std::vector<uint8_t> bytes;
  const HRESULT started = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    // The inner block makes these pointers release their objects before CoUninitialize runs.
    Released<IWICImagingFactory> factory;
    Released<IStream> memory;
    Released<IWICStream> stream;
    Released<IWICBitmapEncoder> encoder;
    Released<IWICBitmapFrameEncode> frame;
    Released<IPropertyBag2> bag;
    Released<IWICPalette> table;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.p));
    // TRUE ties the memory block to the stream's lifetime, so the bytes must be copied out before
    // the stream is released.
    if (SUCCEEDED(hr)) hr = CreateStreamOnHGlobal(nullptr, TRUE, &memory.p);
    if (SUCCEEDED(hr)) hr = factory.p->CreateStream(&stream.p);
    if (SUCCEEDED(hr)) hr = stream.p->InitializeFromIStream(memory.p);
    if (SUCCEEDED(hr)) hr = factory.p->CreateEncoder(format, nullptr, &encoder.p);
    if (SUCCEEDED(hr)) hr = encoder.p->Initialize(stream.p, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder.p->CreateNewFrame(&frame.p, &bag.p);
    for (const EncoderOption& option : options) {
      // Options have to be in the bag before the frame's Initialize reads it.
      if (FAILED(hr)) break;
      PROPBAG2 name = {};
      name.pstrName = const_cast<LPOLESTR>(option.name);
      VARIANT value;
      VariantInit(&value);
      if (option.kind == EncoderOption::Bool) {
        value.vt = VT_BOOL;
        value.boolVal = option.value ? VARIANT_TRUE : VARIANT_FALSE;
      } else {
        value.vt = VT_UI1;
        value.bVal = static_cast<BYTE>(option.value);
      }
      hr = bag.p->Write(1, &name, &value);
    }
    if (SUCCEEDED(hr)) hr = frame.p->Initialize(bag.p);
    if (SUCCEEDED(hr)) hr = frame.p->SetSize(UINT(width), UINT(height));
    WICPixelFormatGUID given = pixels;
    if (SUCCEEDED(hr)) hr = frame.p->SetPixelFormat(&given);
    // SetPixelFormat may put the nearest format the encoder supports into given. The rows are laid
    // out for the format asked for, so a substitute fails the test.
    EXPECT_TRUE(FAILED(hr) || IsEqualGUID(given, pixels)) << container << " changed " << pixelFormat;
    if (SUCCEEDED(hr) && !palette.empty()) {
      std::vector<WICColor> colors;
      // A WICColor has alpha in its top byte, so 0x405060 becomes the opaque 0xFF405060.
      for (uint32_t c : palette) colors.push_back(0xFF000000u | c);
      hr = factory.p->CreatePalette(&table.p);
      if (SUCCEEDED(hr)) hr = table.p->InitializeCustom(colors.data(), UINT(colors.size()));
      if (SUCCEEDED(hr)) hr = frame.p->SetPalette(table.p);
    }
    if (SUCCEEDED(hr))
      hr =
          frame.p->WritePixels(UINT(height), UINT(stride), UINT(rows.size()), const_cast<BYTE*>(rows.data()));
    // The frame is committed before the encoder; the file in the stream is complete only after
    // both.
    if (SUCCEEDED(hr)) hr = frame.p->Commit();
    if (SUCCEEDED(hr)) hr = encoder.p->Commit();
    HGLOBAL block = nullptr;
    STATSTG stat = {};
    // The length comes from the stream, as the memory block itself can be larger than what was
    // written.
    if (SUCCEEDED(hr)) hr = memory.p->Stat(&stat, STATFLAG_NONAME);
    if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(memory.p, &block);
    EXPECT_TRUE(SUCCEEDED(hr)) << container << " " << pixelFormat << ": HRESULT " << std::hex << hr;
    if (SUCCEEDED(hr)) {
      const uint8_t* data = static_cast<const uint8_t*>(GlobalLock(block));
      bytes.assign(data, data + stat.cbSize.QuadPart);
      GlobalUnlock(block);
    }
  }
  // Balances only a successful start, which includes S_FALSE for a thread where COM was already
  // running.
  if (SUCCEEDED(started)) CoUninitialize();
  return bytes;
}

// Low byte first, as BMP stores numbers: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
void Append16(std::vector<uint8_t>* bytes, uint32_t v) {
  bytes->push_back(uint8_t(v));
  bytes->push_back(uint8_t(v >> 8));
}

void Append32(std::vector<uint8_t>* bytes, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes->push_back(uint8_t(v >> (8 * i)));
}

// Mind the order: colorsUsed comes before imageBytes in the parameters but after it in the header.
// A negative height is stored in two's complement, so -7 becomes F9 FF FF FF.
std::vector<uint8_t> InfoHeader(int32_t width, int32_t height, int depth, uint32_t compression,
                                uint32_t colorsUsed, uint32_t imageBytes) {
  std::vector<uint8_t> h;
  // The header's own size: nine 4-byte fields and two 2-byte ones make 40.
  Append32(&h, 40);
  Append32(&h, uint32_t(width));
  Append32(&h, uint32_t(height));
  Append16(&h, 1);
  Append16(&h, uint32_t(depth));
  Append32(&h, compression);
  Append32(&h, imageBytes);
  Append32(&h, 2835);
  Append32(&h, 2835);
  Append32(&h, colorsUsed);
  Append32(&h, 0);
  return h;
}

std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& headerAndTable, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> file = {'B', 'M'};
  // The file header takes 14 bytes: the two letters and three 4-byte fields. With a 40-byte header
  // and 91 palette entries the pixels start at 14 + 40 + 364 = 418, and 112 bytes of them make a
  // file of 530.
  const uint32_t offset = 14 + uint32_t(headerAndTable.size());
  Append32(&file, offset + uint32_t(pixels.size()));
  Append32(&file, 0);
  Append32(&file, offset);
  file.insert(file.end(), headerAndTable.begin(), headerAndTable.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}
