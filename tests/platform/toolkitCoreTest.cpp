// The toolkit's backend-free core over a stand-in backend that records what it is asked to do:
// the order windows and controls are made and shown in, names, clones, the edit boxes' copies for
// workers, modal windows, the end of the session and the run sequence. No display needed.
#include "platform/toolkit/native.h"
#include "platform/toolkit/pictures.h"
#include "platform/toolkit/registry.h"
#include "platform/toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using toolkit::ControlRef;
using toolkit::ControlTemplate;
using toolkit::FormTemplate;
using toolkit::Kind;
using toolkit::detail::Native;

// What the stand-in backend made: a window or a control.
struct Made {
    std::string name;
    ControlRef ref;
    bool window = false;
    // enabled starts true and visible false, so a made control or window shows only after
    // showWindow, runModal or setVisible with true.
    bool enabled = true;
    bool visible = false;
    std::string text;
    int left = 0, top = 0;
    // The pixel pointer passed in initial.picture at creation; tests compare it by address with
    // designPixels or otherPixels, never by content.
    const std::uint8_t* picture = nullptr;
};

// A deque, because emplace_back never moves the elements already in it: each address handed out by
// makeWindow or makeControl stays valid while later ones are made. reset clears it only after
// TearDown has told the core that every window is gone.
std::deque<Made> made; // its addresses are the natives handed to the core
// Each native function appends one line here, and tests compare the whole sequence, so order
// matters.
std::vector<std::string> calls;
std::function<void()> inLoop;  // what happens while the message loop runs
std::function<void()> inModal; // what happens while a modal window runs
// Taken at static initialisation, so the thread that runs the tests counts as the GUI thread and
// the threads started in textOnAWorker do not.
const std::thread::id guiThread = std::this_thread::get_id();

// Valid only for a non-null handle returned by makeWindow or makeControl below.
Made& of(Native n) {
    return *static_cast<Made*>(n);
}

void record(std::string what) {
    calls.push_back(std::move(what));
}

// Closes a window as the user would: its destroying event, then it goes.
void userCloses(Native n) {
    // The closing event comes first, so onDestroying runs while the window is still registered;
    // windowGone then removes it.
    toolkit::detail::windowClosing(of(n).ref);
    toolkit::detail::windowGone(of(n).ref.window);
}

} // namespace

