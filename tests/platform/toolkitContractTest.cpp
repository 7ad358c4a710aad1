// What every backend of the toolkit must do, tested once: the same cases run against Qt on Linux
// and against Win32 under Wine, inside the toolkit's own run(), with the user's input given
// through each backend's own input path (tests/support/guiInput.h).
#include "platform/encoding/gbk.h"
#include "platform/png/encode.h"
#include "platform/threads/threads.h"
#include "platform/toolkit/toolkit.h"
#include "tests/support/guiInput.h"
#include "tests/support/guiPump.h"
#include "ui/advanceBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace toolkit;
namespace input = testsupport::input;

namespace {

// 4 × 3: a non-white 3 × 2 block at the top-left, the rest pure white.
Picture blockPicture() {
    static const std::vector<std::uint8_t> bytes = [] {
        png::Image image{4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 255)};
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                std::uint8_t* p = &image.rgba[static_cast<std::size_t>(y * 4 + x) * 4];
                p[0] = 20, p[1] = 30, p[2] = 40;
            }
        }
        return png::encode(image);
    }();
    return bytes;
}

// 4 × 3: only the right column's top two pixels are not white.
Picture rightColumnPicture() {
    static const std::vector<std::uint8_t> bytes = [] {
        png::Image image{4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 255)};
        for (int y = 0; y < 2; ++y) {
            std::uint8_t* p = &image.rgba[static_cast<std::size_t>(y * 4 + 3) * 4];
            p[0] = 20, p[1] = 30, p[2] = 40;
        }
        return png::encode(image);
    }();
    return bytes;
}

struct Event {
    std::string what;
    ControlRef source;
};
std::vector<Event> events;
void onClicked(ControlRef r) {
    events.push_back({"clicked", r});
}
void onChanged(ControlRef r) {
    events.push_back({"changed", r});
}
void onPressed(ControlRef r) {
    events.push_back({"pressed", r});
}
int count(const std::string& what) {
    int n = 0;
    for (const Event& e : events)
        n += e.what == what;
    return n;
}

const ControlTemplate controls[] = {
    {.name = "label",
     .kind = Kind::TransparentLabel,
     .left = 10,
     .top = 10,
     .width = 60,
     .height = 20,
     .visible = true,
     .text = "标签",
     .onMouseDown = onPressed},
    {.name = "image",
     .kind = Kind::ImageButton,
     .left = 20,
     .top = 40,
     .width = 10,
     .height = 8,
     .visible = true,
     .picture = blockPicture,
     .onClicked = onClicked},
    {.name = "group",
     .kind = Kind::GroupBox,
     .left = 100,
     .top = 40,
     .width = 100,
     .height = 40,
     .visible = true,
     .text = "组"},
    {.name = "check",
     .kind = Kind::CheckBox,
     .container = "group",
     .left = 5,
     .top = 12,
     .width = 60,
     .height = 24,
     .visible = true,
     .tabStop = true,
     .text = "选择",
     .onClicked = onClicked},
    {.name = "edit",
     .kind = Kind::EditBox,
     .left = 10,
     .top = 90,
     .width = 40,
     .height = 20,
     .visible = true,
     .tabStop = true,
     .typedLimit = ui::advanceBoxLimit,
     .takesTyped = ui::takesAdvanceCharacter,
     .normalised = ui::normalisedAdvance,
     .onContentChanged = onChanged},
    {.name = "plain",
     .kind = Kind::EditBox,
     .left = 60,
     .top = 90,
     .width = 40,
     .height = 20,
     .visible = true,
     .tabStop = true,
     .onContentChanged = onChanged},
    {.name = "button",
     .kind = Kind::StyledButton,
     .left = 150,
     .top = 90,
     .width = 30,
     .height = 30,
     .text = "按钮",
     .onClicked = onClicked},
};

void onCreated(ControlRef r) {
    events.push_back({"created", r});
}
void onDestroying(ControlRef r) {
    events.push_back({"destroying", r});
}

