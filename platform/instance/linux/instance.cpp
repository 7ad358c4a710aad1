// The claim on Linux: a listening socket in the abstract namespace, named after the user and the
// folder (its device and inode, so two paths to one folder are one claim). Binding the name is the
// claim; a connection to it is the request to come to the front. The kernel frees the name with
// the last descriptor of the process, however it ends, and nothing is written anywhere.
#include "platform/instance/instance.h"

#include "platform/threads/threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace instance {
namespace {

struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

Address abstractAddress(const std::string& name) {
    Address a;
    a.address.sun_family = AF_UNIX;
    // A leading zero byte puts the name in the abstract namespace; the rest need not end in one.
    const std::size_t size = std::min(name.size(), sizeof a.address.sun_path - 1);
    std::memcpy(a.address.sun_path + 1, name.data(), size);
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return a;
}

// Whose process listens under the name, as far as a connection tells.
enum class Holder { us, nobody, stranger };

Holder knock(const Address& a) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Holder::stranger;
    Holder holder = Holder::stranger;
    // Connecting completes in the kernel, without the listener's help: a stopped copy is
    // reached all the same, and the request waits for it.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0) {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid())
            holder = Holder::us;
    } else if (errno == ECONNREFUSED) {
        // Bound but not listening: a copy between its bind and its listen, or one that is going.
        holder = Holder::nobody;
    }
    // Anything else (a full queue, which only a listener that never accepts leaves) is taken
    // for a stranger's.
    ::close(fd);
    return holder;
}

struct Guard {
    int listening = -1;
    int wake = -1; // an eventfd that ends the listener's wait
    std::function<void()> onAsked;
    std::jthread listener;

    ~Guard() {
        threads::stopAndJoin(listener);
        if (listening >= 0) ::close(listening);
        if (wake >= 0) ::close(wake);
    }
};

std::unique_ptr<Guard>& current() {
    static std::unique_ptr<Guard> guard;
    return guard;
}

// The listener: every connection of a process of this user is a request to come to the front.
void serve(Guard& g) {
    std::stop_callback stop(threads::currentStopToken(), [&g] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(g.wake, &one, sizeof one);
    });
    pollfd waits[2] = {{g.listening, POLLIN, 0}, {g.wake, POLLIN, 0}};
    while (!threads::stopRequested()) {
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[1].revents != 0 || (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return;
        if ((waits[0].revents & POLLIN) == 0) continue;
        const int client = ::accept4(g.listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) continue;
        ucred peer{};
        socklen_t size = sizeof peer;
        const bool ours = ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
                          peer.uid == ::geteuid();
        ::close(client);
        if (ours && g.onAsked) g.onAsked();
    }
}

} // namespace

std::string claimName(const std::filesystem::path& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return "vorlane-shichen/" + std::to_string(::geteuid()) + "/" +
           std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

bool claim(const std::filesystem::path& folder, std::function<void()> onAsked) {
    release();
    const std::string name = claimName(folder);
    if (name.empty()) return true;
    const Address a = abstractAddress(name);
    // A copy found between its bind and its listen is given a moment to finish; one that never
    // listens (somebody else's name) costs this start half a second, and it runs.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return true;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0) {
            auto guard = std::make_unique<Guard>();
            guard->listening = fd;
            guard->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (::listen(fd, SOMAXCONN) != 0 || guard->wake < 0) return true;
            guard->onAsked = std::move(onAsked);
            Guard& g = *guard;
            guard->listener = threads::start([&g] { serve(g); });
            current() = std::move(guard);
            return true;
        }
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) return true;
        switch (knock(a)) {
        case Holder::us:
            return false;
        case Holder::stranger:
            return true;
        case Holder::nobody:
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            break;
        }
    }
    return true;
}

void release() {
    current().reset();
}

} // namespace instance
