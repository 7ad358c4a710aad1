/*
 * Converts between UTF-8 and GBK through iconv, growing the output as needed. Where iconv stops on
 * a bad or unconvertible sequence, it writes a replacement and skips the bytes the shared sequence
 * rules give, so every backend gives up the same bytes.
 */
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
    // If iconv cannot open this pair of encodings, the input comes back unchanged.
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
        // Any result other than -1 means iconv consumed all the input.
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else { // EILSEQ or EINVAL: replace one character and go on
            // The skip functions return at least 1 for the non-empty rest, so each pass makes
            // progress.
            const std::size_t n = skip(std::string_view(src, srcLeft), 0);
            src += n;
            srcLeft -= n;
            // Leaves room for the replacement plus two bytes for each remaining input byte before
            // writing.
            out.resize(std::max(out.size(), written + replacement.size() + srcLeft * 2 + 16));
            out.replace(written, replacement.size(), replacement);
            written += replacement.size();
        }
    }
    iconv_close(cd);
    // Trims the unused room, leaving exactly the written bytes.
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

} // namespace encoding
