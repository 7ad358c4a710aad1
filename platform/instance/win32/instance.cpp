// The claim on Windows: a named mutex of the session, named after the folder, and a message-only
// window of that name through which a later start reaches the running copy. The window is made
// before the mutex, so whoever finds the mutex finds the window. The system removes both with the
// process that holds them, however it ends. Every copy of the program (and its test builds, which
// are the same program) is known by the folder alone, never by its executable.
#include "platform/instance/instance.h"

#include <cstdint>
#include <memory>
#include <string>
#include <windows.h>

namespace instance {
namespace {

constexpr wchar_t windowClass[] = L"VorlaneShichenInstance";
constexpr UINT askedMessage = WM_APP + 0x151;

struct Guard {
    HANDLE mutex = nullptr;
    HWND window = nullptr;
    std::function<void()> onAsked;

    ~Guard() {
        if (window) DestroyWindow(window);
        if (mutex) CloseHandle(mutex);
    }
};

std::unique_ptr<Guard>& current() {
    static std::unique_ptr<Guard> guard;
    return guard;
}

LRESULT CALLBACK guardProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == askedMessage) {
        const std::unique_ptr<Guard>& g = current();
        if (g && g->window == hwnd && g->onAsked) g->onAsked();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool registerClass() {
    static const bool registered = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = guardProc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = windowClass;
        return RegisterClassExW(&c) != 0;
    }();
    return registered;
}

// The folder's full, long name, in capitals: the names that Windows takes for the same folder
// give one text (a folder reached through a junction or another drive letter is another).
std::wstring normalised(const std::filesystem::path& folder) {
    std::wstring full(MAX_PATH, L'\0');
    for (int round = 0; round < 2; ++round) {
        const DWORD n =
            GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return {};
        const bool fits = n < full.size();
        full.resize(n);
        if (fits) break;
    }
    std::wstring longName(full.size() + MAX_PATH, L'\0');
    const DWORD n =
        GetLongPathNameW(full.c_str(), longName.data(), static_cast<DWORD>(longName.size()));
    if (n > 0 && n < longName.size()) full.assign(longName.data(), n);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
        full.pop_back();
    if (!full.empty()) CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return full;
}

std::wstring wideName(const std::filesystem::path& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return {};
    }
    const std::wstring text = normalised(folder);
    if (text.empty()) return {};
    // A name may not hold a backslash and is short: the folder goes in as its FNV-1a hash.
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : text) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    }
    std::wstring name = L"vorlane-shichen-";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += L"0123456789abcdef"[(hash >> shift) & 15];
    return name;
}

} // namespace

std::string claimName(const std::filesystem::path& folder) {
    const std::wstring name = wideName(folder);
    return std::string(name.begin(), name.end()); // ASCII
}

bool claim(const std::filesystem::path& folder, std::function<void()> onAsked) {
    release();
    const std::wstring name = wideName(folder);
    if (name.empty() || !registerClass()) return true;
    const std::wstring mutexName = L"Local\\" + name;
    // A copy found with its mutex but no window is going away; it is given a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto guard = std::make_unique<Guard>();
        guard->window = CreateWindowExW(0, windowClass, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
        SetLastError(ERROR_SUCCESS);
        guard->mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
        const DWORD error = GetLastError();
        if (guard->mutex != nullptr && error != ERROR_ALREADY_EXISTS) {
            if (guard->window == nullptr) return true; // claimed, but nobody could reach us
            guard->onAsked = std::move(onAsked);
            current() = std::move(guard);
            return true;
        }
        // No mutex at all: the name belongs to another user (access denied), or none can be
        // made. The program runs unguarded.
        if (guard->mutex == nullptr) return true;
        guard.reset(); // our own window goes before the other copy's is looked for
        if (const HWND other = FindWindowExW(HWND_MESSAGE, nullptr, windowClass, name.c_str())) {
            DWORD process = 0;
            GetWindowThreadProcessId(other, &process);
            // This start is the user's latest act: it may hand the right to come to the front
            // on to the running copy. Posted, so that a copy that does not answer holds
            // nothing up.
            AllowSetForegroundWindow(process);
            PostMessageW(other, askedMessage, 0, 0);
            return false;
        }
        Sleep(10);
    }
    return true;
}

void release() {
    current().reset();
}

} // namespace instance
