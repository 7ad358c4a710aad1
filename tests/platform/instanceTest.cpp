// The single-instance guard: this process holds the claim, and other starts are played by a
// probe program in processes of their own (instanceProbe.cpp).
#include "platform/instance/instance.h"
#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// How long anything that must happen may take before the test counts it as not happening: the
// bound of a hang, not a measure of speed.
constexpr auto limit = 20s;

// Waits until done() holds or the limit has passed; the messages that come for this thread
// meanwhile (the guard's requests on Windows) are dispatched.
bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
#ifdef _WIN32
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
#else
        std::this_thread::sleep_for(10ms);
#endif
    }
    return true;
}

// The first whole line of what was read, taken off it (without its CR LF or LF).
std::optional<std::string> takeLine(std::string& read) {
    const std::size_t end = read.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = read.substr(0, end);
    read.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The probe program in a process of its own, its standard output read line by line.
class Probe {
  public:
    explicit Probe(const std::string& first, const std::string& what, int asUser = -1);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The next line it says; empty when none comes within the limit.
    std::string line();
    // Its exit status once it has ended; -1 when it has not ended within the limit.
    int exitStatus();
    void kill();
#ifndef _WIN32
    void signal(int number) {
        ::kill(pid_, number);
    }
#endif

  private:
    std::string pending_;
#ifdef _WIN32
    PROCESS_INFORMATION process_{};
    HANDLE output_ = nullptr;
#else
    pid_t pid_ = -1;
    int output_ = -1;
    bool reaped_ = false;
    int status_ = -1;
#endif
};

#ifdef _WIN32
Probe::Probe(const std::string& first, const std::string& what, int) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr;
    EXPECT_TRUE(CreatePipe(&output_, &write, &inherit, 0));
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    const std::wstring probe = fs::absolute(INSTANCE_PROBE).wstring();
    // Backslashes that end a quoted argument are doubled, or the last one would escape the
    // closing quote: a folder spelt with its trailing backslash reaches the probe as it is.
    std::wstring folder = fs::path(first).wstring();
    folder.append(folder.size() - folder.find_last_not_of(L'\\') - 1, L'\\');
    std::wstring commandLine =
        L"\"" + probe + L"\" \"" + folder + L"\" " + std::wstring(what.begin(), what.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    EXPECT_TRUE(CreateProcessW(probe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                               nullptr, nullptr, &startup, &process_))
        << GetLastError();
    CloseHandle(write);
}

Probe::~Probe() {
    if (process_.hProcess) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, INFINITE);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    CloseHandle(output_);
}

std::string Probe::line() {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::optional<std::string> said = takeLine(pending_)) return *said;
        DWORD available = 0;
        if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return {};
        if (available > 0) {
            char buffer[256];
            DWORD got = 0;
            if (!ReadFile(output_, buffer, sizeof buffer, &got, nullptr)) return {};
            pending_.append(buffer, got);
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) return {};
        Sleep(10);
    }
}

int Probe::exitStatus() {
    if (WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) return -1;
    DWORD status = 0;
    GetExitCodeProcess(process_.hProcess, &status);
    return static_cast<int>(status);
}

void Probe::kill() {
    TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, INFINITE);
}
#else
Probe::Probe(const std::string& first, const std::string& what, int asUser) {
    int pipe[2];
    EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    std::string program = INSTANCE_PROBE;
    std::vector<char*> args = {program.data(), const_cast<char*>(first.c_str()),
                               const_cast<char*>(what.c_str()), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        if (asUser >= 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(asUser) != 0 || ::setuid(asUser) != 0)) {
            ::_exit(126);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    output_ = pipe[0];
}

Probe::~Probe() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
}

std::string Probe::line() {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::optional<std::string> said = takeLine(pending_)) return *said;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd wait{output_, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return {};
        if (wait.revents == 0) continue;
        char buffer[256];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got <= 0) return {};
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

int Probe::exitStatus() {
    if (reaped_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(10ms);
    }
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

void Probe::kill() {
    ::kill(pid_, SIGKILL);
    exitStatus();
}
#endif

constexpr int claimed = 0, handedOver = 3;

class Instance : public ::testing::Test {
  protected:
    void TearDown() override { instance::release(); }

    testsupport::TempDir scratch;
    const fs::path dir = scratch.path();
};

TEST_F(Instance, ASecondStartIsHandedOverToTheFirst) {
    std::atomic<int> asked{0};
    ASSERT_TRUE(instance::claim(dir, [&] { ++asked; }));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Probe second(dir.string(), "claim");
        EXPECT_EQ(second.exitStatus(), handedOver);
        EXPECT_TRUE(waitUntil([&] { return asked.load() == start; }))
            << "asked " << asked.load() << " times";
    }
    // Nothing was kept in the folder: one where nothing can be written is guarded as well.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Instance, OtherFoldersAndAGivenUpClaimLetAStartRun) {
    testsupport::TempDir other;
    ASSERT_TRUE(instance::claim(dir, [] {}));
    EXPECT_EQ(Probe(other.path().string(), "claim").exitStatus(), claimed);
    instance::release();
    EXPECT_EQ(Probe(dir.string(), "claim").exitStatus(), claimed);
}

TEST_F(Instance, AnotherSpellingOfTheFolderIsTheSameFolder) {
    testsupport::TempDir other;
#ifdef _WIN32
    std::wstring upper = dir.wstring();
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    const fs::path spelling = fs::path(upper) / "";
#else
    const fs::path spelling = other.path() / "link";
    fs::create_directory_symlink(dir, spelling);
#endif
    ASSERT_TRUE(instance::claim(dir, [] {}));
    EXPECT_EQ(Probe(spelling.string(), "claim").exitStatus(), handedOver);
}

TEST_F(Instance, AKilledCopyLeavesNothingThatRefusesTheNextStart) {
    Probe first(dir.string(), "hold");
    ASSERT_EQ(first.line(), "claimed");
    first.kill();
    std::atomic<int> asked{0};
    EXPECT_TRUE(instance::claim(dir, [&] { ++asked; }));
    // And this process holds the claim now.
    EXPECT_EQ(Probe(dir.string(), "claim").exitStatus(), handedOver);
    EXPECT_TRUE(waitUntil([&] { return asked.load() == 1; }));
}

#ifndef _WIN32
TEST_F(Instance, AStoppedCopyHoldsNoStartUp) {
    Probe first(dir.string(), "hold");
    ASSERT_EQ(first.line(), "claimed");
    first.signal(SIGSTOP);
    auto start = std::async(std::launch::async, [&] { return instance::claim(dir, [] {}); });
    ASSERT_EQ(start.wait_for(limit), std::future_status::ready)
        << "the start waits for the stopped copy";
    EXPECT_FALSE(start.get());
    // The request waited for it: once it runs again, it comes to the front.
    first.signal(SIGCONT);
    EXPECT_EQ(first.line(), "asked");
}

TEST_F(Instance, ANameTakenByAnotherUserKeepsNoStartFromRunning) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's process needs root to be started";
    const std::string name = instance::claimName(dir);
    ASSERT_FALSE(name.empty());
    for (const char* how : {"squat", "block"}) {
        SCOPED_TRACE(how);
        Probe stranger(name, how, 65534);
        ASSERT_EQ(stranger.line(), "ready");
        auto start = std::async(std::launch::async, [&] { return instance::claim(dir, [] {}); });
        ASSERT_EQ(start.wait_for(limit), std::future_status::ready);
        EXPECT_TRUE(start.get());
        instance::release();
    }
}
#endif

} // namespace