const FormTemplate form{.name = "contract",
                        .width = 300,
                        .height = 160,
                        .caption = "契约",
                        .onCreated = onCreated,
                        .onDestroying = onDestroying,
                        .controls = controls};

class ToolkitContract : public ::testing::Test {
  protected:
    void SetUp() override {
        events.clear();
        window = loadWindow(form);
        ASSERT_FALSE(window.isNull());
        bringToFront(window);
        testsupport::runPending();
    }
    void TearDown() override {
        if (windowExists(window)) closeWindow(window);
        testsupport::runPendingUntil([&] { return !windowExists(window); });
    }
    ControlRef ref(const char* name) { return control(window, name); }

    ControlRef window;
};

// A second start brings the window back from the task bar, also when the window system minimised
// it a moment before and the toolkit has not taken that in yet (a copy that was stopped or busy
// at the time): deciding on what it last knew would leave the window minimised.
TEST_F(ToolkitContract, BringToFrontRestoresAWindowJustMinimised) {
    for (const bool takenIn : {false, true}) {
        SCOPED_TRACE(takenIn ? "minimising taken in" : "minimising not yet taken in");
        input::minimiseBySystem(window);
        if (takenIn) {
            ASSERT_TRUE(input::minimised(window));
        }
        bringToFront(window);
        testsupport::runPending();
        EXPECT_FALSE(input::minimised(window));
    }
}

TEST_F(ToolkitContract, TheCheckBoxRaisesClickedForTheUsersClickOnly) {
    const ControlRef check = ref("check");
    setChecked(check, true);
    EXPECT_TRUE(checked(check));
    setChecked(check, false);
    testsupport::runPending();
    EXPECT_EQ(count("clicked"), 0);

    input::click(check, 5, 10);
    testsupport::runPending();
    ASSERT_EQ(count("clicked"), 1);
    EXPECT_EQ(events.back().source, check);
    EXPECT_TRUE(checked(check)) << "the click toggles the box before its event";
}

TEST_F(ToolkitContract, TheImageButtonTakesClicksOnItsPicturesNonWhitePixelsOnly) {
    const ControlRef image = ref("image");
    struct Case {
        int x, y;
        bool clicked;
    };
    const Case cases[] = {
        {0, 0, true},  {2, 1, true}, {3, 0, false}, // the white column right of the block
        {7, 1, false},                              // beyond the picture, inside the control
        {1, 2, false},                              // the white row below the block
        {1, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        events.clear();
        input::click(image, c.x, c.y);
        testsupport::runPending();
        EXPECT_EQ(count("clicked"), c.clicked ? 1 : 0);
    }
    events.clear();
    input::doubleClick(image, 1, 0);
    testsupport::runPending();
    EXPECT_EQ(count("clicked"), 2) << "a double click is two clicks";
}

TEST_F(ToolkitContract, TheLabelReportsThePressNotTheRelease) {
    const ControlRef label = ref("label");
    input::press(label, 5, 5);
    testsupport::runPending();
    ASSERT_EQ(count("pressed"), 1);
    EXPECT_EQ(events.back().source, label);
    input::release(label, 5, 5);
    testsupport::runPending();
    EXPECT_EQ(count("pressed"), 1);
}

// The advance box's rules, as the form gives them: what typing takes and what leaving it makes.
TEST_F(ToolkitContract, TheEditBoxTakesWhatItsFormLetsThroughAndNormalisesOnLeaving) {
    struct Case {
        const char* typed;
        const char* afterTyping;
        const char* afterLeaving;
    };
    const Case cases[] = {
        {"a", "", ""},       {"-5", "-5", "-5"},  {"12345", "1234", "1234"},
        {"1a2", "12", "12"}, {"007", "007", "7"}, {"12", "12", "12"},
        {"0", "0", ""},      {"-", "-", ""},      {"-0", "-0", ""},
    };
    const ControlRef edit = ref("edit");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        setText(edit, "");
        input::focus(edit);
        events.clear();
        input::type(edit, c.typed);
        EXPECT_EQ(text(edit), c.afterTyping);
        // One change for every character taken.
        EXPECT_EQ(count("changed"), static_cast<int>(std::string(c.afterTyping).size()));
        const int typedChanges = count("changed");
        input::leave(edit);
        testsupport::runPending();
        EXPECT_EQ(text(edit), c.afterLeaving);
        // Leaving raises one more change only when it changed the text.
        EXPECT_EQ(count("changed") - typedChanges,
                  std::string(c.afterTyping) != c.afterLeaving ? 1 : 0);
    }
}

