#include "platform/png/png.h"

#include "platform/png/wic/com.h"

#include <cstddef>
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

namespace png {

Image decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > maxBytes) return {};
    ComScope com;
    Ref<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()))))
        return {};
    Ref<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size()))))
        return {};
    // The PNG decoder itself, not whichever decoder recognises the bytes: like libpng, this
    // reads PNG and nothing else. Made by its class rather than found among the installed
    // decoders by container format, which reads the registry entries of every decoder at each
    // picture (under Wine about a hundred trips to the server).
    Ref<IWICBitmapDecoder> decoder;
    if (FAILED(CoCreateInstance(CLSID_WICPngDecoder, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICBitmapDecoder, reinterpret_cast<void**>(decoder.put()))) ||
        FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)))
        return {};
    Ref<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.put()))) return {};
    // Straight (not premultiplied) 8-bit BGRA, the one 32-bit format every WIC version converts
    // to; the bytes are put into RGBA order below.
    Ref<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return {};
    UINT width = 0;
    UINT height = 0;
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 ||
        width > maxSide || height > maxSide ||
        static_cast<unsigned long long>(width) * height * 4 > maxBytes)
        return {};
    Image out;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(out.rgba.size()),
                                     out.rgba.data())))
        return {};
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
        std::swap(out.rgba[i], out.rgba[i + 2]);
    }
    return out;
}

} // namespace png
