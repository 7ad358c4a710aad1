/*
 * Resolves control references to registry entries and handles what the backends report about
 * windows and controls. A lookup returns nullptr once an entry's native is gone, even though the
 * entry itself stays. Edit-box texts are also copied into a mutex-guarded map so workers can read
 * them off the GUI thread. When a window goes, its edit copies are erased and its entry is
 * dropped; the message loop is quit if no windows are left.
 */
#include "platform/toolkit/registry.h"

namespace toolkit::detail {

Registry& registry() {
    static Registry r;
    return r;
}

WindowEntry* windowEntry(ControlRef ref) {
    auto it = registry().windows.find(ref.window);
    // An entry whose native is null counts as gone, so callers see nullptr exactly as for an
    // unknown id.
    if (it == registry().windows.end() || !it->second.native) return nullptr;
    return &it->second;
}

ControlEntry* controlEntry(ControlRef ref) {
    WindowEntry* w = windowEntry(ref);
    // Control id 0 names the window itself, so it never has a control entry.
    if (!w || ref.control == 0) return nullptr;
    auto it = w->controls.find(ref.control);
    if (it == w->controls.end() || !it->second.native) return nullptr;
    return &it->second;
}

Native nativeOf(ControlRef ref) {
    if (ref.control == 0) {
        WindowEntry* w = windowEntry(ref);
        return w ? w->native : nullptr;
    }
    ControlEntry* c = controlEntry(ref);
    return c ? c->native : nullptr;
}

void EditTexts::set(ControlRef ref, std::string gbk) {
    std::lock_guard lock(m_);
    texts_[{ref.window, ref.control}] = std::move(gbk);
}

void EditTexts::erase(ControlRef ref) {
    std::lock_guard lock(m_);
    texts_.erase({ref.window, ref.control});
}

std::optional<std::string> EditTexts::get(ControlRef ref) {
    std::lock_guard lock(m_);
    auto it = texts_.find({ref.window, ref.control});
    if (it == texts_.end()) return std::nullopt;
    return it->second;
}

EditTexts& editTexts() {
    static EditTexts e;
    return e;
}

void raise(Handler handler, ControlRef source) {
    if (handler) handler(source);
}

void windowClosing(ControlRef window) {
    WindowEntry* w = windowEntry(window);
    if (!w || w->destroyingRaised) return;
    // The flag is set before the handler runs, so a close triggered from inside the handler does
    // not raise destroying again.
    w->destroyingRaised = true;
    raise(w->form->onDestroying, ControlRef{window.window, 0});
}

void windowGone(std::int32_t window) {
    Registry& r = registry();
    auto it = r.windows.find(window);
    if (it == r.windows.end()) return;
    for (const auto& [id, c] : it->second.controls) {
        // Dropping the copy makes a worker's later get on this box return nullopt instead of stale
        // text.
        if (c.design->kind == Kind::EditBox) editTexts().erase(ControlRef{window, id});
    }
    r.windows.erase(it);
    if (r.windows.empty() && r.loopRunning) native::quit();
}

void controlGone(ControlRef ref) {
    auto w = registry().windows.find(ref.window);
    if (w == registry().windows.end()) return;
    auto c = w->second.controls.find(ref.control);
    // The entry stays so its id is not reused, and controlEntry now returns nullptr for it.
    if (c != w->second.controls.end()) c->second.native = nullptr;
}

void contentChanged(ControlRef box, std::string gbk, Handler handler) {
    editTexts().set(box, std::move(gbk));
    raise(handler, box);
}

void closeAllWindows() {
    std::vector<std::int32_t> open;
    for (const auto& [id, entry] : registry().windows)
        open.push_back(id);
    // The ids are copied first so that closing a window cannot disturb the map walk. Windows close
    // in descending id order.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (WindowEntry* w = windowEntry(ControlRef{*it, 0})) native::close(w->native);
    }
}

void requestEnd() {
    // The flag is set before closing, so windows made by destroying handlers also close.
    registry().endRequested = true;
    closeAllWindows();
}

WindowStates disableWindows(std::int32_t except) {
    WindowStates states;
    for (auto& [id, entry] : registry().windows) {
        if (id == except || !entry.native) continue;
        states.emplace_back(id, native::enabled(entry.native));
        native::setEnabled(entry.native, false);
    }
    return states;
}

void restoreWindows(const WindowStates& states) {
    for (auto [id, wasEnabled] : states) {
        // Windows gone since disableWindows give nullptr here and are skipped.
        if (WindowEntry* w = windowEntry(ControlRef{id, 0}))
            native::setEnabled(w->native, wasEnabled);
    }
}

} // namespace toolkit::detail