namespace toolkit {

// The core asks this function whether it is on the GUI thread, which decides how textOnAWorker's
// reads are served.
bool isGuiThread() {
    return std::this_thread::get_id() == guiThread;
}

namespace native {

void start(int, char**, const Program&) {
    record("start");
}
void shutdownBegun() {
    record("shutdown begun");
}
void end() {
    record("end");
}
// Records, then runs inLoop once and returns: a test's loop lasts exactly as long as that
// callback.
void runLoop() {
    record("loop");
    if (inLoop) inLoop();
}
// Only recorded; TheLoopRunsUntilTheLastWindowGoes checks that it follows the closing of the last
// window.
void quit() {
    record("quit");
}

Native makeWindow(const FormTemplate& form, ControlRef ref) {
    // The name "cannot" makes creation fail without recording anything, which is what
    // AWindowThatCannotBeMadeGivesNothing relies on.
    if (form.name == "cannot") return nullptr;
    record("make window " + std::string(form.name));
    return &made.emplace_back(
        Made{.name = std::string(form.name), .ref = ref, .window = true, .text = {}});
}
void windowBuilt(Native window, const FormTemplate&) {
    record("built " + of(window).name);
}
// container is always dereferenced, so every control must be given one; behind is null for
// controls made from the form's list and set for clones.
Native makeControl(const ControlTemplate& design, ControlRef ref, Native container, Native behind,
                   const Initial& initial) {
    std::string what = "make " + std::string(design.name) + " in " + of(container).name;
    if (behind) what += " behind " + of(behind).name;
    record(what);
    // The initial text, position and picture are copied into the record, and the picture is kept
    // only as a pointer.
    return &made.emplace_back(Made{std::string(design.name), ref, false, true, false, initial.text,
                                   initial.left, initial.top, initial.picture.data()});
}
void showWindow(Native window) {
    record("show window " + of(window).name);
    of(window).visible = true;
}
// Marks the window visible, runs inModal while it is modal, then closes it as a user would, so
// showModal returns after that one pass.
void runModal(Native window, ControlRef) {
    record("modal " + of(window).name);
    of(window).visible = true;
    if (inModal) inModal();
    userCloses(window);
}
// Goes through userCloses and so raises the destroying event; destroy below calls only windowGone,
// which is why run's shutdown raises none.
void close(Native window) {
    record("close " + of(window).name);
    userCloses(window);
}
void destroy(Native window) {
    record("destroy " + of(window).name);
    detail::windowGone(of(window).ref.window);
}
void bringToFront(Native window) {
    record("front " + of(window).name);
}
bool enabled(Native n) {
    return of(n).enabled;
}
void setEnabled(Native n, bool value) {
    of(n).enabled = value;
}
// Geometry is not modelled: place gives an empty Area and move does nothing, so only the initial
// left and top are checked.
Area place(Native, bool) {
    return {};
}
void move(Native, bool, std::optional<int>, std::optional<int>) {}
bool visible(Native n) {
    return of(n).visible;
}
// Only showing is recorded, so expected sequences name just the controls that become visible.
void setVisible(Native n, bool, bool value) {
    if (value) record("show " + of(n).name);
    of(n).visible = value;
}
std::string text(Native n, bool) {
    return of(n).text;
}
void setText(Native n, bool, std::string_view gbk) {
    record("text of " + of(n).name);
    of(n).text = std::string(gbk);
}
// Check state is not modelled; checked is always false.
bool checked(Native) {
    return false;
}
void setChecked(Native, bool) {}
// Records the call but leaves Made.picture unchanged; the picture a test reads back through
// toolkit::picture comes from the core.
void setPicture(Native n, Picture) {
    record("picture of " + of(n).name);
}

} // namespace native
} // namespace toolkit

namespace {

// Two separate buffers, so tests can tell which picture a control holds by its data() address.
const std::array<std::uint8_t, 3> designPixels{1, 2, 3};
const std::array<std::uint8_t, 3> otherPixels{4, 5, 6};
// The data() comparisons in the clone tests show that this Picture refers to designPixels itself.
toolkit::Picture designPicture() {
    return designPixels;
}

int created = 0;
std::vector<ControlRef> destroying;
void onCreated(ControlRef) {
    ++created;
    record("created");
}
void onDestroying(ControlRef window) {
    destroying.push_back(window);
}
// Records the tag, text and visibility at the moment of the change event; this is how a clone's
// tag and hidden state are seen before it is shown.
void onBoxChanged(ControlRef box) {
    record("changed: tag " + toolkit::tag(box) + ", text " + toolkit::text(box) +
           (toolkit::visible(box) ? ", shown" : ", hidden"));
}

// List order is creation order, and group precedes label because label is made inside it. box is
// not visible and reports content changes; group, label and check are visible.
const ControlTemplate controls[] = {
    {.name = "group", .kind = Kind::GroupBox, .visible = true},
    {.name = "label",
     .kind = Kind::TransparentLabel,
     .container = "group",
     .visible = true,
     .picture = designPicture},
    {.name = "box",
     .kind = Kind::EditBox,
     .left = 5,
     .top = 6,
     .text = "12",
     .onContentChanged = onBoxChanged},
    {.name = "check", .kind = Kind::CheckBox, .visible = true},
};
const FormTemplate form{
    .name = "form", .onCreated = onCreated, .onDestroying = onDestroying, .controls = controls};
// other and third have no controls and no created handler, only onDestroying.
const FormTemplate other{.name = "other", .onDestroying = onDestroying};
const FormTemplate third{.name = "third", .onDestroying = onDestroying};

class ToolkitCore : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    // Natives are collected first and then passed to windowGone, so registry().windows is not
    // changed while it is being walked; windowGone is used instead of close, so no destroying
    // events are raised.
    void TearDown() override {
        std::vector<Native> left;
        for (auto& [id, w] : toolkit::detail::registry().windows)
            left.push_back(w.native);
        for (Native n : left)
            toolkit::detail::windowGone(of(n).ref.window);
        reset();
    }
    // Resets both the shared registry state that run and requestEnd change and every recording.
    static void reset() {
        auto& r = toolkit::detail::registry();
        r.endRequested = false;
        r.exitRoutines.clear();
        calls.clear();
        made.clear();
        destroying.clear();
        created = 0;
        inLoop = nullptr;
        inModal = nullptr;
    }
    // What a worker thread reads of a control.
    static std::string textOnAWorker(ControlRef ref) {
        std::string text;
        // join before returning keeps the reference capture of text valid.
        std::thread([&] { text = toolkit::text(ref); }).join();
        return text;
    }
};

