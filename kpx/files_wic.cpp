/*
 * Decodes pictures through the Windows Imaging Component into rows the caller provides, and
 * encodes rows the caller supplies into a byte vector. Both directions open a COM session first
 * and keep each interface in a holder declared after it, so the interfaces go before COM does.
 * Decoding passes from source to decoder, frame, a palette step for indexed pixels, a 32-bit
 * converter and perhaps a scaler, then is pulled out in bands. Encoding pushes bands into an
 * encoder over a memory stream, whose bytes are copied out once both commits succeed. Failing
 * calls are turned into a sentence in error by one shared helper, and decoding hands back the raw
 * code as well.
 */
#include "kpx/files_wic.h"

#include <wincodec.h>
#include <windows.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "kpx/files_bmp.h"

namespace {

// One interface pointer, released when it goes.
template <typename T>
class Com {
 public:
  // Copying is barred because two holders of one pointer would each release it, while only one
  // reference was taken.
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  // For calls that return an interface through a pointer argument. Use it on an empty holder: a
  // pointer already held would be overwritten without being released.
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // The pointer, handed on with its reference.
  T* Release() {
    // Emptying the holder first keeps the destructor from releasing the reference that the caller
    // now owns.
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

// COM on this thread for the scope, and the imaging factory. Declared before every interface of
// a call, so that they are all released before COM ends.
class WicSession {
 public:
  // Callers must check result() before factory(), which is null when either COM or the factory
  // could not be had.
  WicSession() {
    started_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A thread already in the other apartment model still has COM.
    if (FAILED(started_) && started_ != RPC_E_CHANGED_MODE) {
      result_ = started_;
      return;
    }
    // Reached when COM was started here, when it was already running in the same model (S_FALSE,
    // which counts as success) and when the thread uses the other model.
    result_ = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                               reinterpret_cast<void**>(&factory_));
  }
  WicSession(const WicSession&) = delete;
  WicSession& operator=(const WicSession&) = delete;
  // The factory goes before COM ends. CoUninitialize balances a successful start, S_FALSE
  // included; after RPC_E_CHANGED_MODE nothing was started here, so nothing is ended.
  ~WicSession() {
    if (factory_ != nullptr) factory_->Release();
    if (SUCCEEDED(started_)) CoUninitialize();
  }
  HRESULT result() const { return result_; }
  IWICImagingFactory* factory() const { return factory_; }

 private:
  HRESULT started_ = E_FAIL;
  HRESULT result_ = E_FAIL;
  IWICImagingFactory* factory_ = nullptr;
};

std::string WideToUtf8(const wchar_t* text) {
  // With length -1 the count includes the closing zero: "ab" gives 3. So 0 means failure and 1 an
  // empty text, and both return an empty string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  // The second call wrote the closing zero into the string too, and it is cut off here: 3 bytes
  // become the 2 of "ab".
  out.resize(size_t(n - 1));
  return out;
}

// The pixel format's name as WIC gives it ("24bpp BGR"), or its bits per pixel.
std::string PixelFormatName(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
  Com<IWICComponentInfo> info;
  if (FAILED(factory->CreateComponentInfo(format, info.Out()))) return "an unknown pixel format";
  wchar_t name[128] = {};
  UINT length = 0;
  // An empty name is treated like a failed call, and the bits per pixel are tried next.
  if (SUCCEEDED(info->GetFriendlyName(128, name, &length)) && name[0] != 0) return WideToUtf8(name);
  Com<IWICPixelFormatInfo> pixel;
  UINT bits = 0;
  if (SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo, reinterpret_cast<void**>(pixel.Out()))) &&
      SUCCEEDED(pixel->GetBitsPerPixel(&bits)))
    return std::to_string(bits) + " bits per pixel";
  return "an unknown pixel format";
}

// Whether pixels of that format can be other than opaque: formats with alpha, and indexed ones
// (a palette entry may be transparent). True when WIC cannot tell.
bool MayHaveAlpha(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
  Com<IWICComponentInfo> info;
  Com<IWICPixelFormatInfo2> pixel;
  // The value counts only when all three calls succeed. Otherwise the answer is true, which costs
  // a look at the alpha bytes but loses no transparency.
  BOOL transparency = TRUE;
  if (SUCCEEDED(factory->CreateComponentInfo(format, info.Out())) &&
      SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo2, reinterpret_cast<void**>(pixel.Out()))) &&
      SUCCEEDED(pixel->SupportsTransparency(&transparency)))
    return transparency != FALSE;
  return true;
}

