// The Windows program's resources, as an executable that links them carries them: the icon is
// our icon picture, the version information names the program, and the manifest asks for
// administrator rights and for version 6 of the common controls, which the loader then gives.

#include "assets/embedded.h"
#include "platform/png/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cwctype>
#include <string>
#include <string_view>

// The system headers after windows.h, which they need.
#include <windows.h>

#include <commctrl.h>
#include <shlwapi.h>

namespace {

// The resource types by number: their names from the headers are those of the ANSI functions.
const wchar_t* const iconType = MAKEINTRESOURCEW(3);
// 14 is the icon group that LoadImageW finds by id, 24 the manifest; 3 above holds each single
// image of a group.
const wchar_t* const iconGroupType = MAKEINTRESOURCEW(14);
const wchar_t* const manifestType = MAKEINTRESOURCEW(24);

// Views a resource of the running executable in place, found by type and numeric id; a missing one
// gives an empty view, which the tests assert against.
std::string_view resource(const wchar_t* type, int id) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

// The zeroed buffer is one longer than the size passed, so the path stays terminated even when the
// call fills it.
std::wstring ownPath() {
    wchar_t buffer[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return buffer;
}

} // namespace

// Every check is a plain substring search, so the manifest must spell each attribute with exactly
// this order and spacing.
TEST(Manifest, AsksForAdministratorRightsAndCommonControls6) {
    const std::string_view manifest = resource(manifestType, 1);
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="requireAdministrator")"),
              std::string_view::npos);
    const std::size_t controls =
        manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")");
    EXPECT_NE(controls, std::string_view::npos);
    EXPECT_NE(manifest.find(R"(name="Vorlane.Shichen" version=")" VORLANE_VERSION R"(.0")"),
              std::string_view::npos);
}

TEST(Manifest, GivesTheProgramCommonControls6) {
    // The loader takes the common controls from the side-by-side assembly of version 6 that the
    // manifest names, not from the system directory.
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    wchar_t file[MAX_PATH + 1] = {};
    // The path is taken from the module the loader actually mapped, not from the name asked for.
    ASSERT_GT(GetModuleFileNameW(controls, file, MAX_PATH), 0u);
    std::wstring name = file;
    // Lowercased so that neither search depends on the case the path is reported in.
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(towlower(c));
    EXPECT_NE(name.find(L"\\winsxs\\"), std::wstring::npos) << name;
    EXPECT_NE(name.find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos) << name;
}

TEST(Icon, IsTheIconPicture) {
    EXPECT_FALSE(resource(iconGroupType, 1).empty());
    // Asks the group with id 1 for its 32 by 32 image; the handle is only checked and then
    // released.
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0);
    EXPECT_NE(icon, nullptr);
    if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));

    const std::string_view image = resource(iconType, 1);
    // The single image is read raw: the header, then 32 rows of BGRA pixels stored bottom-up, then
    // the one-bit mask.
    ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.data(), sizeof header);
    ASSERT_EQ(header.biWidth, 32);
    ASSERT_EQ(header.biHeight, 64); // colour rows and mask rows
    ASSERT_EQ(header.biBitCount, 32);
    // 40 header bytes, 32 * 32 * 4 = 4096 colour bytes, then 32 mask rows of 4 bytes (32 bits
    // each), so at least 4264 bytes.
    ASSERT_GE(image.size(), sizeof header + 32 * 32 * 4 + 32 * 4);

    const png::Image picture = png::decode(assets::icon());
    ASSERT_EQ(picture.width, 32);
    const auto* bgra = reinterpret_cast<const std::uint8_t*>(image.data() + sizeof header);
    const auto* mask = bgra + 32 * 32 * 4;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* want = &picture.rgba[(y * 32 + x) * 4];
            // Picture row y is bitmap row 31 - y, since the bitmap runs bottom-up: the picture's
            // top-left pixel is the first of the last bitmap row.
            const std::uint8_t* got = bgra + ((31 - y) * 32 + x) * 4;
            // Both sides are packed as RRGGBBAA so that a mismatch prints as one number; the
            // bitmap's bytes run B, G, R, A, hence 2, 1, 0, 3.
            ASSERT_EQ((std::uint32_t(got[2]) << 24 | std::uint32_t(got[1]) << 16 |
                       std::uint32_t(got[0]) << 8 | got[3]),
                      (std::uint32_t(want[0]) << 24 | std::uint32_t(want[1]) << 16 |
                       std::uint32_t(want[2]) << 8 | want[3]))
                << x << "," << y;
            // Bit 7 of each mask byte is the leftmost pixel: x = 10 reads byte 1 under 0x80 >> 2 =
            // 0x20. A set bit must match a fully transparent picture pixel.
            const bool transparent = (mask[(31 - y) * 4 + x / 8] & (0x80 >> (x % 8))) != 0;
            ASSERT_EQ(transparent, want[3] == 0) << x << "," << y;
        }
    }
}

TEST(VersionInformation, NamesTheProgram) {
    const std::wstring self = ownPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(self.c_str(), 0, size, block.data()));

    void* value = nullptr;
    UINT length = 0;
    // The root path "\\" yields the fixed-size version block rather than a string.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    // The project's version, in the numbers Explorer shows and in the texts.
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // Major sits in the high word and minor in the low; patch fills the high word of the low half
    // with 0 after it, so 1.2.3 gives 0x00010002 and 0x00030000.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD{VORLANE_VERSION_MAJOR} << 16 | VORLANE_VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD{VORLANE_VERSION_PATCH} << 16);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
        // Every string comes from the one table keyed 080404b0; a block keyed otherwise fails the
        // query.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(), &value, &length)) << name;
        // Writing L"" before the macro makes the narrow version string wide by literal
        // concatenation.
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), L"" VORLANE_VERSION) << name;
    }

    for (const wchar_t* name : {L"ProductName", L"FileDescription"}) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(), &value, &length)) << name;
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), L"Vorlane时辰提醒工具");
    }
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080404b0\\OriginalFilename",
                               &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), L"vorlane-shichen.exe");
}