TEST_F(ToolkitContract, TheLimitHoldsTypingButNotTheProgramsWrites) {
    const ControlRef edit = ref("edit");
    for (const char* stored : {"-1000", "12345", "-2147483648", "abcdefgh"}) {
        setText(edit, stored);
        EXPECT_EQ(text(edit), stored);
    }
    events.clear();
    setText(edit, "1234567");
    setText(edit, "1234567");
    EXPECT_EQ(text(edit), "1234567");
    EXPECT_EQ(count("changed"), 2) << "every write by the program is one change";
    input::focus(edit);
    input::type(edit, "8");
    EXPECT_EQ(text(edit), "1234567");
    input::select(edit, 7, 0);
    input::pressKey(edit, input::Key::Backspace);
    EXPECT_EQ(text(edit), "123456") << "deleting from a long text works";
    // Once it is short the limit holds again.
    setText(edit, "12345");
    input::pressKey(edit, input::Key::End);
    input::pressKey(edit, input::Key::Backspace);
    EXPECT_EQ(text(edit), "1234");
    input::type(edit, "7");
    EXPECT_EQ(text(edit), "1234");
    input::pressKey(edit, input::Key::Home);
    input::pressKey(edit, input::Key::Delete);
    input::type(edit, "9");
    EXPECT_EQ(text(edit), "9234");
    // Leaving the box keeps a long number whole.
    setText(edit, "0012345");
    input::focus(edit);
    input::leave(edit);
    testsupport::runPending();
    EXPECT_EQ(text(edit), "12345");
}

// The user's edits of a text the program wrote may shorten it but not lengthen it; a paste is cut
// to what fits, not filtered.
TEST_F(ToolkitContract, APasteIsCutToTheLimitNotFiltered) {
    struct Case {
        const char* content;
        int selectFrom, selectLength; // the cursor alone when the length is 0
        bool typed;                   // or pasted
        const char* given;
        const char* after;
    };
    const Case cases[] = {
        {"12345", 5, 0, true, "6", "12345"},     // a sixth character is refused
        {"-1000", 5, 0, false, "99", "-1000"},   // so is a paste that does not fit
        {"-1000", 0, 5, false, "98765", "9876"}, // replacing all: cut to four
        {"12", 1, 0, false, "abc", "1ab2"},      // inserted in the middle: what fits
        {"12", 2, 0, false, "345", "1234"},      // at the end
        {"", 0, 0, false, "ab12x", "ab12"},      // not filtered, only cut
        {"", 0, 0, false, "x", "x"},
        {"123456", 0, 2, true, "9", "123456"}, // typed over a selection: still too long
    };
    const ControlRef edit = ref("edit");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " + " + c.given);
        setText(edit, c.content);
        input::focus(edit);
        input::select(edit, c.selectFrom, c.selectLength);
        events.clear();
        if (c.typed)
            input::type(edit, c.given);
        else
            input::paste(edit, c.given);
        testsupport::runPending();
        EXPECT_EQ(text(edit), c.after);
        EXPECT_EQ(count("changed"), std::string(c.content) != c.after ? 1 : 0);
    }
    // What was pasted is judged as the box is left: no number, no text.
    setText(edit, "");
    input::focus(edit);
    input::paste(edit, "ab12x");
    input::leave(edit);
    testsupport::runPending();
    EXPECT_EQ(text(edit), "");
}

