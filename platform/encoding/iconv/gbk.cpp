#include "platform/encoding/gbk.h"

#include "platform/encoding/sequences.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace encoding {
namespace {

// Converts as much as it can; on an unconvertible or invalid sequence it writes the
// replacement and skips one input character.
std::string convert(std::string_view in, const char* to, const char* from,
                    std::string_view replacement,
                    std::size_t (*skip)(std::string_view, std::size_t)) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t written = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + written;
        std::size_t dstLeft = out.size() - written;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        written = out.size() - dstLeft;
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else { // EILSEQ or EINVAL: replace one character and go on
            const std::size_t n = skip(std::string_view(src, srcLeft), 0);
            src += n;
            srcLeft -= n;
            out.resize(std::max(out.size(), written + replacement.size() + srcLeft * 2 + 16));
            out.replace(written, replacement.size(), replacement);
            written += replacement.size();
        }
    }
    iconv_close(cd);
    out.resize(written);
    return out;
}

} // namespace

std::string toGbk(std::string_view utf8) {
    return convert(utf8, "GBK", "UTF-8", "?", sequences::utf8Length);
}

std::string toUtf8(std::string_view gbk) {
    return convert(gbk, "UTF-8", "GBK", "\xEF\xBF\xBD", sequences::gbkLength);
}

bool isUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t n = 0;
        unsigned min = 0, max = 0x10FFFF, c = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1, c = b & 0x1Fu, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2, c = b & 0x0Fu, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3, c = b & 0x07u, min = 0x10000;
        } else {
            return false;
        }
        if (bytes.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3Fu);
        }
        if (c < min || c > max || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

} // namespace encoding
