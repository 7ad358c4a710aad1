#include "platform/encoding/gbk.h"

#include "platform/encoding/sequences.h"

#include <windows.h>

namespace encoding {
namespace {

constexpr UINT gbkCodePage = 936;
constexpr std::string_view replacementUtf8 = "\xEF\xBF\xBD";

// The whole text to UTF-16, or false when any of it is not valid in the code page.
bool toWideStrictly(std::string_view in, UINT codePage, std::wstring& out) {
    out.clear();
    if (in.empty()) return true;
    const int size = static_cast<int>(in.size());
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), size, nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), size, out.data(), n) == n;
}

// UTF-16 to GBK, or false when a character has no GBK form. No look-alikes ("a" for "ä").
bool toGbkStrictly(std::wstring_view in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    const int size = static_cast<int>(in.size());
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(gbkCodePage, WC_NO_BEST_FIT_CHARS, in.data(), size, nullptr,
                                      0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    out.resize(static_cast<std::size_t>(n));
    return WideCharToMultiByte(gbkCodePage, WC_NO_BEST_FIT_CHARS, in.data(), size, out.data(), n,
                               nullptr, &usedDefault) == n &&
           !usedDefault;
}

std::string toUtf8FromWide(std::wstring_view in) {
    if (in.empty()) return {};
    const int size = static_cast<int>(in.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, in.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, in.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

// The code page's own conversions replace badly (an invalid UTF-8 lead byte swallows the byte
// after it, a character outside the BMP becomes two "?", GBK 0xFF becomes a private-use
// character): where the whole text does not convert cleanly, each character is converted on
// its own and replaced by the rules every backend shares.
std::string toGbkByCharacter(std::string_view utf8) {
    std::string out;
    std::wstring wide;
    std::string gbk;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = sequences::utf8Length(utf8, i);
        if (toWideStrictly(utf8.substr(i, n), CP_UTF8, wide) && toGbkStrictly(wide, gbk)) {
            out += gbk;
        } else {
            out += '?';
        }
        i += n;
    }
    return out;
}

bool isGbk(std::string_view character, std::wstring& wide) {
    // 0xFF is no GBK byte, though code page 936 maps it to a private-use character.
    return static_cast<unsigned char>(character[0]) != 0xFF &&
           toWideStrictly(character, gbkCodePage, wide);
}

std::string toUtf8ByCharacter(std::string_view gbk) {
    std::string out;
    std::wstring wide;
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t n = sequences::gbkLength(gbk, i);
        out += isGbk(gbk.substr(i, n), wide) ? toUtf8FromWide(wide) : std::string(replacementUtf8);
        i += n;
    }
    return out;
}

} // namespace

std::string toGbk(std::string_view utf8) {
    std::wstring wide;
    std::string out;
    if (toWideStrictly(utf8, CP_UTF8, wide) && toGbkStrictly(wide, out)) return out;
    return toGbkByCharacter(utf8);
}

std::string toUtf8(std::string_view gbk) {
    std::wstring wide;
    if (gbk.find('\xFF') == std::string_view::npos && toWideStrictly(gbk, gbkCodePage, wide)) {
        return toUtf8FromWide(wide);
    }
    return toUtf8ByCharacter(gbk);
}

} // namespace encoding