TEST_F(ToolkitCore, AFormIsMadeInListOrderIntoItsContainersThenShownAfterItsCreatedEvent) {
    const ControlRef window = toolkit::loadWindow(form);
    ASSERT_FALSE(window.isNull());
    const std::vector<std::string> expected{
        "make window form", "make group in form", "make label in group", "make box in form",
        "make check in form",
        // the visible controls show once all are made
        "show group", "show label", "show check", "built form", "created", "show window form"};
    // Controls are made first, in list order, then the visible ones are shown; built and created
    // follow, and the window itself shows last, after onCreated.
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(created, 1);
}

TEST_F(ToolkitCore, AWindowThatCannotBeMadeGivesNothing) {
    EXPECT_TRUE(toolkit::loadWindow(FormTemplate{.name = "cannot"}).isNull());
    // A failed creation registers nothing.
    EXPECT_TRUE(toolkit::detail::registry().windows.empty());
}

TEST_F(ToolkitCore, ControlsAreFoundByNameOnTheirWindowOnly) {
    const ControlRef window = toolkit::loadWindow(form);
    const ControlRef label = toolkit::control(window, "label");
    ASSERT_FALSE(label.isNull());
    EXPECT_EQ(label.window, window.window);
    EXPECT_NE(toolkit::control(window, "box"), label);
    EXPECT_TRUE(toolkit::control(window, "nothing").isNull());
    // A control's reference is no window.
    EXPECT_TRUE(toolkit::control(label, "label").isNull());
    EXPECT_TRUE(toolkit::windowExists(window));
    EXPECT_FALSE(toolkit::windowExists(label));
    // other has no controls, so a name from form finds nothing on it.
    EXPECT_TRUE(toolkit::control(toolkit::loadWindow(other), "label").isNull());
}

TEST_F(ToolkitCore, ACloneGoesBehindItsTemplateInItsContainerAndHasItsOwnTagAndPicture) {
    const ControlRef window = toolkit::loadWindow(form);
    const ControlRef label = toolkit::control(window, "label");
    calls.clear();
    const ControlRef copy = toolkit::clone(label);
    ASSERT_FALSE(copy.isNull());
    EXPECT_NE(copy, label);
    // A clone is made in its template's container and placed behind it, and it starts hidden.
    EXPECT_EQ(calls, std::vector<std::string>{"make label in group behind label"});
    EXPECT_FALSE(toolkit::visible(copy));
    // The name still finds the template.
    EXPECT_EQ(toolkit::control(window, "label"), label);

    toolkit::setTag(copy, "x");
    EXPECT_EQ(toolkit::tag(copy), "x");
    EXPECT_EQ(toolkit::tag(label), "");
    EXPECT_EQ(toolkit::picture(copy).data(), designPixels.data());
    toolkit::setPicture(copy, otherPixels);
    EXPECT_EQ(toolkit::picture(copy).data(), otherPixels.data());
    // Setting the copy's picture leaves its template's unchanged.
    EXPECT_EQ(toolkit::picture(label).data(), designPixels.data());
    // A clone of a clone is made from the same design, behind the one it is cloned from.
    calls.clear();
    EXPECT_FALSE(toolkit::clone(copy).isNull());
    // The native record takes the design's name, so the copy is also called "label": here "behind
    // label" names the copy that was cloned.
    EXPECT_EQ(calls, std::vector<std::string>{"make label in group behind label"});
    // A window cannot be cloned.
    EXPECT_TRUE(toolkit::clone(window).isNull());
}

