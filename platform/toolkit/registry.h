// The toolkit's backend-free core: the windows and controls made so far, found by reference and
// by name, the copies of the edit boxes that workers read, and what the backends report to it.
// Internal to the toolkit.
#pragma once

#include "platform/toolkit/native.h"
#include "platform/toolkit/toolkit.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace toolkit::detail {

struct ControlEntry {
    Native native = nullptr; // nullptr once the backend has reported it gone
    const ControlTemplate* design = nullptr;
    bool clone = false;
    std::string tag; // GBK
    Picture picture; // the last one given, for picture()
};

struct WindowEntry {
    Native native = nullptr;
    const FormTemplate* form = nullptr;
    std::map<std::int32_t, ControlEntry> controls;
    std::int32_t nextControl = 1;
    bool destroyingRaised = false;
};

// Touched on the GUI thread only; workers reach it through callOnGui.
struct Registry {
    std::map<std::int32_t, WindowEntry> windows; // oldest first
    std::int32_t nextWindow = 1;
    std::vector<void (*)()> exitRoutines;
    bool loopRunning = false;
    bool endRequested = false; // the session is ending: windows made from now on close too
};
Registry& registry();

// The entries a reference names, or nullptr when it names nothing (any more).
WindowEntry* windowEntry(ControlRef ref);
ControlEntry* controlEntry(ControlRef ref);
// The window itself for control 0.
Native nativeOf(ControlRef ref);

// What every edit box holds (GBK), kept by the GUI thread as it changes, so that a worker reads
// a box without waking the GUI thread and waiting for its answer: the reminder loop reads the
// advance boxes every second.
class EditTexts {
  public:
    void set(ControlRef ref, std::string gbk);
    void erase(ControlRef ref);
    std::optional<std::string> get(ControlRef ref);

  private:
    std::mutex m_;
    std::map<std::pair<std::int32_t, std::int32_t>, std::string> texts_; // guarded by m_
};
EditTexts& editTexts();

void raise(Handler handler, ControlRef source);

// Runs f on the GUI thread and hands back its result (R{} when the call could not be made).
template <class F> auto onGui(F f) -> decltype(f()) {
    decltype(f()) result{};
    callOnGui([&] { result = f(); });
    return result;
}

// ---- what the backends report -------------------------------------------------------------

// The user (or the program) closes the window: its destroying event, once.
void windowClosing(ControlRef window);
// The window's native is gone, its controls with it.
void windowGone(std::int32_t window);
// The control's native is gone.
void controlGone(ControlRef ref);
// An edit box's content changed to gbk: the copy workers read is brought up to date before the
// handler runs, which may wake a worker to read it.
void contentChanged(ControlRef box, std::string gbk, Handler handler);
// Closes every window of the program as the user would, the newest (a modal one) first.
void closeAllWindows();
// The session ends (a log-out, the end signals): every window closes as the user would close it,
// and the windows made from now on too.
void requestEnd();

// The program's windows as they were before disableWindows, which disables all of them but one
// (0: none); restoreWindows gives them their state back.
using WindowStates = std::vector<std::pair<std::int32_t, bool>>;
WindowStates disableWindows(std::int32_t except);
void restoreWindows(const WindowStates& states);

} // namespace toolkit::detail