// True when hr is a failure, so that callers can write "if (Failed(...)) return false". The error
// reads as what, a colon and the reason in words; failure, where given, gets the code itself. On
// success both are left untouched.
bool Failed(HRESULT hr, const std::string& what, std::string* error, long* failure = nullptr) {
  if (SUCCEEDED(hr)) return false;
  if (failure != nullptr) *failure = hr;
  *error = what + ": " + HresultText(hr);
  return true;
}

}  // namespace

namespace {

// TransparentIndexedFrame works out the bits per index from these same formats and takes 8 for one
// it does not name, so a format added here needs its width there.
bool IsIndexed(const WICPixelFormatGUID& format) {
  return IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed) ||
         IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed) ||
         IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed) ||
         IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed);
}

// A GIF frame's transparent palette entry, from its graphic control extension; -1 for none.
int GifTransparentIndex(IWICBitmapFrameDecode* frame) {
  Com<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(reader.Out()))) return -1;
  // Both values are initialised before the first query, so that both can be cleared at the end
  // even when the second was not asked for.
  PROPVARIANT flag, index;
  PropVariantInit(&flag);
  PropVariantInit(&index);
  int found = -1;
  // The type is checked before the union is read, since a metadata value may come in another type.
  // The index is asked for only when the flag is set, and being one byte it stays within 0 to 255.
  if (SUCCEEDED(reader->GetMetadataByName(L"/grctlext/TransparencyFlag", &flag)) && flag.vt == VT_BOOL &&
      flag.boolVal != VARIANT_FALSE &&
      SUCCEEDED(reader->GetMetadataByName(L"/grctlext/TransparentColorIndex", &index)) && index.vt == VT_UI1)
    found = index.bVal;
  PropVariantClear(&flag);
  PropVariantClear(&index);
  return found;
}