TEST_F(ToolkitCore, ACloneMadeWithSettingsHasThemFromTheStartAndItsBoxReportsItsTextOnce) {
    const ControlRef window = toolkit::loadWindow(form);
    const ControlRef box = toolkit::control(window, "box");
    calls.clear();
    const ControlRef copy =
        toolkit::clone(box, {.left = 30, .top = 40, .text = "-5", .tag = "7", .visible = true});
    ASSERT_FALSE(copy.isNull());
    // Its tag is there for the handler; it shows once the program's text has been reported.
    const std::vector<std::string> expected{"make box in form behind box",
                                            "changed: tag 7, text -5, hidden", "show box"};
    EXPECT_EQ(calls, expected);
    const Made& m = of(toolkit::detail::nativeOf(copy));
    EXPECT_EQ(m.left, 30);
    EXPECT_EQ(m.top, 40);
    EXPECT_EQ(m.text, "-5");
    EXPECT_EQ(textOnAWorker(copy), "-5");
    // Each box keeps its own copy for workers: the clone's "-5" does not replace the template's
    // "12".
    EXPECT_EQ(textOnAWorker(box), "12");

    // What is not given is the template's, and no text given raises no change.
    calls.clear();
    const ControlRef plain = toolkit::clone(box);
    // The template's text "12" is set at creation without a change event.
    EXPECT_EQ(calls, std::vector<std::string>{"make box in form behind box"});
    const Made& p = of(toolkit::detail::nativeOf(plain));
    EXPECT_EQ(p.left, 5);
    EXPECT_EQ(p.top, 6);
    EXPECT_EQ(p.text, "12");
    EXPECT_FALSE(p.visible);
    EXPECT_EQ(textOnAWorker(plain), "12");

    // A picture given is the one it is made with, and the one read back.
    const ControlRef label = toolkit::control(window, "label");
    const ControlRef pictured = toolkit::clone(label, {.picture = otherPixels});
    EXPECT_EQ(of(toolkit::detail::nativeOf(pictured)).picture, otherPixels.data());
    EXPECT_EQ(toolkit::picture(pictured).data(), otherPixels.data());
    // Without a picture setting, a clone is made with the design's picture.
    EXPECT_EQ(of(toolkit::detail::nativeOf(toolkit::clone(label))).picture, designPixels.data());
}

TEST_F(ToolkitCore, WorkersReadEditBoxesFromTheCopyWhichGoesWithTheWindow) {
    const ControlRef window = toolkit::loadWindow(form);
    const ControlRef box = toolkit::control(window, "box");
    EXPECT_EQ(textOnAWorker(box), "12");
    int changes = 0;
    // The handler lambda captures nothing, so it reaches changes through this static pointer.
    static int* counted = nullptr;
    counted = &changes;
    // A content change updates the copy for workers and calls the given handler once.
    toolkit::detail::contentChanged(box, "-15", [](ControlRef) { ++*counted; });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(textOnAWorker(box), "-15");

    toolkit::closeWindow(window);
    // No copy left, and no GUI thread to ask: nothing.
    EXPECT_EQ(textOnAWorker(box), "");
}

TEST_F(ToolkitCore, AControlOrWindowThatIsGoneIsLeftAlone) {
    const ControlRef window = toolkit::loadWindow(form);
    const ControlRef check = toolkit::control(window, "check");
    // Marks the check box as gone; every call that follows must leave it alone.
    toolkit::detail::controlGone(check);
    calls.clear();
    toolkit::setText(check, "x");
    toolkit::setPicture(check, otherPixels);
    toolkit::setTag(check, "x");
    EXPECT_EQ(toolkit::text(check), "");
    EXPECT_EQ(toolkit::tag(check), "");
    EXPECT_TRUE(toolkit::control(window, "check").isNull());
    EXPECT_TRUE(toolkit::clone(check).isNull());
    toolkit::closeWindow(window);
    calls.clear();
    toolkit::setText(window, "x");
    toolkit::closeWindow(window);
    toolkit::bringToFront(window);
    // None of these calls on a gone control or a closed window reached the backend.
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(toolkit::windowExists(window));
}

