#include "platform/profile/profile.h"

#include "platform/encoding/gbk.h"
#include "platform/encoding/paths.h"
#include "platform/files/files.h"

#include <optional>
#include <system_error>
#include <vector>

namespace profile {
namespace {

// Positions of one line in the file's text: its content, and its end including CR LF or LF.
struct Line {
    std::size_t begin;
    std::size_t contentEnd;
    std::size_t end;
};

enum class LineKind { Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, blanks trimmed
    std::string_view value; // key value, blanks trimmed
};

// How the file's text is encoded. GBK is the rule; a file that an editor saved as UTF-8 with a
// byte-order mark is read and written as UTF-8, so that it stays readable to that editor.
enum class Encoding { gbk, utf8 };

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

// A file's text without its byte-order mark, and how it is encoded.
struct Text {
    Encoding encoding = Encoding::gbk;
    std::string_view mark; // the byte-order mark in front of body, or nothing
    std::string_view body;
};

Text textOf(std::string_view content) {
    if (content.substr(0, utf8Mark.size()) == utf8Mark &&
        encoding::isUtf8(content.substr(utf8Mark.size()))) {
        return {Encoding::utf8, content.substr(0, utf8Mark.size()),
                content.substr(utf8Mark.size())};
    }
    return {Encoding::gbk, {}, content};
}

// Bytes of the character at s[i]. In GBK a lead byte followed by another byte makes two, and
// the trail byte may look like "[", "]" or a letter, so every scan steps by characters. In
// UTF-8 every byte of a multi-byte character is 0x80 or above, so bytes will do.
std::size_t charLength(std::string_view s, std::size_t i, Encoding e = Encoding::gbk) {
    const auto b = static_cast<unsigned char>(s[i]);
    return e == Encoding::gbk && b >= 0x81 && b <= 0xFE && i + 1 < s.size() ? 2 : 1;
}

std::size_t findChar(std::string_view s, char c, std::size_t from, Encoding e) {
    for (std::size_t i = from; i < s.size(); i += charLength(s, i, e)) {
        if (s[i] == c) return i;
    }
    return std::string_view::npos;
}

bool containsAnyChar(std::string_view s, std::string_view chars) {
    for (std::size_t i = 0; i < s.size(); i += charLength(s, i)) {
        if (charLength(s, i) == 1 && chars.find(s[i]) != std::string_view::npos) return true;
    }
    return false;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks are single bytes below every GBK lead and trail byte, so trimming needs no stepping.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool namesMatch(std::string_view a, std::string_view b, Encoding e) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        if (charLength(a, i, e) == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            i += 2;
        } else {
            if (asciiLower(a[i]) != asciiLower(b[i])) return false;
            ++i;
        }
    }
    return true;
}

// Lines end with CR LF, LF or CR alone, wherever those bytes stand.
std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", pos);
        if (brk == std::string_view::npos) {
            lines.push_back({pos, text.size(), text.size()});
            break;
        }
        const std::size_t end =
            text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? brk + 2 : brk + 1;
        lines.push_back({pos, brk, end});
        pos = end;
    }
    return lines;
}