// An indexed frame as 32-bit blue, green, red, alpha in a bitmap of WIC's, for the converter and
// scaler to take as they take any frame. The palette is the frame's own with the alpha of
// paletteAlpha (a PNG's tRNS) or of a GIF's transparent entry; an index past the palette reads as
// opaque black, where the system's converter would read past its table. Null (and no failure)
// when the frame has no palette to read.
HRESULT TransparentIndexedFrame(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                                const WICPixelFormatGUID& format, const std::vector<uint8_t>& paletteAlpha,
                                bool gif, IWICBitmap** bitmap) {
  *bitmap = nullptr;
  Com<IWICPalette> palette;
  HRESULT hr = factory->CreatePalette(palette.Out());
  if (SUCCEEDED(hr)) hr = frame->CopyPalette(palette.get());
  UINT count = 0;
  if (SUCCEEDED(hr)) hr = palette->GetColorCount(&count);
  if (FAILED(hr) || count == 0) return S_OK;  // no palette to correct: the frame as it is
  // 256 entries whatever the palette's own count: the widest index is 8 bits, so every index finds
  // an entry, and those the palette does not fill stay opaque black.
  std::vector<WICColor> colors(256, 0xFF000000u);
  UINT got = 0;
  if (FAILED(palette->GetColors(count > 256 ? 256 : count, colors.data(), &got))) return S_OK;
  // Replaces only the top byte: 0xFF102030 with alpha 0x80 becomes 0x80102030. Entries beyond the
  // end of paletteAlpha keep the alpha the palette gave them, and surplus alpha values are
  // ignored.
  for (size_t i = 0; i < paletteAlpha.size() && i < got; ++i)
    colors[i] = (colors[i] & 0x00FFFFFFu) | WICColor(paletteAlpha[i]) << 24;
  const int transparent = gif ? GifTransparentIndex(frame) : -1;
  // The entry keeps its colour and loses its alpha.
  if (transparent >= 0) colors[size_t(transparent)] &= 0x00FFFFFFu;
  UINT width = 0, height = 0;
  hr = frame->GetSize(&width, &height);
  if (FAILED(hr)) return hr;
  UINT bits = 8;
  if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed)) bits = 1;
  else if (IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed)) bits = 2;
  else if (IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed)) bits = 4;
  // Bits rounded up to whole bytes: 10 pixels of 4 bits are 40 bits, so 5 bytes; 10 pixels of 1
  // bit take 2 bytes.
  const size_t indexBytes = (size_t(width) * bits + 7) / 8;
  Com<IWICBitmap> made;
  hr = factory->CreateBitmap(width, height, GUID_WICPixelFormat32bppBGRA, WICBitmapCacheOnLoad, made.Out());
  if (FAILED(hr)) return hr;
  // Declared after the bitmap, so that the lock is released first. It is gone when this function
  // returns, before the caller reads from the bitmap.
  Com<IWICBitmapLock> lock;
  // The casts to INT hold because WicDecodeFrame has refused sizes above 0x7FFFFFFF before it
  // calls this.
  const WICRect all = {0, 0, INT(width), INT(height)};
  hr = made->Lock(&all, WICBitmapLockWrite, lock.Out());
  UINT stride = 0, size = 0;
  BYTE* pixels = nullptr;
  if (SUCCEEDED(hr)) hr = lock->GetStride(&stride);
  if (SUCCEEDED(hr)) hr = lock->GetDataPointer(&size, &pixels);
  if (FAILED(hr)) return hr;
  std::vector<uint8_t> indices(indexBytes);
  const UINT mask = (1u << bits) - 1;
  for (UINT y = 0; y < height; ++y) {
    // Cleared for each row, so that bytes a decoder leaves unwritten read as index 0 and not as
    // the row before.
    memset(indices.data(), 0, indices.size());
    const WICRect row = {0, INT(y), INT(width), 1};
    hr = frame->CopyPixels(&row, UINT(indexBytes), UINT(indexBytes), indices.data());
    if (FAILED(hr)) return hr;
    uint8_t* to = pixels + size_t(stride) * y;
    for (UINT x = 0; x < width; ++x) {
      const size_t bit = size_t(x) * bits;
      // The leftmost pixel sits in the highest bits of its byte. With 4 bits, x = 3 starts at bit
      // 12: byte 1, shift 8 - 4 - 4 = 0, the low half. With 2 bits, x = 1 gives byte 0 and shift
      // 4.
      const UINT index = (indices[bit / 8] >> (8 - bits - bit % 8)) & mask;
      // A WICColor is 0xAARRGGBB, so on little-endian Windows its bytes lie in memory as blue,
      // green, red, alpha, just as the bitmap wants them.
      memcpy(to + 4 * size_t(x), &colors[index], 4);
    }
  }
  *bitmap = made.Release();
  return S_OK;
}

}  // namespace

// Shrinks a size to at most about largestPixels while keeping its proportions; it does not
// enlarge, and a limit of 0 means no limit. The product is taken in 64 bits, as two 32-bit sides
// can overflow 32.
void ScaledSize(uint32_t width, uint32_t height, uint64_t largestPixels, uint32_t* outWidth,
                uint32_t* outHeight) {
  *outWidth = width;
  *outHeight = height;
  if (largestPixels == 0 || uint64_t(width) * height <= largestPixels) return;
  // The root, because the scale applies to both sides: 4000 x 3000 with a limit of 3,000,000 gives
  // sqrt(0.25) = 0.5 and so 2000 x 1500. Fractions are cut off, which keeps the result from
  // rounding up past the limit.
  const double scale = sqrt(double(largestPixels) / (double(width) * double(height)));
  *outWidth = static_cast<uint32_t>(double(width) * scale);
  *outHeight = static_cast<uint32_t>(double(height) * scale);
  // A very long, thin picture can have its short side cut to 0, and neither the scaler nor the
  // band arithmetic can use that.
  if (*outWidth == 0) *outWidth = 1;
  if (*outHeight == 0) *outHeight = 1;
}

bool WicDecode(const WicSource& source, uint64_t largestPixels,
               const std::function<WicRows(const WicPicture&)>& target, WicPicture* picture,
               std::string* error) {
  // Sets only the pixel limit; the rest of the reading keeps its defaults, and no list of frames
  // is asked for.
  WicReading reading;
  reading.largestPixels = largestPixels;
  return WicDecodeFrame(source, reading, target, picture, error);
}

