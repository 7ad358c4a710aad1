// The program's wall clock is the system's. Alone in its file: a test build of the program links
// its own definition instead, and then the linker never takes this one from the library.
#include "platform/threads/threads.h"

namespace threads {

std::chrono::system_clock::duration wallClockShift() {
    return {};
}

} // namespace threads