ParsedLine parseLine(std::string_view content, Encoding e = Encoding::gbk) {
    const std::string_view t = trim(content);
    if (t.empty() || t.front() == ';') return {};
    if (t.front() == '[') {
        const std::size_t close = findChar(t, ']', 1, e);
        if (close == std::string_view::npos) return {};
        return {LineKind::Section, trim(t.substr(1, close - 1)), {}};
    }
    const std::size_t eq = t.find('='); // "=" is never a GBK trail byte
    if (eq == std::string_view::npos) return {};
    return {LineKind::Key, trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

ParsedLine parseLine(std::string_view text, const Line& line, Encoding e) {
    return parseLine(text.substr(line.begin, line.contentEnd - line.begin), e);
}

// Whether the section line and the key line a write adds parse back to exactly these names.
// The checks of writeString step over GBK characters, but lines split at every LF byte, a key
// ends at the first "=" byte and a lead byte at the end of a section name takes the "]" as its
// trail: byte sequences that valid GBK never has, refused all the same.
bool namesReadBack(std::string_view section, std::string_view key) {
    if (section.find_first_of("\r\n") != std::string_view::npos ||
        key.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    const std::string sectionLine = "[" + std::string(section) + "]";
    const std::string keyPart = std::string(key) + "=";
    const ParsedLine s = parseLine(sectionLine);
    const ParsedLine k = parseLine(keyPart);
    return s.kind == LineKind::Section && s.name == section && k.kind == LineKind::Key &&
           k.name == key;
}

std::string keyLine(std::string_view key, std::string_view value) {
    std::string line;
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append("=").append(value).append("\r\n");
    return line;
}

// The file's text after setting key in section to value, all in the text's encoding.
std::string withValue(std::string_view old, std::string_view section, std::string_view key,
                      std::string_view value, Encoding e) {
    const std::vector<Line> lines = splitLines(old);
    std::size_t i = 0;
    while (i < lines.size()) {
        const ParsedLine p = parseLine(old, lines[i], e);
        if (p.kind == LineKind::Section && namesMatch(p.name, section, e)) break;
        ++i;
    }
    const auto endsWithoutBreak = [&](std::size_t at) {
        return at > 0 && old[at - 1] != '\n' && old[at - 1] != '\r';
    };

    if (i == lines.size()) {
        std::string out(old);
        if (endsWithoutBreak(out.size())) out += "\r\n";
        out.append("[").append(section).append("]\r\n").append(keyLine(key, value));
        return out;
    }

    std::size_t after = i; // the line a new key goes after: the section's last key line
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
        const ParsedLine p = parseLine(old, lines[j], e);
        if (p.kind == LineKind::Section) break;
        if (p.kind != LineKind::Key) continue;
        if (namesMatch(p.name, key, e)) {
            return std::string(old.substr(0, lines[j].begin)) + keyLine(p.name, value) +
                   std::string(old.substr(lines[j].end));
        }
        after = j;
    }
    const std::size_t at = lines[after].end;
    std::string out(old.substr(0, at));
    if (endsWithoutBreak(at)) out += "\r\n";
    out += keyLine(key, value);
    out.append(old.substr(at));
    return out;
}

// A GBK text in the file's encoding, or nothing when it would not read back as the same GBK.
std::optional<std::string> inEncoding(std::string_view gbk, Encoding e) {
    if (e == Encoding::gbk) return std::string(gbk);
    std::string utf8 = encoding::toUtf8(gbk);
    if (encoding::toGbk(utf8) != gbk) return std::nullopt;
    return utf8;
}

// Where the lock of a write to file is taken: a file of its own beside it, since file itself
// is replaced by every write.
std::string lockPathFor(const std::filesystem::path& file) {
    std::filesystem::path lock = file;
    lock.replace_filename(u8"." + file.filename().u8string() + u8".lock");
    return encoding::utf8FromPath(lock);
}

std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string readString(const std::filesystem::path& file, std::string_view section,
                       std::string_view key, std::string_view fallback) {
    fallback = trimEnd(fallback);
    section = trim(section);
    key = trim(key);
    std::string content;
    if (section.empty() || key.empty() ||
        files::readRegular(encoding::utf8FromPath(file), content, files::Links::follow) !=
            files::ReadStatus::ok) {
        return std::string(fallback);
    }
    const Text text = textOf(content);
    const Encoding e = text.encoding;
    const std::optional<std::string> sectionName = inEncoding(section, e);
    const std::optional<std::string> keyName = inEncoding(key, e);
    if (!sectionName || !keyName) return std::string(fallback);
    bool inSection = false;
    for (const Line& line : splitLines(text.body)) {
        const ParsedLine p = parseLine(text.body, line, e);
        if (p.kind == LineKind::Section) {
            if (inSection) break; // the first matching section wins
            inSection = namesMatch(p.name, *sectionName, e);
        } else if (inSection && p.kind == LineKind::Key && namesMatch(p.name, *keyName, e)) {
            std::string_view v = p.value;
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
                v = v.substr(1, v.size() - 2);
            }
            const std::string value = e == Encoding::utf8 ? encoding::toGbk(v) : std::string(v);
            return value.substr(0, maxValueBytes);
        }
    }
    return std::string(fallback);
}

bool writeString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view value) {
    section = trim(section);
    key = trim(key);
    if (section.empty() || key.empty() || containsAnyChar(section, "[]\r\n") ||
        containsAnyChar(key, "=[]\r\n") || key.front() == ';' ||
        value.find_first_of("\r\n") != std::string_view::npos || !namesReadBack(section, key)) {
        return false;
    }

    // A link of another user is written through by nobody: no lock or temporary file beside
    // its target either.
    const std::optional<std::string> resolved = files::trustedTarget(encoding::utf8FromPath(file));
    if (!resolved) return false;
    const std::filesystem::path target = encoding::pathFromUtf8(*resolved);
    // Another instance may be between its read and its write: the two read-modify-writes take
    // turns, so neither puts back a value the other has just replaced.
    return files::withLock(lockPathFor(target), [&] {
        const std::string name = encoding::utf8FromPath(target);
        std::string old;
        switch (files::readRegular(name, old, files::Links::follow)) {
        case files::ReadStatus::ok:
            if (!files::mayWrite(name)) return false; // the user's read-only file
            break;
        case files::ReadStatus::missing:
            break;
        default:
            return false; // a FIFO, a device or a directory is no settings file
        }
        const Text text = textOf(old);
        const std::optional<std::string> s = inEncoding(section, text.encoding);
        const std::optional<std::string> k = inEncoding(key, text.encoding);
        const std::optional<std::string> v = inEncoding(value, text.encoding);
        if (!s || !k || !v) return false;
        std::string content(text.mark);
        content += withValue(text.body, *s, *k, *v, text.encoding);
        if (!old.empty() && content == old) return true;
        return files::replaceAtomically(name, content);
    });
}

} // namespace profile
