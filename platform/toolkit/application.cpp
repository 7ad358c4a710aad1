// The process: its start and end around the program's entry, the exit routines and the message
// loop, the same on every backend.
#include "platform/toolkit/native.h"
#include "platform/toolkit/registry.h"

#include "platform/shell/process.h"

#include <filesystem>
#include <vector>

namespace toolkit {

using namespace detail;

int run(int argc, char** argv, int (*entry)(), const Program& program) {
    Registry& r = registry();
    r.endRequested = false;
    native::start(argc, argv, program);
    const std::filesystem::path exe = shell::executablePath();
    if (!exe.empty()) shell::setCurrentDirectory(exe.parent_path());

    const int result = entry();

    beginShutdown();
    native::shutdownBegun();
    for (void (*routine)() : r.exitRoutines)
        routine();
    r.exitRoutines.clear();
    std::vector<std::int32_t> left;
    for (const auto& [id, w] : r.windows)
        left.push_back(id);
    for (const std::int32_t id : left) {
        if (WindowEntry* w = windowEntry(ControlRef{id, 0})) native::destroy(w->native);
    }
    r.windows.clear();
    native::end();
    return result;
}

void atExit(void (*routine)()) {
    registry().exitRoutines.push_back(routine);
}

void messageLoop() {
    Registry& r = registry();
    // Asked to end while the windows were being made (during the help window, say): the windows
    // made since are closed the same way.
    if (r.endRequested) closeAllWindows();
    if (r.windows.empty()) return;
    r.loopRunning = true;
    native::runLoop();
    r.loopRunning = false;
}

} // namespace toolkit