// Calls target once, after the size is settled and before any pixel is decoded. At that moment
// picture->alpha says only that alpha is possible; the final answer is set after the last row. A
// failure part way through the bands leaves the rows already copied in the caller's memory.
bool WicDecodeFrame(const WicSource& source, const WicReading& reading,
                    const std::function<WicRows(const WicPicture&)>& target, WicPicture* picture,
                    std::string* error, std::vector<WicFrame>* frameList) {
  const uint64_t largestPixels = reading.largestPixels;
  *picture = WicPicture();
  // Must stay ahead of all the interface holders below: locals are destroyed in reverse order, and
  // an interface released after CoUninitialize would call into COM that has ended.
  WicSession session;
  if (Failed(session.result(), "the Windows Imaging Component cannot be started", error, &picture->failure))
    return false;
  IWICImagingFactory* factory = session.factory();

  // Declared before the decoder that reads from it, and therefore released after it. It stays
  // empty when the source is a path.
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  HRESULT hr;
  if (source.path != nullptr) {
    hr = factory->CreateDecoderFromFilename(source.path, nullptr, GENERIC_READ,
                                            WICDecodeMetadataCacheOnDemand, decoder.Out());
  } else {
    // The stream reads the caller's bytes in place, without a copy, so they must stay valid and
    // unchanged until this function returns. The const_cast is there for the API's signature.
    hr = factory->CreateStream(stream.Out());
    if (SUCCEEDED(hr))
      hr = stream->InitializeFromMemory(const_cast<BYTE*>(source.bytes), static_cast<DWORD>(source.size));
    if (SUCCEEDED(hr))
      hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                            decoder.Out());
  }
  if (Failed(hr, "no decoder takes it", error, &picture->failure)) return false;
  UINT frames = 0;
  decoder->GetFrameCount(&frames);
  picture->frames = frames;
  // A count of 0 passes on to GetFrame, whose own error then explains it. Frames count from 0 in
  // the code and from 1 in messages: asking for frame 2 of a two-frame file says "it holds 2
  // frames, no frame 3".
  if (frames > 0 && reading.frame >= frames) {
    *error = "it holds " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") + ", no frame " +
             std::to_string(reading.frame + 1);
    return false;
  }
  Com<IWICBitmapFrameDecode> frame;
  if (Failed(decoder->GetFrame(reading.frame, frame.Out()),
             reading.frame == 0 ? "its first frame cannot be read"
                                : "its frame " + std::to_string(reading.frame + 1) + " cannot be read",
             error, &picture->failure))
    return false;
  UINT width = 0, height = 0;
  if (Failed(frame->GetSize(&width, &height), "its size cannot be read", error, &picture->failure))
    return false;
  WICPixelFormatGUID format = {};
  frame->GetPixelFormat(&format);
  picture->fileWidth = width;
  picture->fileHeight = height;
  picture->pixelFormat = PixelFormatName(factory, format);
  // The upper bound is that of INT, which WICRect uses for its positions and sizes.
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
    *error = "impossible size " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  uint32_t outWidth = width, outHeight = height;
  ScaledSize(width, height, largestPixels, &outWidth, &outHeight);
  // Stops before any pixel is converted: target is not called and picture->alpha keeps its reset
  // value. The size reported is the scaled one, while fileWidth and fileHeight hold the file's.
  if (reading.headerOnly) {
    picture->width = outWidth;
    picture->height = outHeight;
    // A frame that cannot be opened still gets an entry, left at its defaults, so that positions
    // in the appended list match frame numbers.
    for (UINT f = 0; frameList != nullptr && f < frames; ++f) {
      WicFrame listed;
      Com<IWICBitmapFrameDecode> other;
      if (f == reading.frame) {
        listed.width = width;
        listed.height = height;
        listed.pixelFormat = picture->pixelFormat;
      } else if (SUCCEEDED(decoder->GetFrame(f, other.Out()))) {
        WICPixelFormatGUID otherFormat = {};
        other->GetSize(&listed.width, &listed.height);
        other->GetPixelFormat(&otherFormat);
        listed.pixelFormat = PixelFormatName(factory, otherFormat);
      }
      frameList->push_back(listed);
    }
    return true;
  }

  // Stays all zero if the call fails, which matches no container, so the GIF metadata is then not
  // consulted.
  GUID container = {};
  decoder->GetContainerFormat(&container);
  Com<IWICBitmap> transparent;
  if (IsIndexed(format)) {
    hr = TransparentIndexedFrame(factory, frame.get(), format, reading.paletteAlpha,
                                 IsEqualGUID(container, GUID_ContainerFormatGif) != 0, transparent.Out());
    if (Failed(hr, "its " + picture->pixelFormat + " pixels cannot be decoded", error, &picture->failure))
      return false;
  }
  // Without a corrected bitmap, which includes an indexed frame whose palette could not be read,
  // the converter takes the frame itself.
  IWICBitmapSource* decoded = transparent.get() != nullptr ? static_cast<IWICBitmapSource*>(transparent.get())
                                                           : static_cast<IWICBitmapSource*>(frame.get());
  const bool mayHaveAlpha = transparent.get() != nullptr || MayHaveAlpha(factory, format);
  Com<IWICFormatConverter> converter;
  if (Failed(factory->CreateFormatConverter(converter.Out()), "no format converter", error,
             &picture->failure))
    return false;
  // The target formats have no palette, hence the null one, and 32 bits need no dithering.
  hr = converter->Initialize(decoded,
                             mayHaveAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat32bppBGR,
                             WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom);
  if (Failed(hr, "its " + picture->pixelFormat + " pixels cannot be converted to 32 bits", error,
             &picture->failure))
    return false;

  // Scaling comes after the conversion, so the scaler blends 32-bit colours, whatever format the
  // file uses. CopyPixels on the last link pulls the pixels through the whole chain.
  IWICBitmapSource* pixels = converter.get();
  Com<IWICBitmapScaler> scaler;
  if (outWidth != width || outHeight != height) {
    if (Failed(factory->CreateBitmapScaler(scaler.Out()), "no scaler", error, &picture->failure))
      return false;
    hr = scaler->Initialize(converter.get(), outWidth, outHeight, WICBitmapInterpolationModeFant);
    if (Failed(hr, "it cannot be scaled to " + std::to_string(outWidth) + " x " + std::to_string(outHeight),
               error, &picture->failure))
      return false;
    pixels = scaler.get();
  }
  picture->width = outWidth;
  picture->height = outHeight;
  picture->alpha = mayHaveAlpha;

  const WicRows rows = target(*picture);
  // A null top is how target declines, for instance when it cannot get the memory.
  if (rows.top == nullptr) {
    *error = "no room for its pixels";
    return false;
  }
  // Bands of rows through one buffer, so that the destination's row order and stride are free.
  const size_t rowBytes = size_t(outWidth) * 4;
  // About 1 MB a band: 1000 pixels make rows of 4000 bytes and bands of 262 rows. A row of 1 MB or
  // more is a band by itself, so the count is at least 1 and the loop advances.
  const uint32_t bandRows = static_cast<uint32_t>(rowBytes >= (1u << 20) ? 1 : (1u << 20) / rowBytes);
  std::vector<uint8_t> band(rowBytes * bandRows);
  bool opaque = true;
  for (uint32_t y = 0; y < outHeight; y += bandRows) {
    const uint32_t count = outHeight - y < bandRows ? outHeight - y : bandRows;
    reading.progress.Units(y, outHeight);
    // Zero-filled before each band: what a decoder leaves unwritten reads the same in every run.
    memset(band.data(), 0, band.size());
    const WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(outWidth), static_cast<INT>(count)};
    hr = pixels->CopyPixels(&rect, static_cast<UINT>(rowBytes), static_cast<UINT>(rowBytes * count),
                            band.data());
    if (Failed(hr, "its pixels cannot be decoded (row " + std::to_string(y) + ")", error, &picture->failure))
      return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* from = band.data() + rowBytes * i;
      // The product is signed, so a negative step walks up through memory and fills a picture
      // stored bottom-up from its visible top row.
      uint8_t* to = rows.top + ptrdiff_t(y + i) * rows.step;
      if (mayHaveAlpha) {
        memcpy(to, from, rowBytes);
        // The test ends at the first pixel that is not opaque; the rows after it are only copied.
        for (size_t x = 3; x < rowBytes && opaque; x += 4) opaque = from[x] == 0xFF;
      } else {
        // The fourth byte of 32bppBGR carries no meaning, so it is set to 0 rather than copied.
        for (size_t x = 0; x < rowBytes; x += 4) {
          to[x] = from[x];
          to[x + 1] = from[x + 1];
          to[x + 2] = from[x + 2];
          to[x + 3] = 0;
        }
      }
    }
  }
  // Known only after the last row, when the 0xFF bytes are already in the caller's rows. Hence a
  // second pass over them, for which that memory must still be there.
  if (mayHaveAlpha && opaque) {
    // Every pixel opaque: no alpha to keep, the fourth bytes are 0 as for a picture without one.
    for (uint32_t y = 0; y < outHeight; ++y) {
      uint8_t* row = rows.top + ptrdiff_t(y) * rows.step;
      for (size_t x = 3; x < rowBytes; x += 4) row[x] = 0;
    }
  }
  picture->alpha = mayHaveAlpha && !opaque;
  return true;
}

