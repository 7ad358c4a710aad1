// Another start of the program, as far as the claim on its folder goes, for the tests of the
// single-instance guard.
//
// Usage: instance_probe <folder> <what>
//   claim   claims the folder and ends: status 0 when it was claimed, 3 when it was handed over
//   hold    claims the folder and says "claimed" or "handed over"; then holds the claim until it
//           is killed, and says "asked" whenever a later start asks it to come to the front
//   squat   (Linux) takes the name given in place of the folder as a stranger could, listening
//           on it, and says "ready"
//   block   (Linux) the same without listening on it
#include "platform/instance/instance.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#else
#include <cstddef>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

#ifndef _WIN32
int takeName(const std::string& name, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return 2;
    if (listening && ::listen(fd, 16) != 0) return 2;
    say("ready");
    for (;;)
        ::pause();
}
#endif

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count != 3) return 2;
    const std::filesystem::path folder = wide[1];
#else
    if (argc != 3) return 2;
    const std::filesystem::path folder = argv[1];
#endif
    const std::string what = argc == 3 ? argv[2] : "";
    if (what == "claim") return instance::claim(folder, [] {}) ? 0 : 3;
    if (what == "hold") {
        say(instance::claim(folder, [] { say("asked"); }) ? "claimed" : "handed over");
#ifdef _WIN32
        // The request comes as a message to this thread.
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
#else
        for (;;)
            ::pause();
#endif
    }
#ifndef _WIN32
    if (what == "squat" || what == "block") return takeName(argv[1], what == "squat");
#endif
    return 2;
}