TEST_F(ToolkitCore, DestroyingIsRaisedOnceHoweverOftenTheWindowIsClosed) {
    const ControlRef window = toolkit::loadWindow(other);
    // Closing is raised once here, and the closeWindow that follows raises no second destroying
    // event.
    toolkit::detail::windowClosing(window);
    toolkit::closeWindow(window);
    EXPECT_EQ(destroying, std::vector<ControlRef>{window});
}

TEST_F(ToolkitCore, AModalWindowDisablesTheOthersAndGivesBackTheStateEachHad) {
    const ControlRef first = toolkit::loadWindow(other);
    const ControlRef second = toolkit::loadWindow(third);
    // second is disabled before the modal window opens, so restoring must give it back that state
    // and not simply enable it.
    toolkit::native::setEnabled(toolkit::detail::nativeOf(second), false);
    std::vector<bool> during;
    inModal = [&] {
        for (ControlRef w : {first, second})
            during.push_back(toolkit::enabled(w));
        // Brought to the front, a disabled window sends the user to the modal one.
        calls.clear();
        toolkit::bringToFront(first);
    };
    EXPECT_TRUE(toolkit::showModal(form));
    // Both windows are disabled while the modal one runs.
    EXPECT_EQ(during, (std::vector<bool>{false, false}));
    // Bringing the disabled first window to the front brings the modal form forward instead.
    EXPECT_EQ(calls.front(), "front form");
    EXPECT_TRUE(toolkit::enabled(first));
    EXPECT_FALSE(toolkit::enabled(second));
    // The modal window is gone once showModal returns; only the two earlier windows remain.
    EXPECT_EQ(toolkit::detail::registry().windows.size(), 2u);
}

TEST_F(ToolkitCore, TheSessionsEndClosesNewestFirstAndTheWindowsMadeAfterIt) {
    const ControlRef first = toolkit::loadWindow(other);
    const ControlRef second = toolkit::loadWindow(third);
    calls.clear();
    toolkit::detail::requestEnd();
    // Newest first: third, which was loaded last, closes before other, and the destroying events
    // follow the same order.
    EXPECT_EQ(calls, (std::vector<std::string>{"close third", "close other"}));
    EXPECT_EQ(destroying, (std::vector<ControlRef>{second, first}));

    toolkit::loadWindow(form);
    calls.clear();
    toolkit::messageLoop();
    // After the end is requested, a window loaded later is closed when messageLoop is entered, and
    // no "loop" is recorded.
    EXPECT_EQ(calls, std::vector<std::string>{"close form"});
}

TEST_F(ToolkitCore, TheLoopRunsUntilTheLastWindowGoes) {
    // With no window open, the loop never starts.
    toolkit::messageLoop();
    EXPECT_TRUE(calls.empty()) << "no window: no loop";

    const ControlRef first = toolkit::loadWindow(other);
    const ControlRef second = toolkit::loadWindow(third);
    inLoop = [&] {
        toolkit::closeWindow(first);
        record("one left");
        toolkit::closeWindow(second);
    };
    calls.clear();
    toolkit::messageLoop();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"loop", "close other", "one left", "close third", "quit"}));
    calls.clear();
    toolkit::loadWindow(other);
    // The registry key is the window's id, from which a ControlRef is built to close the one open
    // window outside any loop.
    toolkit::closeWindow(toolkit::ControlRef{toolkit::detail::registry().windows.begin()->first});
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "quit"), 0) << "no loop runs: no quit";
}

// Opens two windows and registers two exit routines before returning 7, which run must pass back.
int entryResult() {
    toolkit::loadWindow(other);
    toolkit::loadWindow(third);
    toolkit::atExit([] { record("routine 1"); });
    toolkit::atExit([] { record("routine 2"); });
    record("entry");
    return 7;
}

