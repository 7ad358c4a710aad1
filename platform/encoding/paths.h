// File names are UTF-8 texts throughout the program. A std::filesystem::path made from a plain
// narrow string takes it in the system's narrow encoding, which with the Windows compiler's
// library is not UTF-8 (each byte becomes a character of its own): texts and paths cross here,
// the same way on every system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace encoding {

inline std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace encoding
