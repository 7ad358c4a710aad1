/*
 * Encodes an Image as PNG through WIC into a memory stream, then copies the stream's bytes into a
 * vector. The factory, encoder and frame are made in turn, and any failure gives the empty result.
 * The frame gets its size and pixel format before its pixels, and frame and encoder are committed
 * before the stream is read.
 */
#include "platform/png/encode.h"

#include "platform/png/wic/com.h"

#include <cstring>
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

namespace png {

std::vector<std::uint8_t> encode(const Image& image) {
    // maxBytes keeps the pixel count within the UINT buffer size that WritePixels takes.
    if (!image.valid() ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4 ||
        image.rgba.size() > maxBytes)
        return {};
    // Every Ref below is declared after com, so each is released before COM is uninitialised.
    ComScope com;
    Ref<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()))))
        return {};
    Ref<IStream> memory;
    // TRUE makes the stream free its HGLOBAL on release, so the bytes must be copied out before
    // returning.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.put()))) return {};
    Ref<IWICBitmapEncoder> encoder;
    if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) ||
        FAILED(encoder->Initialize(memory.get(), WICBitmapEncoderNoCache)))
        return {};
    Ref<IWICBitmapFrameEncode> frame;
    if (FAILED(encoder->CreateNewFrame(frame.put(), nullptr)) ||
        FAILED(frame->Initialize(nullptr)) ||
        FAILED(frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height))))
        return {};
    // BGRA with straight alpha, the 32-bit format every PNG encoder of WIC takes.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // SetPixelFormat may put a different format into format. Anything but BGRA is refused, since
    // the bytes below are in BGRA order.
    if (FAILED(frame->SetPixelFormat(&format)) ||
        !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA))
        return {};
    std::vector<std::uint8_t> bgra = image.rgba;
    // Swapping bytes 0 and 2 of each pixel turns RGBA into BGRA: 10, 20, 30, 255 becomes 30, 20,
    // 10, 255.
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        std::swap(bgra[i], bgra[i + 2]);
    }
    const UINT stride = static_cast<UINT>(image.width) * 4;
    if (FAILED(frame->WritePixels(static_cast<UINT>(image.height), stride,
                                  static_cast<UINT>(bgra.size()), bgra.data())) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit()))
        return {};
    HGLOBAL global = nullptr;
    STATSTG stat{};
    if (FAILED(GetHGlobalFromStream(memory.get(), &global)) ||
        FAILED(memory->Stat(&stat, STATFLAG_NONAME)))
        return {};
    // The length comes from the stream's own size, which counts the bytes the encoder wrote.
    const std::size_t size = static_cast<std::size_t>(stat.cbSize.QuadPart);
    const void* bytes = GlobalLock(global);
    if (bytes == nullptr) return {};
    std::vector<std::uint8_t> out(size);
    std::memcpy(out.data(), bytes, size);
    GlobalUnlock(global);
    return out;
}

} // namespace png
