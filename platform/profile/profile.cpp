#include "platform/profile/profile.h"

#include "platform/encoding/gbk.h"
#include "platform/encoding/paths.h"
#include "platform/encoding/utf16.h"
#include "platform/files/files.h"

#include <algorithm>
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

// How the text of the file's lines is encoded. GBK is the rule; a file that an editor saved as
// Unicode with a byte-order mark is handled as UTF-8 text (UTF-16 converted to it and back), so
// that it stays readable to that editor.
enum class Encoding { gbk, utf8 };

// The file's form on disk.
enum class Form { gbk, utf8, utf16le, utf16be };

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16leMark = "\xFF\xFE";
constexpr std::string_view utf16beMark = "\xFE\xFF";

// A file's text without its byte-order mark, and how it is encoded.
struct Text {
    Form form = Form::gbk;
    std::string_view mark; // the byte-order mark in front of the text, or nothing
    std::string_view raw;  // the bytes after the mark
    std::string decoded;   // a UTF-16 file's text as UTF-8
    bool wellFormed = true;

    bool utf16() const { return form == Form::utf16le || form == Form::utf16be; }
    Encoding encoding() const { return form == Form::gbk ? Encoding::gbk : Encoding::utf8; }
    std::string_view body() const { return utf16() ? std::string_view(decoded) : raw; }
    encoding::ByteOrder order() const {
        return form == Form::utf16be ? encoding::ByteOrder::bigEndian
                                     : encoding::ByteOrder::littleEndian;
    }
};

Text textOf(std::string_view content) {
    Text text;
    if (content.starts_with(utf8Mark) && encoding::isUtf8(content.substr(utf8Mark.size()))) {
        text.form = Form::utf8;
        text.mark = content.substr(0, utf8Mark.size());
    } else if (content.starts_with(utf16leMark) || content.starts_with(utf16beMark)) {
        text.form = content.starts_with(utf16leMark) ? Form::utf16le : Form::utf16be;
        text.mark = content.substr(0, 2);
    }
    text.raw = content.substr(text.mark.size());
    if (text.utf16())
        text.wellFormed = encoding::utf8FromUtf16(text.raw, text.order(), text.decoded);
    return text;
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

// The lines of text in order, each passed to visit until it returns false. Lines end with CR LF,
// LF or CR alone, wherever those bytes stand. No list of lines is made: a file of millions of
// short lines costs no memory beyond its own.
template <class Visit> void forEachLine(std::string_view text, Visit visit) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t brk = text.find_first_of("\r\n", pos);
        Line line{pos, text.size(), text.size()};
        if (brk != std::string_view::npos) {
            line.contentEnd = brk;
            line.end = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n'
                           ? brk + 2
                           : brk + 1;
        }
        if (!visit(line)) return;
        pos = line.end;
    }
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

// Where a key stands in the text, or where it would go.
struct Place {
    bool sectionFound = false;
    std::optional<Line> keyLine;
    std::string_view keyName; // the key's spelling in the file
    std::string_view value;   // its value, blanks trimmed
    std::size_t insertAt = 0; // a new key goes here: after the section's last key line, or after
                              // the section line; the end of the text without the section
};

Place locate(std::string_view text, std::string_view section, std::string_view key, Encoding e) {
    Place place;
    place.insertAt = text.size();
    forEachLine(text, [&](const Line& line) {
        const ParsedLine p = parseLine(text, line, e);
        if (!place.sectionFound) {
            if (p.kind == LineKind::Section && namesMatch(p.name, section, e)) {
                place.sectionFound = true;
                place.insertAt = line.end;
            }
            return true;
        }
        if (p.kind == LineKind::Section) return false;
        if (p.kind != LineKind::Key) return true;
        if (namesMatch(p.name, key, e)) {
            place.keyLine = line;
            place.keyName = p.name;
            place.value = p.value;
            return false;
        }
        place.insertAt = line.end;
        return true;
    });
    return place;
}

// Sets key to value in text, at the place locate() found: its line rewritten (keeping the key's
// spelling), or a line inserted after the section's last key, or the section and the key
// appended at the end.
void putValue(std::string& text, const Place& place, std::string_view section, std::string_view key,
              std::string_view value) {
    if (place.keyLine) {
        const std::string line = keyLine(place.keyName, value);
        text.replace(place.keyLine->begin, place.keyLine->end - place.keyLine->begin, line);
        return;
    }
    const std::size_t at = place.insertAt;
    std::string added;
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') added = "\r\n";
    if (!place.sectionFound) added.append("[").append(section).append("]\r\n");
    added += keyLine(key, value);
    text.insert(at, added);
}