TEST_F(ToolkitCore, RunCallsTheEntryThenTheRoutinesInOrderThenTheWindowsGo) {
    char name[] = "toolkit_core_tests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(toolkit::run(1, argv, entryResult), 7);
    const std::vector<std::string> expected{"start",
                                            "make window other",
                                            "built other",
                                            "show window other",
                                            "make window third",
                                            "built third",
                                            "show window third",
                                            "entry",
                                            "shutdown begun",
                                            "routine 1",
                                            "routine 2",
                                            "destroy other",
                                            "destroy third",
                                            "end"};
    // After the entry returns, shutdown begins, the exit routines run in registration order, and
    // the windows are destroyed oldest first before the session ends.
    EXPECT_EQ(calls, expected);
    // The windows go without their destroying event: the program has ended.
    EXPECT_TRUE(destroying.empty());
    // run leaves no windows and no exit routines behind.
    EXPECT_TRUE(toolkit::detail::registry().windows.empty());
    EXPECT_TRUE(toolkit::detail::registry().exitRoutines.empty());
    EXPECT_TRUE(toolkit::shuttingDown());
}

// ---- pictures -----------------------------------------------------------------------------

TEST(ToolkitPictures, PixelsArePremultipliedIntoAlphaRedGreenBlueWords) {
    const std::uint8_t rgba[] = {
        255, 255, 255, 255, // opaque white
        255, 255, 255, 128, // half-transparent white
        200, 100, 50,  255, // opaque colour
        200, 100, 50,  51,  // a fifth opaque colour
        10,  20,  30,  0,   // transparent
    };
    std::uint32_t out[5] = {};
    // false: not the styled button, so no pixel is left out.
    toolkit::detail::premultiply(rgba, 5, false, out);
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    // Alpha 128 is 0x80, and each channel of 255 premultiplied gives 255 × 128 / 255 = 128, so
    // every byte is 0x80.
    EXPECT_EQ(out[1], 0x80808080u);
    // Opaque leaves the channels as they are: 200, 100 and 50 are 0xC8, 0x64 and 0x32 after alpha
    // 0xFF.
    EXPECT_EQ(out[2], 0xFFC86432u);
    // Alpha 51 is a fifth of 255: 200, 100 and 50 become 40, 20 and 10, that is 0x28, 0x14 and
    // 0x0A, after alpha 0x33.
    EXPECT_EQ(out[3], 0x3328140Au);
    // Alpha 0 clears the colour as well.
    EXPECT_EQ(out[4], 0x00000000u);
    // The styled button leaves pure white out, whatever its alpha; nothing else.
    toolkit::detail::premultiply(rgba, 5, true, out);
    // Both white pixels drop out, the half-transparent one too.
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 0xFFC86432u);
}

TEST(ToolkitPictures, ClicksAreTakenOnThePicturesPixelsThatAreNotPureWhite) {
    // W pure white, w half-transparent pure white, C a transparent colour.
    constexpr std::uint8_t W[] = {255, 255, 255, 255}, w[] = {255, 255, 255, 128},
                           C[] = {0, 0, 0, 0};
    // 4 × 3: row 0 "CCWC", row 1 "WCCW", row 2 "WwWW".
    const std::uint8_t* const pixels[] = {C, C, W, C, W, C, C, W, W, w, W, W};
    // Flattened row by row into 4 × 3 RGBA pixels.
    std::vector<std::uint8_t> rgba;
    for (const std::uint8_t* p : pixels)
        rgba.insert(rgba.end(), p, p + 4);
    using toolkit::detail::Run;
    // The picture is 4 × 3 and the control width × height; runs come back as left, top and width.
    const auto runs = [&](int width, int height) {
        std::vector<std::array<int, 3>> found;
        for (const Run& r : toolkit::detail::clickableRuns(rgba.data(), 4, 3, width, height))
            found.push_back({r.left, r.top, r.width});
        return found;
    };
    using Runs = std::vector<std::array<int, 3>>;
    // Row 0, "CCWC", gives columns 0–1 and column 3; row 1, "WCCW", gives columns 1–2; row 2 is
    // all pure white, half-transparent w included, so it gives none.
    EXPECT_EQ(runs(4, 3), (Runs{{0, 0, 2}, {3, 0, 1}, {1, 1, 2}}));
    // A control larger than its picture takes clicks on the picture alone.
    EXPECT_EQ(runs(10, 8), runs(4, 3));
    // A smaller one, inside itself.
    EXPECT_EQ(runs(3, 1), (Runs{{0, 0, 2}}));
    // An empty control takes no clicks.
    EXPECT_EQ(runs(0, 0), Runs{});
}

} // namespace