TEST_F(ToolkitContract, ABoxWithoutRulesTakesEverything) {
    const ControlRef plain = ref("plain");
    input::focus(plain);
    input::type(plain, "ab 0-x12");
    input::leave(plain);
    testsupport::runPending();
    EXPECT_EQ(text(plain), "ab 0-x12");
}

TEST_F(ToolkitContract, AClonesEventsReachItsTemplatesHandlerWithTheCloneAsSource) {
    const ControlRef templ = ref("button");
    const ControlRef copy = clone(templ);
    ASSERT_FALSE(copy.isNull());
    EXPECT_FALSE(visible(copy)) << "hidden until the program shows it";
    EXPECT_EQ(left(copy), 150);
    EXPECT_EQ(text(copy), text(templ));
    setVisible(copy, true);
    setLeft(copy, 200);
    testsupport::runPending();
    input::click(copy, 5, 5);
    testsupport::runPending();
    ASSERT_EQ(count("clicked"), 1);
    EXPECT_EQ(events.back().source, copy);
}

TEST_F(ToolkitContract, ACloneMadeWithSettingsIsPlacedTitledPicturedAndShownByThem) {
    const ControlRef box = clone(
        ref("edit"),
        {.left = 70, .top = 120, .text = encoding::toGbk("-1000"), .tag = "3", .visible = true});
    ASSERT_FALSE(box.isNull());
    ASSERT_EQ(count("changed"), 1) << "the program's text is reported once";
    EXPECT_EQ(events.back().source, box);
    EXPECT_EQ(text(box), "-1000") << "more than may be typed, and whole";
    EXPECT_EQ(tag(box), "3");
    EXPECT_EQ(left(box), 70);
    EXPECT_EQ(top(box), 120);
    EXPECT_TRUE(visible(box));
    EXPECT_EQ(text(ref("edit")), "") << "the template keeps its own";

    const ControlRef label = clone(ref("label"), {.left = 200, .text = encoding::toGbk("标")});
    EXPECT_EQ(text(label), encoding::toGbk("标"));
    EXPECT_EQ(left(label), 200);
    EXPECT_EQ(top(label), 10) << "the template's where not given";
    EXPECT_FALSE(visible(label));

    // The image button takes clicks by the picture it was made with, not its template's.
    const ControlRef image =
        clone(ref("image"), {.left = 60, .picture = rightColumnPicture(), .visible = true});
    testsupport::runPending();
    events.clear();
    input::click(image, 0, 0);
    testsupport::runPending();
    EXPECT_EQ(count("clicked"), 0);
    input::click(image, 3, 1);
    testsupport::runPending();
    ASSERT_EQ(count("clicked"), 1);
    EXPECT_EQ(events.back().source, image);
    EXPECT_EQ(picture(image).data(), rightColumnPicture().data());
}

// A worker's steps, each taken when the test lets it.
class Steps {
  public:
    void allow(int step) {
        std::lock_guard lock(m_);
        allowed_ = step;
        cv_.notify_all();
    }
    // On the worker: false when it was asked to stop instead.
    bool waitFor(int step) {
        std::unique_lock lock(m_);
        return cv_.wait(lock, threads::currentStopToken(), [&] { return allowed_ >= step; });
    }

  private:
    std::mutex m_;
    std::condition_variable_any cv_;
    int allowed_ = 0;
};

const input::TopWindow* withMessage(const std::vector<input::TopWindow>& windows,
                                    const std::string& message) {
    const auto w = std::find_if(windows.begin(), windows.end(),
                                [&](const input::TopWindow& t) { return t.messageGbk == message; });
    return w == windows.end() ? nullptr : &*w;
}

