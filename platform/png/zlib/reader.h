// A PNG reader over zlib's inflate and nothing else: the Windows program decodes its pictures
// with it, so that no COM and no imaging service is started before its window shows. It makes
// no system call, so it is built and tested on every system.
#pragma once

#include "platform/png/png.h"

#include <cstdint>
#include <span>

namespace png {

// 8 bits per sample, not interlaced: grey, RGB, palette, grey with alpha and RGBA, with the
// transparency of a tRNS chunk, each into straight 8-bit RGBA. The chunks must stand in the order
// the format prescribes (PLTE, then tRNS, then the image data in one run), each once. Every chunk's
// CRC is checked. Any other file, a cut one, or one larger than maxPixels, gives the invalid image.
Image readWithZlib(std::span<const std::uint8_t> bytes);

// A limit a 32-bit program's memory takes without trouble; our largest picture has 0.55 million.
constexpr std::uint64_t maxPixels = std::uint64_t(1) << 24;

} // namespace png
