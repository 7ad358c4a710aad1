#!/usr/bin/env python3
"""Checks the portable zip as a Windows user gets it: exactly the built program and the how-to
text in one folder named after the version, each name readable both by Explorer on a Chinese
Windows (GBK without the UTF-8 flag) and by the unzip programs (its Unicode Path field), and a
text that Notepad shows: UTF-8 with its mark, CR LF line ends, the version and what a user must
know.

    check-zip.py <zip> <program.exe> <version>"""

import struct
import sys
import unittest
import zipfile
import zlib

ZIP, PROGRAM, VERSION = sys.argv[1:4]
FOLDER = f"vorlane-shichen-{VERSION}/"
GUIDE = "使用说明.txt"


def unicode_path(extra):
    """The (crc, name) of an Info-ZIP Unicode Path field in a header's extra data, or None."""
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        if tag == 0x7075:
            version, crc = struct.unpack_from("<BI", extra, at + 4)
            assert version == 1
            return crc, extra[at + 9:at + 4 + size].decode("utf-8")
        at += 4 + size
    return None


def local_extra(data, info):
    """The extra data of the entry's local header, which readers may take in place of the
    central directory's."""
    name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
    start = info.header_offset + 30 + name_length
    return data[start:start + extra_length]


class PortableZip(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.zip = zipfile.ZipFile(ZIP)
        with open(ZIP, "rb") as f:
            cls.data = f.read()

    def names(self):
        """Each entry's name as the headers store it (bytes) and as its Unicode field tells."""
        result = {}
        for info in self.zip.infolist():
            self.assertFalse(info.flag_bits & 0x800, "the UTF-8 flag is set")
            stored = info.filename.encode("cp437")  # how zipfile reads a name without the flag
            for extra in (info.extra, local_extra(self.data, info)):
                field = unicode_path(extra)
                if field is None:
                    self.assertEqual(stored.decode("ascii"), info.filename)
                    continue
                crc, name = field
                self.assertEqual(crc, zlib.crc32(stored), name)
                self.assertEqual(stored.decode("gbk"), name)
            result[stored.decode("gbk")] = info
        return result

    def test_the_program_and_the_text_in_one_folder(self):
        names = self.names()
        self.assertEqual(sorted(names), sorted([FOLDER + "vorlane-shichen.exe", FOLDER + GUIDE]))
        self.assertIsNone(self.zip.testzip())
        with open(PROGRAM, "rb") as f:
            self.assertEqual(self.zip.read(names[FOLDER + "vorlane-shichen.exe"]), f.read())

    def test_the_text_opens_in_notepad_and_says_what_a_user_needs(self):
        data = self.zip.read(self.names()[FOLDER + GUIDE])
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"), "no UTF-8 byte order mark")
        text = data[3:].decode("utf-8")
        self.assertTrue(text.endswith("\r\n"))
        self.assertNotIn("\n", text.replace("\r\n", ""), "a line end without CR")
        self.assertNotIn("\r", text.replace("\r\n", ""), "a CR without LF")
        self.assertIn(f"Vorlane时辰提醒工具 {VERSION}", text.splitlines()[0])
        for needed in ("管理员", "Vorlane时辰提醒.ini", r"%APPDATA%\vorlane-shichen", "卸载",
                       "删除"):
            self.assertIn(needed, text)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