// The alert boxes a worker readies are made at once and stay hidden, taking no focus; opening
// one shows that very box, and what was readied and not opened goes with the next readiness.
TEST(AlertBoxes, AReadiedBoxIsMadeAheadAndOnlyShownWhenOpened) {
    const std::string title = encoding::toGbk("提前备好"), si = encoding::toGbk("巳时辰到啦"),
                      wu = encoding::toGbk("午时辰到啦");
    Steps steps;
    std::jthread worker = threads::start([&] {
        const std::vector<std::string> both{si, wu};
        readyAlertBoxes(both, title);
        if (!steps.waitFor(1)) return;
        openAlertBox(si, title);
        if (!steps.waitFor(2)) return;
        readyAlertBoxes({}, title);
        steps.waitFor(3);
    });
    std::vector<input::TopWindow> shown;
    ASSERT_TRUE(testsupport::runPendingUntil([&] {
        shown = input::windowsTitled(title);
        return withMessage(shown, si) && withMessage(shown, wu);
    }));
    EXPECT_EQ(shown.size(), 2u);
    for (const input::TopWindow& w : shown) {
        EXPECT_FALSE(w.visible) << "a readied box shows before it is opened";
        EXPECT_FALSE(w.active) << "a readied box takes the focus";
    }
    const std::uintptr_t siBox = withMessage(shown, si)->id, wuBox = withMessage(shown, wu)->id;

    steps.allow(1);
    ASSERT_TRUE(testsupport::runPendingUntil([&] {
        shown = input::windowsTitled(title);
        const input::TopWindow* w = withMessage(shown, si);
        return w && w->visible;
    }));
    EXPECT_EQ(shown.size(), 2u) << "opening a readied box made another";
    EXPECT_EQ(withMessage(shown, si)->id, siBox) << "the box shown is not the one readied";
    ASSERT_NE(withMessage(shown, wu), nullptr);
    EXPECT_FALSE(withMessage(shown, wu)->visible);

    steps.allow(2);
    // A box closing on a thread of its own can still be found for a moment after its text has
    // gone with its child windows: gone means no second box at all.
    ASSERT_TRUE(testsupport::runPendingUntil([&] {
        shown = input::windowsTitled(title);
        return !withMessage(shown, wu) && shown.size() <= 1;
    })) << "the box readied and not opened is still there";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, siBox);
    EXPECT_TRUE(shown[0].visible) << "dropping what was readied closed an open box";
    EXPECT_NE(wuBox, siBox);

    steps.allow(3);
    worker.request_stop();
    worker.join();
    EXPECT_TRUE(testsupport::runPendingUntil([&] { return input::windowsTitled(title).empty(); }))
        << "the worker's stop leaves its box open";
}

TEST_F(ToolkitContract, TheFormsHandlersRunOnceAtItsMakingAndItsEnd) {
    EXPECT_EQ(count("created"), 1);
    EXPECT_EQ(text(window), encoding::toGbk("契约"));
    EXPECT_FALSE(visible(ref("button"))) << "a hidden control of the form shows";
    EXPECT_TRUE(visible(ref("label")));
    closeWindow(window);
    EXPECT_TRUE(testsupport::runPendingUntil([&] { return !windowExists(window); }));
    EXPECT_EQ(count("destroying"), 1);
    EXPECT_EQ(count("created"), 1);
}

// A control inside a group box is placed by the group's corner: the user's click at that place
// in the window reaches it.
TEST_F(ToolkitContract, AControlInAGroupBoxStandsWhereTheGroupPutsIt) {
    const ControlRef check = ref("check");
    EXPECT_EQ(left(check), 5);
    EXPECT_EQ(top(check), 12);
    input::click(window, 100 + 5 + 8, 40 + 12 + 10);
    testsupport::runPending();
    ASSERT_EQ(count("clicked"), 1);
    EXPECT_EQ(events.back().source, check);
}