bool WicEncode(const WicWriting& how, uint32_t width, uint32_t height, bool withAlpha,
               const WicRowSource& rows, std::vector<uint8_t>* bytes, std::string* error) {
  // Filled again only at the very end, so every failure leaves it empty.
  bytes->clear();
  const int quality = how.quality;
  GUID container;
  // Chosen before COM is started, so an unsupported container fails without it.
  switch (how.container) {
    case WicContainer::Png: container = GUID_ContainerFormatPng; break;
    case WicContainer::Jpeg: container = GUID_ContainerFormatJpeg; break;
    case WicContainer::Tiff: container = GUID_ContainerFormatTiff; break;
    case WicContainer::Bmp: container = GUID_ContainerFormatBmp; break;
    default: *error = std::string("no encoder for ") + how.name; return false;
  }
  WicSession session;
  if (Failed(session.result(), "the Windows Imaging Component cannot be started", error)) return false;
  IWICImagingFactory* factory = session.factory();

  Com<IStream> memory;
  // TRUE makes the stream own its memory block and free it with the last reference. The encoded
  // bytes must therefore be copied out while memory is still held.
  if (Failed(CreateStreamOnHGlobal(nullptr, TRUE, memory.Out()), "no memory stream", error)) return false;
  Com<IWICStream> stream;
  HRESULT hr = factory->CreateStream(stream.Out());
  if (SUCCEEDED(hr)) hr = stream->InitializeFromIStream(memory.get());
  if (Failed(hr, "no stream", error)) return false;
  Com<IWICBitmapEncoder> encoder;
  hr = factory->CreateEncoder(container, nullptr, encoder.Out());
  if (Failed(hr, std::string("no ") + how.name + " encoder", error)) return false;
  if (Failed(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "the encoder cannot start", error))
    return false;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  hr = encoder->CreateNewFrame(frame.Out(), options.Out());
  // Options have to be written before frame->Initialize takes the bag. If CreateNewFrame failed,
  // hr skips this block and the steps after it, and the message below reports that first failure.
  if (SUCCEEDED(hr) && how.container == WicContainer::Jpeg && options.get() != nullptr) {
    PROPBAG2 name = {};
    name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R4;
    // Held to 1 to 100 and handed over as a fraction: 85 becomes 0.85, 0 becomes 0.01 and 250
    // becomes 1.0.
    value.fltVal = float(quality < 1 ? 1 : quality > 100 ? 100 : quality) / 100.0f;
    hr = options->Write(1, &name, &value);
    if (Failed(hr, "the JPEG encoder takes no quality", error)) return false;
  }
  if (SUCCEEDED(hr)) hr = frame->Initialize(options.get());
  if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
  if (Failed(hr, "the encoder takes no frame of " + std::to_string(width) + " x " + std::to_string(height),
             error))
    return false;
  const WICPixelFormatGUID wanted = withAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  // SetPixelFormat takes a wish and writes back the format the encoder will really use. It can
  // succeed with another one, in which case the bands below would be misread, so the two are
  // compared.
  WICPixelFormatGUID given = wanted;
  hr = frame->SetPixelFormat(&given);
  if (Failed(hr, "the encoder takes no such pixels", error)) return false;
  if (!IsEqualGUID(given, wanted)) {
    *error = std::string("the ") + how.name + " encoder writes no " +
             (withAlpha ? "32-bit pixels with alpha" : "24-bit pixels");
    return false;
  }
  // A row of the widest picture the host makes does not fit 32 bits at 3 or 4 bytes a pixel.
  const uint64_t wideStride = (uint64_t(width) * (withAlpha ? 32 : 24) + 31) / 32 * 4;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, rounded up to 16
  // bytes. With this limit stride and stride * count both fit a UINT, as a band is either one row
  // or at most 1 MB.
  if (wideStride > (1u << 30)) {
    *error = "a row of " + std::to_string(width) + " pixels is too wide for the encoder";
    return false;
  }
  const size_t stride = size_t(wideStride);
  const uint32_t bandRows = static_cast<uint32_t>(stride >= (1u << 20) ? 1 : (1u << 20) / stride);
  std::vector<uint8_t> band(stride * bandRows);
  for (uint32_t y = 0; y < height; y += bandRows) {
    const uint32_t count = height - y < bandRows ? height - y : bandRows;
    how.progress.Units(y, height);
    // The buffer is not cleared between bands, so rows has to write every pixel of the count rows;
    // any it skipped would carry bytes of the band before.
    rows(y, count, band.data(), stride);
    hr = frame->WritePixels(count, static_cast<UINT>(stride), static_cast<UINT>(stride * count), band.data());
    if (Failed(hr, "the encoder refused the pixels", error)) return false;
  }
  // The frame must be committed before the encoder, which completes the file; until both are done
  // the stream does not hold a whole picture.
  hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  if (Failed(hr, "the encoder cannot finish", error)) return false;

  STATSTG stat = {};
  HGLOBAL block = nullptr;
  // The length comes from the stream, since the global block behind it may be larger than what was
  // written. STATFLAG_NONAME saves a name that would have to be freed.
  hr = memory->Stat(&stat, STATFLAG_NONAME);
  if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(memory.get(), &block);
  if (Failed(hr, "the encoded bytes cannot be had", error)) return false;
  const void* data = GlobalLock(block);
  if (data == nullptr) {
    *error = "the encoded bytes cannot be had";
    return false;
  }
  const size_t size = static_cast<size_t>(stat.cbSize.QuadPart);
  bytes->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  // Only unlocked, not freed: the block belongs to the stream.
  GlobalUnlock(block);
  return true;
}

