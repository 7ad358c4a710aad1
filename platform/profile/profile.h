// Our INI engine with the private-profile rules: nothing cached (the file is read anew by every
// call, once, so changes made by another program count), GBK bytes on disk, every line the
// program does not own kept byte for byte.
//
// The file format, as read:
// - GBK text. A file that starts with the UTF-8 byte-order mark and is valid UTF-8 throughout
//   (an editor saved it so) is UTF-8 text instead: names and values are converted from and to
//   GBK at this interface, and the file stays UTF-8 with its mark when it is written.
// - A file that starts with the UTF-16 byte-order mark FF FE (what Notepad calls "Unicode") is
//   UTF-16 little-endian text, and with FE FF big-endian: converted the same way, and written
//   back in its own form with its mark. Where the rest is not well-formed UTF-16 (an odd number
//   of bytes, a surrogate without its partner) it is read as far as it goes and never written,
//   since no write could keep its bytes.
// - A file larger than maxFileBytes is not read at all: every read gives the fallback and no
//   write touches it.
// - Lines end with CR LF, LF alone or CR alone; the last line may have no ending.
// - A section line is "[name]" (blanks around it and around the name allowed, anything after
//   the "]" ignored). A line that starts with "[" but has no "]" is not a section line.
// - A key line is "key=value", split at the first "="; blanks (space, tab) around the key and
//   around the value are ignored.
// - A line starting with ";" is a comment. Comments and any other line are kept but never
//   matched.
// - Section and key names match without regard to ASCII letter case; the two bytes of a GBK
//   character are compared exactly (a trail byte that happens to be an ASCII letter, "[" or
//   "]" is part of its character, never a letter or a bracket of its own).
// - The first matching section and the first matching key in it win.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace profile {

// A value is read into a buffer of 10,240 bytes: at most 10,239 bytes come back.
inline constexpr std::size_t maxValueBytes = 10239;

// A file above this size counts as unreadable: far above any settings file a person or this
// program makes, and far below what a 32-bit process can hold several copies of.
inline constexpr std::size_t maxFileBytes = 16 * 1024 * 1024;

// Why a file could not be read or written.
enum class Failure {
    none,
    refused,  // not a regular file, a damaged UTF-16 file, or a name or value the file cannot
              // hold as given: no later try can succeed
    readOnly, // the file, its folder or its file system may not be written
    tooLarge, // larger than maxFileBytes
    noSpace,  // the disk or the user's quota is full
    inUse,    // another program holds the file or its lock
    other,    // any other failure of the system
};

// The values of several keys of one section, from one read of the file.
struct Values {
    Failure failure = Failure::none; // why the file could not be read; none also without a file
    std::vector<std::optional<std::string>> values; // one per key asked for; none when missing
};

// The values of the keys in section, read as readString reads one (quotation marks removed, cut
// to maxValueBytes). Names and values are GBK bytes; file is a file-system path.
Values readValues(const std::filesystem::path& file, std::string_view section,
                  std::span<const std::string> keys);

// The value of key in section, or fallback (its trailing blanks dropped) when the file, the
// section or the key is missing, or the file cannot be read: anything but a regular file (a
// FIFO, a device) counts as missing and is never waited on. A present key with an empty value gives
// the empty text. A value that starts and ends with the same quotation mark (" or ', at least two
// bytes) comes back without them; a longer value is cut to its first maxValueBytes bytes. Blank or
// empty names never match. section, key, fallback and the result are GBK bytes; file is a
// file-system path.
std::string readString(const std::filesystem::path& file, std::string_view section,
                       std::string_view key, std::string_view fallback = {});

// Sets key in section to value (GBK bytes, written as given; blanks around the names are
// dropped).
// - An existing key: its line is rewritten as key=value, keeping the key's spelling in the file.
// - A new key: a line inserted right after the last key line of the section (or after the
//   section line when it has no keys), so blank lines and comments that close the section stay
//   between it and the next section.
// - A missing section: "[section]" and the key line appended at the end of the file; the first
//   write creates the file.
// Lines that this function writes end with CR LF; when the line they follow is the file's last
// and has no ending, CR LF is added to it. Every other byte of the file stays as it was.
//
// Refused (false, file untouched), because the result could not be read back as written or
// could add lines of its own: an empty or blank section or key; a section containing "[", "]",
// CR or LF; a key containing "=", "[", "]", CR or LF or starting with ";"; a value containing
// CR or LF (so a value can never inject a key or a section); in a UTF-8 or UTF-16 file, a text
// that does not come back from Unicode as the same GBK. The platform's own functions take such
// names and values and break the file's structure with them; refusing them is deliberate.
// Also refused: a file that is not a regular file (a FIFO, a device, a directory), a file
// without write permission (its own permission bits, whatever the user's rights beyond them), a
// file above maxFileBytes and a damaged UTF-16 file.
//
// The file is replaced atomically: the new content goes to a temporary file in the same
// directory, is flushed to disk and renamed over the old file, which keeps its permissions (a
// new file gets 0644 less the umask); a symbolic link of the user's own is written through to its
// target, one of another user is neither read nor written (files::trustedTarget). The
// read, the change and the replacement happen under an advisory lock on a lock file beside the
// file (".name.lock", removed afterwards), so that two instances never lose each other's
// writes. A failed write changes nothing, leaves no temporary file, prints nothing and returns
// false. A write that would not change the file's content does not touch it and returns true,
// and so does a write of the value the key holds already (its line stays as it stands).
bool writeString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view value);

// One change of one key: its new value made from the value the file holds at the moment of the
// write (as readString gives it), or from fallback when the key is missing.
struct Edit {
    std::string key;
    std::string fallback;
    std::function<std::string(std::string_view value)> change;
};

// The edits applied in order, each to the file as the edits before it left it, in one read and
// one write under the lock, by the rules of writeString; the file is written only when a value
// changes. A key whose new value equals its whole stored value is left as it stands. All or
// nothing: an edit refused (a name or a new value writeString refuses) writes none. With
// lockPatience, a lock that another holder keeps longer than that fails the write (inUse).
Failure update(const std::filesystem::path& file, std::string_view section,
               std::span<const Edit> edits,
               std::optional<std::chrono::milliseconds> lockPatience = std::nullopt);

} // namespace profile
