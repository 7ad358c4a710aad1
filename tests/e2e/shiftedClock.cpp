// The clock of the test build of the program: the system's, shifted by the whole seconds that the
// file named by VORLANE_TEST_CLOCK_SHIFT_FILE holds ("+3600s", "-20s"), read again at every
// reading, so that a test sets and steps the program's clock while it runs. A file that cannot
// be read gives no shift. Linked into the test build in place of the program's own definition.
#include "platform/threads/threads.h"

#include <cstdio>
#include <cstdlib>

namespace threads {

std::chrono::system_clock::duration wallClockShift() {
    static const char* const file = std::getenv("VORLANE_TEST_CLOCK_SHIFT_FILE");
    if (!file) return {};
    std::FILE* f = std::fopen(file, "rb");
    if (!f) return {};
    long long seconds = 0;
    const bool read = std::fscanf(f, "%lld", &seconds) == 1;
    std::fclose(f);
    return read ? std::chrono::seconds(seconds) : std::chrono::seconds(0);
}

} // namespace threads