// Looks in three places: its own wording for the imaging codes, then the system's message, then
// the bare number, so the result is not empty.
std::string HresultText(long code) {
  const HRESULT hr = static_cast<HRESULT>(code);
  switch (hr) {
    case WINCODEC_ERR_COMPONENTNOTFOUND: return "no decoder of the Windows Imaging Component knows this file";
    case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
      return "the Windows Imaging Component does not take its pixel format";
    case WINCODEC_ERR_UNSUPPORTEDOPERATION: return "the Windows Imaging Component does not support this";
    case WINCODEC_ERR_BADHEADER: return "its header is damaged";
    case WINCODEC_ERR_BADIMAGE: return "its picture data is damaged";
    case WINCODEC_ERR_BADSTREAMDATA: return "its data is damaged";
    case WINCODEC_ERR_FRAMEMISSING: return "it holds no picture";
    case WINCODEC_ERR_STREAMREAD: return "it cannot be read to its end";
    case WINCODEC_ERR_IMAGESIZEOUTOFRANGE: return "its size is beyond what the codec takes";
    case WINCODEC_ERR_UNKNOWNIMAGEFORMAT: return "the format is unknown";
    case WINCODEC_ERR_VALUEOUTOFRANGE: return "a value is out of range";
    case WINCODEC_ERR_INSUFFICIENTBUFFER: return "a buffer is too small";
    case WINCODEC_ERR_WRONGSTATE: return "the codec was used out of order";
    case WINCODEC_ERR_INTERNALERROR: return "the codec failed inside";
    case WINCODEC_ERR_CODECTOOMANYSCANLINES: return "too many rows were written";
    case WINCODEC_ERR_STREAMWRITE: return "the output cannot be written";
    default: break;
  }
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
  // odd cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as
  // there are no arguments to fill them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words;
  if (n != 0 && text != nullptr) words = WideToUtf8(text);
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line break; "Access is denied." with its line break
  // becomes "Access is denied", fit to stand inside a longer sentence.
  while (!words.empty() &&
         (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
    words.pop_back();
  if (!words.empty()) return words;
  // The fixed words take 34 characters and the number 8, so 43 bytes with the closing zero fit in
  // the 48.
  char hex[48];
  snprintf(hex, sizeof hex, "an unexplained failure, HRESULT 0x%08lX", static_cast<unsigned long>(hr));
  return hex;
}

// Takes a code such as the one WicDecodeFrame leaves in picture->failure. Memory shortage can
// arrive as COM's own code or as a wrapped Win32 error, so both kinds are compared.
bool IsOutOfMemory(long hr) {
  return hr == E_OUTOFMEMORY || hr == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY) ||
         hr == HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY);
}