// Clones lie behind their template, each newer one in front of the older: where they overlap,
// the user's click reaches the frontmost shown.
TEST_F(ToolkitContract, ClonesStandBehindTheirTemplateTheNewerInFront) {
    const ControlRef templ = ref("button");
    const ControlRef older = clone(templ);
    const ControlRef newer = clone(templ);
    ASSERT_FALSE(older.isNull() || newer.isNull());
    for (ControlRef r : {templ, older, newer})
        setVisible(r, true);
    setTag(older, "A");
    setText(older, encoding::toGbk("辰"));
    EXPECT_EQ(tag(older), "A");
    EXPECT_EQ(tag(templ), "") << "a clone's tag is its own";
    EXPECT_EQ(text(templ), encoding::toGbk("按钮")) << "a clone's text is its own";
    for (ControlRef front : {templ, newer, older}) {
        events.clear();
        input::click(templ, 5, 5);
        testsupport::runPending();
        ASSERT_EQ(count("clicked"), 1);
        EXPECT_EQ(events.back().source, front);
        setVisible(front, false);
    }
}

TEST_F(ToolkitContract, AWorkersPropertiesReachTheWindowAndReadBack) {
    const ControlRef label = ref("label"), check = ref("check"), button = ref("button");
    std::string textSeen, tagSeen;
    int leftSeen = 0;
    bool checkedSeen = false, visibleSeen = false;
    std::atomic<bool> done{false};
    std::jthread worker = threads::start([&] {
        setText(label, encoding::toGbk("来自线程"));
        textSeen = text(label);
        setLeft(label, 33);
        leftSeen = left(label);
        setChecked(check, true);
        checkedSeen = checked(check);
        setVisible(button, true);
        visibleSeen = visible(button);
        setTag(button, "A");
        tagSeen = tag(button);
        done = true;
    });
    ASSERT_TRUE(testsupport::runPendingUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(textSeen, encoding::toGbk("来自线程"));
    EXPECT_EQ(leftSeen, 33);
    EXPECT_TRUE(checkedSeen);
    EXPECT_TRUE(visibleSeen);
    EXPECT_EQ(tagSeen, "A");
    EXPECT_EQ(text(label), encoding::toGbk("来自线程"));
    EXPECT_EQ(left(label), 33);
    EXPECT_TRUE(checked(check));
    EXPECT_EQ(count("clicked"), 0) << "the program's writes are no clicks";
}

TEST_F(ToolkitContract, AWorkersCallAfterTheWindowIsGoneDoesNothing) {
    const ControlRef label = ref("label");
    closeWindow(window);
    ASSERT_TRUE(testsupport::runPendingUntil([&] { return !windowExists(window); }));
    std::string seen = "unset";
    std::atomic<bool> done{false};
    std::jthread worker = threads::start([&] {
        setText(label, "x");
        seen = text(label);
        done = true;
    });
    ASSERT_TRUE(testsupport::runPendingUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(seen, "");
}

// The GUI thread stops and joins a worker that waits inside a property call for it, without
// serving a single event meanwhile, as the switch's click handler does.
TEST_F(ToolkitContract, AWorkerInsideAPropertyCallIsStoppedWithoutTheGuiThreadServingIt) {
    const ControlRef label = ref("label");
    std::atomic<int> calls{0};
    auto worker = std::make_unique<std::jthread>(threads::start([&] {
        while (!threads::stopRequested()) {
            setText(label, std::to_string(calls.load()));
            ++calls;
        }
    }));
    ASSERT_TRUE(testsupport::runPendingUntil([&] { return calls.load() >= 3; }));
    auto joined = std::async(std::launch::async, [&] { worker.reset(); });
    const bool inTime = joined.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(inTime) << "the join waited for the GUI thread";
    if (!inTime)
        testsupport::runPendingUntil(
            [&] { return joined.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

TEST_F(ToolkitContract, AWorkersMessageBoxClosesWhenTheWorkerIsStopped) {
    const std::string title = encoding::toGbk("到点了");
    std::atomic<bool> returned{false};
    std::jthread worker = threads::start([&] {
        messageBox(encoding::toGbk("巳时辰到啦"), title, false);
        returned = true;
    });
    ASSERT_TRUE(testsupport::runPendingUntil([&] {
        const auto shown = input::windowsTitled(title);
        return shown.size() == 1 && shown[0].visible;
    }));
    EXPECT_EQ(input::windowsTitled(title)[0].messageGbk, encoding::toGbk("巳时辰到啦"));
    EXPECT_TRUE(enabled(window)) << "a box that disables nothing disabled the window";
    EXPECT_FALSE(returned.load()) << "the worker did not wait for its box";
    worker.request_stop();
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(testsupport::runPendingUntil([&] { return input::windowsTitled(title).empty(); }));
}

// A modal window disables the program's other windows while it is open and gives each back as
// it was: one opened from another leaves the windows that the outer one disabled disabled. Esc
// closes each, as their forms say.
struct ModalSeen {
    bool mainWhileOuter = true, mainWhileInner = true, outerWhileInner = true;
    bool mainAfterInner = true, outerAfterInner = false, innerShown = false;
};
ModalSeen seen;
ControlRef mainWindow, outerWindow, innerWindow;

void onInnerCreated(ControlRef r) {
    innerWindow = r;
    postToGui([] {
        seen.mainWhileInner = enabled(mainWindow);
        seen.outerWhileInner = enabled(outerWindow);
        input::pressKey(innerWindow, input::Key::Escape);
    });
}
const FormTemplate innerModal{.name = "inner",
                              .width = 150,
                              .height = 80,
                              .caption = "内层",
                              .escapeCloses = true,
                              .taskbarButton = false,
                              .onCreated = onInnerCreated};

void onOuterCreated(ControlRef r) {
    outerWindow = r;
    postToGui([] {
        seen.mainWhileOuter = enabled(mainWindow);
        seen.innerShown = showModal(innerModal); // returns once Esc has closed it
        seen.mainAfterInner = enabled(mainWindow);
        seen.outerAfterInner = enabled(outerWindow);
        input::pressKey(outerWindow, input::Key::Escape);
    });
}

TEST_F(ToolkitContract, AModalWindowDisablesTheOthersAndGivesEachBackAsItWas) {
    const FormTemplate outerModal{.name = "outer",
                                  .width = 200,
                                  .height = 100,
                                  .caption = "模态",
                                  .escapeCloses = true,
                                  .taskbarButton = false,
                                  .onCreated = onOuterCreated};
    mainWindow = window;
    seen = {};
    ASSERT_TRUE(showModal(outerModal)); // returns once Esc has closed it
    EXPECT_TRUE(seen.innerShown);
    EXPECT_FALSE(windowExists(outerWindow));
    EXPECT_FALSE(windowExists(innerWindow));
    EXPECT_FALSE(seen.mainWhileOuter);
    EXPECT_FALSE(seen.mainWhileInner);
    EXPECT_FALSE(seen.outerWhileInner);
    EXPECT_FALSE(seen.mainAfterInner) << "the inner window enabled what the outer one disabled";
    EXPECT_TRUE(seen.outerAfterInner);
    EXPECT_TRUE(enabled(window));
}

// Esc closes a window only when its form says so; Enter closes none.
TEST(ToolkitKeys, EscClosesAWindowOnlyWhenItsFormSaysSo) {
    for (const bool escapeCloses : {false, true}) {
        SCOPED_TRACE(escapeCloses ? "Esc closes" : "Esc does not close");
        const FormTemplate keys{
            .name = "keys", .width = 200, .height = 100, .escapeCloses = escapeCloses};
        const ControlRef w = loadWindow(keys);
        ASSERT_FALSE(w.isNull());
        bringToFront(w);
        testsupport::runPending();
        input::pressKey(w, input::Key::Enter);
        testsupport::runPending();
        EXPECT_TRUE(windowExists(w)) << "Enter closed the window";
        input::pressKey(w, input::Key::Escape);
        if (escapeCloses) {
            EXPECT_TRUE(testsupport::runPendingUntil([&] { return !windowExists(w); }));
        } else {
            testsupport::runPending();
            EXPECT_TRUE(windowExists(w));
            closeWindow(w);
            testsupport::runPendingUntil([&] { return !windowExists(w); });
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Every line out at once: a crash under Wine would otherwise lose where it happened.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return toolkit::run(argc, argv, [] { return RUN_ALL_TESTS(); });
}
