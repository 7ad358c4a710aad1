#include "tests/support/testFiles.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    // As mkdtemp does it, on every system: a random name, made only when nothing has it yet.
    const fs::path parent = fs::temp_directory_path();
    std::random_device random;
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "vorlane-test-%08x", static_cast<unsigned>(random()));
        const fs::path candidate = parent / name;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
        if (ec) break;
    }
    throw std::system_error(ec ? ec : std::make_error_code(std::errc::file_exists),
                            "no scratch directory in " + parent.string());
}

TempDir::~TempDir() {
    std::error_code ec; // a destructor must not throw; what is left stays in the temp directory
    fs::remove_all(path_, ec);
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, std::string_view bytes) {
    // A write that did not happen would leave the test judging what was there before.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("the test could not write " + file.string());
}

void writeBytes(const fs::path& file, std::span<const std::uint8_t> bytes) {
    writeBytes(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace testsupport