std::string_view unquoted(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// A value as it stands in the file's text, as GBK, whole.
std::string gbkValue(std::string_view value, Encoding e) {
    const std::string_view v = unquoted(value);
    return e == Encoding::utf8 ? encoding::toGbk(v) : std::string(v);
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

Failure failureOf(files::ReadStatus status) {
    switch (status) {
    case files::ReadStatus::ok:
    case files::ReadStatus::missing:
        return Failure::none;
    case files::ReadStatus::notRegular:
        return Failure::refused; // a FIFO, a device or a directory is no settings file
    case files::ReadStatus::tooLarge:
        return Failure::tooLarge;
    case files::ReadStatus::inUse:
        return Failure::inUse;
    case files::ReadStatus::failed:
        break;
    }
    return Failure::other;
}

Failure failureOf(files::WriteFailure failure) {
    switch (failure) {
    case files::WriteFailure::none:
        return Failure::none;
    case files::WriteFailure::readOnly:
        return Failure::readOnly;
    case files::WriteFailure::noSpace:
        return Failure::noSpace;
    case files::WriteFailure::inUse:
        return Failure::inUse;
    case files::WriteFailure::other:
        break;
    }
    return Failure::other;
}

// The names a write may use: ones that read back as written and can add no line of their own.
bool safeSection(std::string_view section) {
    return !section.empty() && !containsAnyChar(section, "[]\r\n") && namesReadBack(section, "k");
}
bool safeKey(std::string_view key) {
    return !key.empty() && !containsAnyChar(key, "=[]\r\n") && key.front() != ';' &&
           namesReadBack("s", key);
}

// The edits on the file at name, under its lock.
Failure updateLocked(const std::string& name, std::string_view section,
                     std::span<const Edit> edits) {
    std::string old;
    const files::ReadStatus status =
        files::readRegular(name, old, files::Links::follow, maxFileBytes);
    if (status != files::ReadStatus::ok && status != files::ReadStatus::missing) {
        return failureOf(status);
    }
    if (status == files::ReadStatus::ok && !files::mayWrite(name)) {
        return Failure::readOnly; // the user's read-only file
    }
    const Text text = textOf(old);
    if (!text.wellFormed) return Failure::refused;
    const Encoding e = text.encoding();
    const std::optional<std::string> s = inEncoding(section, e);
    if (!s) return Failure::refused;
    std::string body(text.body());
    bool changed = false;
    for (const Edit& edit : edits) {
        const std::optional<std::string> k = inEncoding(trim(edit.key), e);
        if (!k) return Failure::refused;
        const Place place = locate(body, *s, *k, e);
        std::optional<std::string> stored;
        if (place.keyLine) stored = gbkValue(place.value, e);
        const std::string value =
            edit.change(stored ? std::string_view(*stored).substr(0, maxValueBytes)
                               : std::string_view(edit.fallback));
        if (stored && value == *stored) continue;
        if (value.find_first_of("\r\n") != std::string::npos) return Failure::refused;
        const std::optional<std::string> v = inEncoding(value, e);
        if (!v) return Failure::refused;
        putValue(body, place, *s, *k, *v);
        changed = true;
    }
    if (!changed) return Failure::none;
    std::string content(text.mark);
    content += text.utf16() ? encoding::utf16FromUtf8(body, text.order()) : body;
    if (!old.empty() && content == old) return Failure::none;
    files::WriteFailure why = files::WriteFailure::none;
    return files::replaceAtomically(name, content, &why) ? Failure::none : failureOf(why);
}

} // namespace

Values readValues(const std::filesystem::path& file, std::string_view section,
                  std::span<const std::string> keys) {
    Values out;
    out.values.resize(keys.size());
    section = trim(section);
    std::string content;
    const files::ReadStatus status = files::readRegular(encoding::utf8FromPath(file), content,
                                                        files::Links::follow, maxFileBytes);
    out.failure = failureOf(status);
    if (status != files::ReadStatus::ok || section.empty()) return out;
    const Text text = textOf(content);
    const Encoding e = text.encoding();
    const std::optional<std::string> sectionName = inEncoding(section, e);
    if (!sectionName) return out;
    std::vector<std::optional<std::string>> names(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!trim(keys[i]).empty()) names[i] = inEncoding(trim(keys[i]), e);
    }
    const std::string_view body = text.body();
    bool inSection = false;
    forEachLine(body, [&](const Line& line) {
        const ParsedLine p = parseLine(body, line, e);
        if (p.kind == LineKind::Section) {
            if (inSection) return false; // the first matching section wins
            inSection = namesMatch(p.name, *sectionName, e);
        } else if (inSection && p.kind == LineKind::Key) {
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (out.values[i] || !names[i] || !namesMatch(p.name, *names[i], e)) continue;
                std::string value = gbkValue(p.value, e);
                value.resize(std::min(value.size(), maxValueBytes));
                out.values[i] = std::move(value);
            }
        }
        return true;
    });
    return out;
}

std::string readString(const std::filesystem::path& file, std::string_view section,
                       std::string_view key, std::string_view fallback) {
    fallback = trimEnd(fallback);
    const std::string name(trim(key));
    if (name.empty()) return std::string(fallback);
    const Values read = readValues(file, section, std::span(&name, 1));
    return read.values[0].value_or(std::string(fallback));
}

bool writeString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view value) {
    const std::string given(value);
    const Edit edit{std::string(key), {}, [&given](std::string_view) { return given; }};
    return update(file, section, std::span(&edit, 1)) == Failure::none;
}

Failure update(const std::filesystem::path& file, std::string_view section,
               std::span<const Edit> edits, std::optional<std::chrono::milliseconds> lockPatience) {
    section = trim(section);
    if (!safeSection(section)) return Failure::refused;
    for (const Edit& edit : edits) {
        if (!safeKey(trim(edit.key))) return Failure::refused;
    }

    // A link of another user is written through by nobody: no lock or temporary file beside
    // its target either. No later try can change that.
    const std::optional<std::string> resolved = files::trustedTarget(encoding::utf8FromPath(file));
    if (!resolved) return Failure::refused;
    const std::filesystem::path target = encoding::pathFromUtf8(*resolved);
    // Another instance may be between its read and its write: the two read-modify-writes take
    // turns, so neither puts back a value the other has just replaced.
    Failure result = Failure::inUse; // unless the lock is had
    files::withLock(
        lockPathFor(target),
        [&] {
            result = updateLocked(encoding::utf8FromPath(target), section, edits);
            return result == Failure::none;
        },
        lockPatience);
    return result;
}

} // namespace profile
