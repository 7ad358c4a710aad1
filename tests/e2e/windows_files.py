"""Files of a Wine prefix read as Windows reads them, standard library only: a shell link's
target and icon (the binary .lnk format), and one key of Wine's registry files."""

import re
import struct

# The link's flags and the strings that follow its fixed parts, in their order.
_HAS_ID_LIST, _HAS_LINK_INFO, _IS_UNICODE = 0x1, 0x2, 0x80
_STRING_FLAGS = [(0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
                 (0x20, "arguments"), (0x40, "icon_location")]


def read_shell_link(path, ansi="gbk"):
    """The parts of a .lnk that say what it starts: target (the local path Windows resolves,
    in the ANSI code page when the link has no Unicode copy of it), working_dir, arguments,
    icon_location and icon_index; missing parts are absent."""
    with open(path, "rb") as f:
        data = f.read()
    size, = struct.unpack_from("<I", data, 0)
    assert size == 0x4C and data[4:20] == bytes.fromhex("0114020000000000c000000000000046"), \
        f"{path} is not a shell link"
    flags, = struct.unpack_from("<I", data, 20)
    icon_index, = struct.unpack_from("<i", data, 56)
    at = size
    link = {"icon_index": icon_index}
    if flags & _HAS_ID_LIST:
        id_size, = struct.unpack_from("<H", data, at)
        at += 2 + id_size
    if flags & _HAS_LINK_INFO:
        info_size, header_size, info_flags = struct.unpack_from("<III", data, at)
        if info_flags & 1:  # a volume and a local base path
            base, = struct.unpack_from("<I", data, at + 16)
            if header_size >= 0x24:
                unicode_base, = struct.unpack_from("<I", data, at + 28)
                end = data.index(b"\0\0", at + unicode_base)
                while (end - at - unicode_base) % 2:
                    end = data.index(b"\0\0", end + 1)
                link["target"] = data[at + unicode_base:end].decode("utf-16-le")
            else:
                end = data.index(b"\0", at + base)
                link["target"] = data[at + base:end].decode(ansi)
        at += info_size
    for bit, name in _STRING_FLAGS:
        if flags & bit:
            count, = struct.unpack_from("<H", data, at)
            at += 2
            width = 2 if flags & _IS_UNICODE else 1
            raw = data[at:at + count * width]
            # (Wine counts the terminating zero that the format leaves out.)
            text = raw.decode("utf-16-le") if width == 2 else raw.decode(ansi)
            link[name] = text.rstrip("\0")
            at += count * width
    return link


def _unescape(text):
    """A string value of Wine's registry files: C escapes, \\xXXXX for what is not ASCII."""
    out, i = [], 0
    simple = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "\\": "\\", '"': '"'}
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = text[i + 1]
        if nxt == "x":
            digits = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:]).group(0)
            out.append(chr(int(digits, 16)))
            i += 2 + len(digits)
        else:
            out.append(simple.get(nxt, nxt))
            i += 2
    return "".join(out)


def registry_key(reg_file, key):
    """The values of one key of a Wine registry file (system.reg for HKEY_LOCAL_MACHINE, with
    the key's path below it) as {name: str or int}, or None when the key is not there. The
    file is current once the prefix's server has ended."""
    wanted = "[" + key.replace("\\", "\\\\") + "]"
    values = None
    with open(reg_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                if values is not None:
                    break
                if line.split("]")[0] + "]" == wanted:
                    values = {}
                continue
            if values is None:
                continue
            match = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
            if not match:
                continue
            name, value = _unescape(match.group(1)), match.group(2)
            if value.startswith('"'):
                values[name] = _unescape(value[1:-1])
            elif value.startswith("dword:"):
                values[name] = int(value[6:], 16)
            else:
                values[name] = value
    return values
