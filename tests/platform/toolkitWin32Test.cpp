// The Win32 window toolkit under Wine on a virtual display: form sizes and frames, the six
// control kinds' own behaviour, clones, properties from worker threads without deadlock, modal
// windows and the boxes. The tests run on the toolkit's GUI thread, inside toolkit::run.
#include "tests/support/toolkitWin32.h"
#include "platform/encoding/gbk.h"
#include "platform/png/encode.h"
#include "platform/threads/threads.h"
#include "platform/toolkit/toolkit.h"
#include "tests/support/guiPump.h"
#include "ui/advanceBox.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace toolkit;
using namespace std::chrono_literals;

namespace {

// ---- pictures -------------------------------------------------------------------------------

// An RGBA PNG whose pixel (x, y) is white when white(x, y), else opaque black.
std::vector<std::uint8_t> makePng(int w, int h, const std::function<bool(int, int)>& white) {
    png::Image image{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = white(x, y) ? 255 : 0;
            image.rgba.insert(image.rgba.end(), {v, v, v, 255});
        }
    }
    return png::encode(image);
}

// 10 × 6: black where x < 8 and y < 5, except a white hole at (2, 2); the rest white.
Picture shapePicture() {
    static const auto bytes =
        makePng(10, 6, [](int x, int y) { return !(x < 8 && y < 5) || (x == 2 && y == 2); });
    return bytes;
}
Picture blackPicture() {
    static const auto bytes = makePng(12, 8, [](int, int) { return false; });
    return bytes;
}

// ---- events
// --------------------------------------------------------------------------------------

struct Event {
    std::string what;
    ControlRef source;
};
std::vector<Event> events; // GUI thread only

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

const ControlTemplate testControls[] = {
    {.name = "label",
     .kind = Kind::TransparentLabel,
     .left = 10,
     .top = 10,
     .width = 60,
     .height = 20,
     .visible = true,
     .text = "标签标签",
     .onMouseDown = onPressed},
    {.name = "multi",
     .kind = Kind::TransparentLabel,
     .left = 300,
     .top = 80,
     .width = 60,
     .height = 60,
     .visible = true,
     .text = "",
     .multiLine = true},
    {.name = "image",
     .kind = Kind::ImageButton,
     .left = 20,
     .top = 40,
     .width = 12,
     .height = 8,
     .visible = true,
     .picture = shapePicture,
     .onClicked = onClicked},
    {.name = "styled",
     .kind = Kind::StyledButton,
     .left = 150,
     .top = 40,
     .width = 30,
     .height = 30,
     .visible = true,
     .tabStop = true,
     .text = "辰",
     .picture = shapePicture,
     .onClicked = onClicked},
    {.name = "edit",
     .kind = Kind::EditBox,
     .left = 200,
     .top = 40,
     .width = 40,
     .height = 20,
     .visible = true,
     .tabStop = true,
     .typedLimit = ui::advanceBoxLimit,
     .takesTyped = ui::takesAdvanceCharacter,
     .normalised = ui::normalisedAdvance,
     .onContentChanged = onChanged},
    {.name = "other",
     .kind = Kind::EditBox,
     .left = 250,
     .top = 40,
     .width = 40,
     .height = 20,
     .visible = true,
     .tabStop = true},
    {.name = "group",
     .kind = Kind::GroupBox,
     .left = 10,
     .top = 80,
     .width = 200,
     .height = 40,
     .visible = true,
     .text = "提醒方式"},
    {.name = "check",
     .kind = Kind::CheckBox,
     .container = "group",
     .left = 6,
     .top = 12,
     .width = 60,
     .height = 24,
     .visible = true,
     .tabStop = true,
     .text = "蜂鸣",
     .onClicked = onClicked},
    {.name = "hidden",
     .kind = Kind::StyledButton,
     .left = 100,
     .top = 130,
     .width = 30,
     .height = 30,
     .visible = false,
     .text = "超级按钮",
     .onClicked = onClicked},
};

const FormTemplate testForm{
    .name = "test", .width = 536, .height = 191, .caption = "测试", .controls = testControls};

// This thread's messages, dispatched until done() holds or the time is up, or what waits now.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return testsupport::runPendingUntil(done, limit);
}
void pumpPending() {
    testsupport::runPending();
}

std::string gbk(const char* utf8) {
    return encoding::toGbk(utf8);
}

std::string nativeText(HWND hwnd) {
    char buffer[256] = {};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

class Win32Toolkit : public ::testing::Test {
  protected:
    void SetUp() override {
        events.clear();
        window = loadWindow(testForm);
        ASSERT_FALSE(window.isNull());
        form = toolkit::testing::windowHandle(window);
        ASSERT_NE(form, nullptr);
        // On top and in front, for the tests that look at the screen.
        SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(form);
        pumpPending();
    }
    void TearDown() override {
        if (windowExists(window)) {
            closeWindow(window);
            pumpUntil([&] { return !windowExists(window); });
        }
    }
    ControlRef ref(const char* name) { return control(window, name); }
    HWND hwnd(const char* name) { return toolkit::testing::windowHandle(ref(name)); }

    ControlRef window;
    HWND form = nullptr;
};

// ---- forms --------------------------------------------------------------------------------------

struct Created {
    bool visible = true;
    RECT rect{};
};
Created created;
void recordCreated(ControlRef r) {
    HWND hwnd = toolkit::testing::windowHandle(r);
    created.visible = IsWindowVisible(hwnd) != 0;
    GetWindowRect(hwnd, &created.rect);
}

struct FormCase {
    int width, height;
    bool taskbarButton;
};

class FormSizes : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormSizes, OuterSizeFrameAndPlaceAreTheForms) {
    const FormCase c = GetParam();
    const FormTemplate form{.name = "sized",
                            .width = c.width,
                            .height = c.height,
                            .caption = "窗口",
                            .icon = blackPicture,
                            .taskbarButton = c.taskbarButton,
                            .onCreated = recordCreated};
    created = {};
    const ControlRef w = loadWindow(form);
    ASSERT_FALSE(w.isNull());
    HWND hwnd = toolkit::testing::windowHandle(w);

    // Created hidden and centred; shown after the created event.
    EXPECT_FALSE(created.visible);
    EXPECT_EQ(created.rect.left, (GetSystemMetrics(SM_CXSCREEN) - c.width) / 2);
    EXPECT_EQ(created.rect.top, (GetSystemMetrics(SM_CYSCREEN) - c.height) / 2);
    EXPECT_TRUE(IsWindowVisible(hwnd));

    RECT outer, client;
    GetWindowRect(hwnd, &outer);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(outer.right - outer.left, c.width);
    EXPECT_EQ(outer.bottom - outer.top, c.height);
    EXPECT_EQ(width(w), c.width);
    EXPECT_EQ(height(w), c.height);
    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    const LONG exStyle = GetWindowLongA(hwnd, GWL_EXSTYLE);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(exStyle));
    EXPECT_EQ(client.right, c.width - (frame.right - frame.left));
    EXPECT_EQ(client.bottom, c.height - (frame.bottom - frame.top));

    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_EQ((exStyle & WS_EX_APPWINDOW) != 0, c.taskbarButton);
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER) == nullptr, c.taskbarButton);
    EXPECT_NE(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(GetClassLongPtrA(hwnd, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    EXPECT_EQ(nativeText(hwnd), gbk("窗口"));

    closeWindow(w);
    EXPECT_FALSE(windowExists(w));
}

INSTANTIATE_TEST_SUITE_P(Win32, FormSizes,
                         ::testing::Values(FormCase{536, 191, true}, FormCase{1196, 562, false},
                                           FormCase{300, 120, true}));

// 2 × 2: black at the top-left, the rest white.
Picture tilePicture() {
    static const auto bytes = makePng(2, 2, [](int x, int y) { return x != 0 || y != 0; });
    return bytes;
}

const ControlTemplate tiledControls[] = {
    {.name = "over the tiles",
     .kind = Kind::TransparentLabel,
     .left = 10,
     .top = 10,
     .width = 20,
     .height = 20,
     .visible = true,
     .text = ""},
};

TEST(Win32Forms, BackgroundPictureIsTiledFromTheClientAreasCornerAndShowsThroughLabels) {
    const FormTemplate form{.name = "tiled",
                            .width = 200,
                            .height = 100,
                            .backgroundTile = tilePicture,
                            .controls = tiledControls};
    const ControlRef w = loadWindow(form);
    ASSERT_FALSE(w.isNull());
    HWND hwnd = toolkit::testing::windowHandle(w);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(hwnd);
    const auto isBlack = [&](int x, int y) { return GetPixel(dc, x, y) == RGB(0, 0, 0); };
    // (10, 10) to (29, 29) lie under the transparent label.
    for (const POINT p :
         {POINT{0, 0}, POINT{2, 0}, POINT{4, 6}, POINT{10, 10}, POINT{12, 28}, POINT{50, 50}}) {
        EXPECT_TRUE(isBlack(p.x, p.y)) << p.x << "," << p.y;
    }
    for (const POINT p : {POINT{1, 0}, POINT{0, 1}, POINT{11, 11}, POINT{13, 28}, POINT{51, 50}}) {
        EXPECT_FALSE(isBlack(p.x, p.y)) << p.x << "," << p.y;
    }
    ReleaseDC(hwnd, dc);
    closeWindow(w);
}

TEST_F(Win32Toolkit, ControlsStackInListOrderWithTheEarlierOnTop) {
    // The form window's own controls from the top of the stacking order down: the list order.
    std::vector<std::string> stacked;
    for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        for (const ControlTemplate& d : testControls) {
            if (d.container.empty() && hwnd(std::string(d.name).c_str()) == c)
                stacked.emplace_back(d.name);
        }
    }
    std::vector<std::string> listed;
    for (const ControlTemplate& d : testControls) {
        if (d.container.empty()) listed.emplace_back(d.name);
    }
    EXPECT_EQ(stacked, listed);
    // The check box sits in the group box, at its place in the group's client area.
    RECT box;
    GetWindowRect(hwnd("check"), &box);
    MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&box), 2);
    EXPECT_EQ(box.left, 10 + 6);
    EXPECT_EQ(box.top, 80 + 12);
}

// ---- properties from a worker
// ---------------------------------------------------------------------

struct PropertyCase {
    const char* control;
    std::function<void(ControlRef)> write;
    std::function<std::string(ControlRef)> read; // through the toolkit, on the worker
    std::function<std::string(HWND)> native;     // what the window itself says, GUI thread
    std::string expected;
};

std::string placeInParent(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return std::to_string(r.left) + "," + std::to_string(r.top);
}

TEST_F(Win32Toolkit, PropertiesFromAWorkerReachTheWindows) {
    const std::vector<PropertyCase> cases = {
        {"label", [](ControlRef r) { setText(r, gbk("午时")); },
         [](ControlRef r) { return text(r); }, nativeText, gbk("午时")},
        {"label",
         [](ControlRef r) {
             setLeft(r, 33);
             setTop(r, 44);
         },
         [](ControlRef r) { return std::to_string(left(r)) + "," + std::to_string(top(r)); },
         placeInParent, "33,44"},
        {"check", [](ControlRef r) { setLeft(r, 70); },
         [](ControlRef r) { return std::to_string(left(r)); },
         [](HWND h) { return placeInParent(h).substr(0, 2); }, "70"},
        {"hidden", [](ControlRef r) { setVisible(r, true); },
         [](ControlRef r) { return std::string(visible(r) ? "1" : "0"); },
         [](HWND h) { return std::string(IsWindowVisible(h) ? "1" : "0"); }, "1"},
        {"check", [](ControlRef r) { setChecked(r, true); },
         [](ControlRef r) { return std::string(checked(r) ? "1" : "0"); },
         [](HWND h) {
             return std::string(SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? "1" : "0");
         },
         "1"},
        {"styled", [](ControlRef r) { setTag(r, gbk("午")); }, [](ControlRef r) { return tag(r); },
         [](HWND) { return gbk("午"); }, gbk("午")},
        {"styled", [](ControlRef r) { setText(r, gbk("巳")); },
         [](ControlRef r) { return text(r); }, nativeText, gbk("巳")},
        // A program write is never cut to the typing limit.
        {"edit", [](ControlRef r) { setText(r, "1234567"); }, [](ControlRef r) { return text(r); },
         nativeText, "1234567"},
        {"image", [](ControlRef r) { setPicture(r, blackPicture()); },
         [](ControlRef r) {
             return std::string(picture(r).data() == blackPicture().data() ? "new" : "old");
         },
         [](HWND h) {
             // The shape follows the new picture: the former hole takes the mouse now.
             HRGN region = CreateRectRgn(0, 0, 0, 0);
             GetWindowRgn(h, region);
             const bool inside = PtInRegion(region, 2, 2);
             DeleteObject(region);
             return std::string(inside ? "new" : "old");
         },
         "new"},
    };
    std::vector<ControlRef> refs;
    for (const PropertyCase& c : cases)
        refs.push_back(ref(c.control));
    std::vector<std::string> read(cases.size());
    std::atomic<bool> done{false};
    std::jthread worker = threads::start([&] {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            cases[i].write(refs[i]);
            read[i] = cases[i].read(refs[i]);
        }
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done.load(); }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].control) + " case " + std::to_string(i));
        EXPECT_EQ(read[i], cases[i].expected);
        EXPECT_EQ(cases[i].native(toolkit::testing::windowHandle(refs[i])), cases[i].expected);
    }
    // The program's writes raised no click; the edit box's write raised exactly one change.
    EXPECT_EQ(count("clicked"), 0);
    ASSERT_EQ(count("changed"), 1);
    EXPECT_EQ(events.back().source, ref("edit"));
}

TEST_F(Win32Toolkit, TheGuiThreadAnswersWhatAWorkerSendsItWhileJoiningIt) {
    // A worker that sends to this thread's window, and once more while it winds down: the
    // joining thread must answer that last one. The send gives up after a while, so that a
    // join which does not answer shows as a failure rather than a hang.
    std::atomic<int> sent{0};
    std::atomic<int> unanswered{0};
    const auto send = [&] {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutA(form, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 20'000, &answer) == 0)
            ++unanswered;
        ++sent;
    };
    std::jthread worker = threads::start([&] {
        while (!threads::stopRequested())
            send();
        send();
    });
    ASSERT_TRUE(pumpUntil([&] { return sent.load() >= 3; }));
    threads::stopAndJoin(worker);
    EXPECT_FALSE(worker.joinable());
    EXPECT_EQ(unanswered.load(), 0) << "the join left a sent message unanswered";
}

// ---- clones -------------------------------------------------------------------------------------

struct CloneCase {
    const char* name;
    const char* event;
    std::function<void(HWND)> act; // what the user does to the clone
};

TEST_F(Win32Toolkit, ClonesStandBehindTheirTemplateAndShareItsHandlers) {
    const std::vector<CloneCase> cases = {
        {"styled", "clicked", [](HWND h) { SendMessageA(h, BM_CLICK, 0, 0); }},
        {"check", "clicked", [](HWND h) { SendMessageA(h, BM_CLICK, 0, 0); }},
        {"edit", "changed", [](HWND h) { SendMessageA(h, WM_CHAR, '5', 0); }},
        {"label", "pressed",
         [](HWND h) { SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2)); }},
    };
    for (const CloneCase& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const ControlRef t = ref(c.name);
        const ControlRef copy = clone(t);
        ASSERT_FALSE(copy.isNull());
        EXPECT_NE(copy, t);
        HWND th = toolkit::testing::windowHandle(t);
        HWND ch = toolkit::testing::windowHandle(copy);
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(GetParent(ch), GetParent(th));
        EXPECT_EQ(GetWindow(th, GW_HWNDNEXT), ch) << "not directly behind its template";
        EXPECT_FALSE(visible(copy));
        EXPECT_FALSE(IsWindowVisible(ch));
        const ControlTemplate* design = nullptr;
        for (const ControlTemplate& d : testControls) {
            if (d.name == c.name) design = &d;
        }
        EXPECT_EQ(placeInParent(ch),
                  std::to_string(design->left) + "," + std::to_string(design->top));
        EXPECT_EQ(width(copy), design->width);
        EXPECT_EQ(height(copy), design->height);
        EXPECT_EQ(text(copy), encoding::toGbk(design->text));
        EXPECT_EQ(tag(copy), "");

        setVisible(copy, true);
        c.act(ch);
        pumpPending();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].what, c.event);
        EXPECT_EQ(events[0].source, copy);
    }
}

// ---- edit box -----------------------------------------------------------------------------------

struct TypingCase {
    const char* typed;
    const char* expected;
};

TEST_F(Win32Toolkit, EditBoxTakesMinusAndDigitsUpToFourTyped) {
    const std::vector<TypingCase> cases = {
        {"a", ""}, {"-5", "-5"}, {"12345", "1234"}, {"1a2b", "12"}, {"x-y9", "-9"}, {"--", "--"},
    };
    const ControlRef edit = ref("edit");
    HWND h = hwnd("edit");
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.typed);
        setText(edit, "");
        events.clear();
        for (const char* p = c.typed; *p; ++p)
            SendMessageA(h, WM_CHAR, static_cast<unsigned char>(*p), 0);
        EXPECT_EQ(text(edit), c.expected);
        EXPECT_EQ(nativeText(h), c.expected);
        // One change for every character taken.
        EXPECT_EQ(count("changed"), static_cast<int>(std::string(c.expected).size()));
    }
    // Backspace works as usual; a program write keeps its whole length, and typing stays refused.
    setText(edit, "1234567");
    SendMessageA(h, WM_CHAR, '8', 0);
    EXPECT_EQ(nativeText(h), "1234567");
    SendMessageA(h, WM_KEYDOWN, VK_END, 0);
    SendMessageA(h, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(nativeText(h), "123456");
}

struct NormalCase {
    const char* content;
    const char* expected;
    int changes;
};

TEST_F(Win32Toolkit, LeavingTheEditBoxNormalisesItsNumber) {
    const std::vector<NormalCase> cases = {
        {"007", "7", 1},
        {"0", "", 1},
        {"-", "", 1},
        {"-0", "", 1},
        {"12", "12", 0},
        {" 42x", "42", 1},
        {"abc", "", 1},
        {"", "", 0},
        {"99999999999", "2147483647", 1},
        {"-99999999999", "-2147483648", 1},
        {"+8", "8", 1},
    };
    HWND h = hwnd("edit");
    HWND other = hwnd("other");
    for (const NormalCase& c : cases) {
        SCOPED_TRACE(c.content);
        setText(ref("edit"), c.content);
        SetFocus(h);
        ASSERT_EQ(GetFocus(), h);
        events.clear();
        SetFocus(other);
        ASSERT_EQ(GetFocus(), other);
        EXPECT_EQ(nativeText(h), c.expected);
        EXPECT_EQ(count("changed"), c.changes);
    }
}

// ---- check box ----------------------------------------------------------------------------------

TEST_F(Win32Toolkit, CheckBoxRaisesClickedOnlyForTheUsersClick) {
    const ControlRef check = ref("check");
    HWND h = hwnd("check");
    EXPECT_EQ(GetParent(h), hwnd("group"));
    EXPECT_EQ(left(check), 6);
    EXPECT_EQ(top(check), 12);

    setChecked(check, true);
    EXPECT_TRUE(checked(check));
    setChecked(check, false);
    EXPECT_FALSE(checked(check));
    pumpPending();
    EXPECT_EQ(count("clicked"), 0);

    // The user's click, as the mouse gives it.
    PostMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10));
    PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 10));
    pumpUntil([] { return count("clicked") >= 1; }, 5s);
    EXPECT_EQ(count("clicked"), 1);
    EXPECT_TRUE(checked(check));
    EXPECT_EQ(events.back().source, check);
}

// ---- image button
// --------------------------------------------------------------------------------

TEST_F(Win32Toolkit, ImageButtonClicksOnReleaseInsideAndADoubleClickCountsTwice) {
    HWND h = hwnd("image");
    const auto press = [&](int x, int y) {
        SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    };
    const auto release = [&](int x, int y) {
        SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    };
    press(1, 1);
    EXPECT_EQ(GetCapture(), h) << "the press does not capture the mouse";
    EXPECT_EQ(count("clicked"), 0) << "clicked on the press";
    release(1, 1);
    EXPECT_NE(GetCapture(), h);
    EXPECT_EQ(count("clicked"), 1);

    press(1, 1);
    release(2, 2); // on the white hole
    press(1, 1);
    release(-5, 30); // outside
    EXPECT_EQ(count("clicked"), 1);
    release(1, 1); // a release without a press
    EXPECT_EQ(count("clicked"), 1);

    // The window class asks for no double clicks, so the second press of one arrives as a press.
    EXPECT_EQ(GetClassLongA(h, GCL_STYLE) & CS_DBLCLKS, 0u);
    press(1, 1);
    release(1, 1);
    press(1, 1);
    release(1, 1);
    EXPECT_EQ(count("clicked"), 3);
    EXPECT_EQ(events.back().source, ref("image"));
}

TEST_F(Win32Toolkit, StyledButtonCountsADoubleClickTwice) {
    HWND h = hwnd("styled");
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    SendMessageA(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    pumpPending();
    EXPECT_EQ(count("clicked"), 2);
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
}

// ---- the frame

// A left click (twice: a double click) of the real mouse at a point of the screen.
void clickScreen(POINT at, int times) {
    SetCursorPos(at.x, at.y);
    for (int i = 0; i < times; ++i) {
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
}

TEST_F(Win32Toolkit, TheFixedFrameCannotBeMaximised) {
    // Minimise and close work; the maximise button is missing or unavailable, as Windows shows
    // it greyed beside a minimise button.
    TITLEBARINFO bar{};
    bar.cbSize = sizeof bar;
    ASSERT_TRUE(GetTitleBarInfo(form, &bar));
    constexpr DWORD gone = STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE;
    EXPECT_NE(bar.rgstate[3] & gone, 0u) << "maximise";
    EXPECT_EQ(bar.rgstate[2] & gone, 0u) << "minimise";
    EXPECT_EQ(bar.rgstate[5] & gone, 0u) << "close";

    // What the user can do to the frame on the screen leaves the size alone: a double click on
    // the title bar, a click on the maximise button wherever the frame has one.
    RECT before;
    GetWindowRect(form, &before);
    const int barY = (bar.rcTitleBar.top + bar.rcTitleBar.bottom) / 2;
    std::vector<POINT> clicks = {{(bar.rcTitleBar.left + bar.rcTitleBar.right) / 2, barY}};
    for (int x = bar.rcTitleBar.right - 1; x > bar.rcTitleBar.left; --x) {
        if (SendMessageA(form, WM_NCHITTEST, 0, MAKELPARAM(x, barY)) == HTMAXBUTTON) {
            clicks.push_back({x - 3, barY});
            break;
        }
    }
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "double click on the title bar" : "maximise button");
        clickScreen(clicks[i], i == 0 ? 2 : 1);
        // Nothing must happen: watched for a while, ending early when the size changes.
        RECT after = before;
        const auto resized = [&] {
            GetWindowRect(form, &after);
            return IsZoomed(form) || after.right - after.left != before.right - before.left ||
                   after.bottom - after.top != before.bottom - before.top;
        };
        EXPECT_FALSE(pumpUntil(resized, 3s))
            << "now " << after.right - after.left << " x " << after.bottom - after.top;
        if (resized()) ShowWindow(form, SW_RESTORE);
    }
}

TEST_F(Win32Toolkit, AMinimisedWindowsPlaceIsTheOneItIsRestoredTo) {
    // A log-off during a game closes the window while it is minimised, and its place is stored
    // then: not the system's far-off place for minimised windows.
    setLeft(window, 300);
    setTop(window, 200);
    const int outerWidth = width(window), outerHeight = height(window);
    ShowWindow(form, SW_MINIMIZE);
    ASSERT_TRUE(pumpUntil([&] { return IsIconic(form) != 0; }));
    EXPECT_EQ(left(window), 300);
    EXPECT_EQ(top(window), 200);
    EXPECT_EQ(width(window), outerWidth);
    EXPECT_EQ(height(window), outerHeight);

    // Moved while minimised, it stays so and comes back at its new place.
    setLeft(window, 320);
    setTop(window, 210);
    EXPECT_TRUE(IsIconic(form));
    EXPECT_EQ(left(window), 320);
    EXPECT_EQ(top(window), 210);
    ShowWindow(form, SW_RESTORE);
    ASSERT_TRUE(pumpUntil([&] { return IsIconic(form) == 0; }));
    RECT restored;
    GetWindowRect(form, &restored);
    EXPECT_EQ(restored.left, 320);
    EXPECT_EQ(restored.top, 210);
    EXPECT_EQ(restored.right - restored.left, outerWidth);
}

// ---- styled button's look

// The form's client area as shown, 30 × 30 pixels from (left, top), read in one go.
struct Snapshot {
    std::vector<COLORREF> pixels;
    COLORREF operator()(int x, int y) const { return pixels[static_cast<std::size_t>(y * 30 + x)]; }
};
Snapshot snapshot(HWND form, int left, int top) {
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(form);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 30, 30);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, 30, 30, dc, left, top, SRCCOPY);
    Snapshot shot;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x)
            shot.pixels.push_back(GetPixel(memory, x, y));
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(form, dc);
    return shot;
}

TEST_F(Win32Toolkit, StyledButtonIsFlatAtRestRaisedOnHoverSunkenAndShiftedWhenPressed) {
    HWND h = hwnd("styled");
    // The button stands at (150, 40) and is 30 × 30; its picture is black where x < 8 and y < 5.
    Snapshot at = snapshot(form, 150, 40);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF lighter =
        RGB((GetRValue(face) + 255) / 2, (GetGValue(face) + 255) / 2, (GetBValue(face) + 255) / 2);
    const COLORREF black = RGB(0, 0, 0);

    EXPECT_EQ(at(26, 26), face) << "face at rest";
    EXPECT_EQ(at(29, 29), face) << "a border at rest";
    EXPECT_EQ(at(0, 0), black) << "the picture is not at the top-left corner";
    EXPECT_EQ(at(8, 1), face) << "the picture's white is drawn";

    SendMessageA(h, WM_MOUSEMOVE, 0, MAKELPARAM(26, 26));
    at = snapshot(form, 150, 40);
    EXPECT_EQ(at(26, 26), lighter) << "no lighter face on hover";
    EXPECT_EQ(at(29, 29), GetSysColor(COLOR_BTNSHADOW)) << "no raised border on hover";
    SendMessageA(h, WM_MOUSELEAVE, 0, 0);
    at = snapshot(form, 150, 40);
    EXPECT_EQ(at(26, 26), face);

    SendMessageA(h, BM_SETSTATE, TRUE, 0);
    at = snapshot(form, 150, 40);
    EXPECT_EQ(at(0, 0), GetSysColor(COLOR_BTNSHADOW)) << "no sunken border when pressed";
    EXPECT_EQ(at(8, 1), black) << "the picture does not move right and down when pressed";
    SendMessageA(h, BM_SETSTATE, FALSE, 0);
    at = snapshot(form, 150, 40);
    EXPECT_EQ(at(8, 1), face);

    // The dotted focus rectangle, three pixels inside the edge.
    SetFocus(h);
    ASSERT_EQ(GetFocus(), h);
    at = snapshot(form, 150, 40);
    int dotted = 0;
    for (int x = 9; x < 21; ++x)
        dotted += at(x, 3) != face;
    EXPECT_GE(dotted, 4) << "no focus rectangle";
    SetFocus(hwnd("other"));
    at = snapshot(form, 150, 40);
    dotted = 0;
    for (int x = 9; x < 21; ++x)
        dotted += at(x, 3) != face;
    EXPECT_EQ(dotted, 0);
}

TEST_F(Win32Toolkit, GroupBoxAndItsCheckBoxesShowTheButtonFace) {
    // The check box stands at (6, 12) in the group at (10, 80): (16, 92) to (76, 116) in the
    // form. Its square and text fill its left part; the rest is its background.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const Snapshot left = snapshot(form, 16, 92);
    int drawn = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 16; ++x)
            drawn += left(x, y) != face;
    }
    EXPECT_GT(drawn, 20) << "the check box is not drawn";
    const Snapshot right = snapshot(form, 46, 92);
    int other = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 22; x < 30; ++x) // the form's columns 68 to 75
            other += right(x, y) != face;
    }
    EXPECT_EQ(other, 0) << "the check box's background is not the button face";
    // The group's inside beside the check box, (120, 96) to (150, 112) in the form.
    const Snapshot inside = snapshot(form, 120, 96);
    int unpainted = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 30; ++x)
            unpainted += inside(x, y) != face;
    }
    EXPECT_EQ(unpainted, 0) << "the group box's inside is not the button face";
}

TEST_F(Win32Toolkit, LeadingSpacesAreHalfAChineseCharacterEachSoTheArrowStandsWhereLaidOut) {
    // The countdown's second line: seven spaces, then the arrow, in a 104-pixel label centred
    // over a button: the arrow begins three and a half Chinese characters in. Its dark pixels
    // are read back from the screen.
    const ControlRef multi = ref("multi");
    setLeft(multi, 10);
    setTop(multi, 130);
    HWND label = toolkit::testing::windowHandle(multi);
    SetWindowPos(label, nullptr, 0, 0, 104, 40, SWP_NOMOVE | SWP_NOZORDER);
    setText(multi, gbk("还有1秒进入辰\r\n       ↓"));
    HDC labelDc = GetDC(label);
    HGDIOBJ old =
        SelectObject(labelDc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
    SIZE cjk{}, arrow{};
    GetTextExtentPoint32A(labelDc, gbk("中").c_str(), 2, &cjk);
    GetTextExtentPoint32A(labelDc, gbk("↓").c_str(), 2, &arrow);
    TEXTMETRICA metrics{};
    GetTextMetricsA(labelDc, &metrics);
    SelectObject(labelDc, old);
    ReleaseDC(label, labelDc);
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(form);
    int sum = 0, count = 0;
    for (int y = 130 + metrics.tmHeight; y < 170; ++y) {
        for (int x = 10; x < 114; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) {
                sum += x - 10;
                ++count;
            }
        }
    }
    ReleaseDC(form, dc);
    ASSERT_GT(count, 0) << "no arrow drawn";
    const double middle = static_cast<double>(sum) / count;
    const double laidOut = 3.5 * cjk.cx + arrow.cx / 2.0;
    EXPECT_NEAR(middle, laidOut, cjk.cx / 4.0) << "a Chinese character is " << cjk.cx << " wide";
}

TEST_F(Win32Toolkit, WorksPostedByAWorkerRunOnTheGuiThreadInTheirOrder) {
    std::vector<int> order; // GUI thread only
    std::atomic<bool> posted{false};
    bool allOnGui = true;
    std::jthread worker = threads::start([&] {
        for (int i = 1; i <= 5; ++i) {
            EXPECT_TRUE(postToGui([&, i] {
                allOnGui = allOnGui && isGuiThread();
                order.push_back(i);
            }));
        }
        bool ranOnGui = false;
        EXPECT_TRUE(callOnGui([&] { ranOnGui = isGuiThread(); }));
        EXPECT_TRUE(ranOnGui);
        posted = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return posted.load(); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(allOnGui);
}

// ---- transparent label
// ----------------------------------------------------------------------------

// Dark pixels of the form's client area inside the rectangle, row by row, as shown.
std::vector<int> darkRows(HWND form, RECT r) {
    RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(form);
    std::vector<int> rows(static_cast<std::size_t>(r.bottom - r.top));
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) ++rows[y - r.top];
        }
    }
    ReleaseDC(form, dc);
    return rows;
}
int total(const std::vector<int>& rows) {
    int n = 0;
    for (int v : rows)
        n += v;
    return n;
}

TEST_F(Win32Toolkit, TransparentLabelLeavesNoRemnantWhenChangedOrMoved) {
    const ControlRef label = ref("label");
    const RECT first{10, 10, 70, 30};
    ASSERT_GT(total(darkRows(form, first)), 10) << "the label's text is not drawn";
    setText(label, "");
    EXPECT_EQ(total(darkRows(form, first)), 0) << "the old text stays";
    setText(label, gbk("标签标签"));
    setLeft(label, 100);
    EXPECT_EQ(total(darkRows(form, first)), 0) << "the text stays where the label was";
    EXPECT_GT(total(darkRows(form, RECT{100, 10, 160, 30})), 10);
}

// A hidden control is not repainted as it changes: it must show its latest text when shown.
TEST_F(Win32Toolkit, ControlsChangedWhileHiddenShowTheirNewTextWhenShown) {
    const ControlRef label = ref("label");
    const RECT labelArea{10, 10, 70, 30};
    ASSERT_GT(total(darkRows(form, labelArea)), 10) << "the label's text is not drawn";
    setVisible(label, false);
    setText(label, "");
    setVisible(label, true);
    EXPECT_EQ(total(darkRows(form, labelArea)), 0) << "the text from before it was hidden shows";
    setVisible(label, false);
    setText(label, gbk("标签标签"));
    setVisible(label, true);
    EXPECT_GT(total(darkRows(form, labelArea)), 10) << "the text set while hidden does not show";

    // The hidden styled button at (100, 130), 30 × 30, without a picture.
    const ControlRef button = ref("hidden");
    const RECT buttonArea{100, 130, 130, 160};
    setText(button, "");
    setVisible(button, true);
    EXPECT_EQ(total(darkRows(form, buttonArea)), 0) << "an empty button shows a text";
    setVisible(button, false);
    setText(button, gbk("辰"));
    setVisible(button, true);
    EXPECT_GT(total(darkRows(form, buttonArea)), 5) << "the text set while hidden does not show";
}

// The period row as the main window has it: the range labels lie on top of the buttons' bottom
// rows (a label 40 wide reaches the next button), all of them clones.
const ControlTemplate overlapControls[] = {
    {.name = "range",
     .kind = Kind::TransparentLabel,
     .left = 8,
     .top = 65,
     .width = 40,
     .height = 25,
     .visible = true,
     .text = "时间段"},
    {.name = "period",
     .kind = Kind::StyledButton,
     .left = 46,
     .top = 37,
     .width = 30,
     .height = 30,
     .visible = false,
     .text = "超级按钮"},
};

TEST(Win32Labels, AButtonsBorderShowsUnderTheTransparentLabelOverIt) {
    const FormTemplate rowForm{
        .name = "row", .width = 300, .height = 160, .controls = overlapControls};
    const ControlRef w = loadWindow(rowForm);
    ASSERT_FALSE(w.isNull());
    HWND form = toolkit::testing::windowHandle(w);
    SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND buttons[2] = {};
    for (int k = 0; k < 2; ++k) {
        const ControlRef button = clone(control(w, "period"));
        setLeft(button, 46 + 40 * k);
        setText(button, gbk(k == 0 ? "辰" : "巳"));
        setVisible(button, true);
        const ControlRef label = clone(control(w, "range"));
        setLeft(label, 51 + 40 * k);
        setText(label, k == 0 ? "1-5" : "5-10");
        setVisible(label, true);
        buttons[k] = toolkit::testing::windowHandle(button);
    }
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    // Row 66 is each button's last; the labels cover it from column 51 on. Read as shown after
    // the paints that the change asks for, without painting the whole window again.
    const auto bottomRow = [&](int fromX, int toX) {
        RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        HDC dc = GetDC(form);
        std::vector<COLORREF> row;
        for (int x = fromX; x < toX; ++x)
            row.push_back(GetPixel(dc, x, 66));
        ReleaseDC(form, dc);
        return row;
    };
    const auto all = [](const std::vector<COLORREF>& row, COLORREF c) {
        return std::all_of(row.begin(), row.end(), [c](COLORREF p) { return p == c; });
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    EXPECT_TRUE(all(bottomRow(51, 75), face)) << "a border at rest";

    struct Case {
        const char* what;
        int button, fromX, toX; // the columns of its bottom row under a label
        std::function<void(HWND)> enter, leave;
        COLORREF border;
    };
    const auto hover = [](HWND b) { SendMessageA(b, WM_MOUSEMOVE, 0, MAKELPARAM(15, 15)); };
    const auto unhover = [](HWND b) { SendMessageA(b, WM_MOUSELEAVE, 0, 0); };
    const auto press = [](HWND b) { SendMessageA(b, BM_SETSTATE, TRUE, 0); };
    const auto release = [](HWND b) { SendMessageA(b, BM_SETSTATE, FALSE, 0); };
    const Case cases[] = {
        {"hovered", 0, 51, 75, hover, unhover, shadow},
        {"pressed", 0, 51, 75, press, release, light},
        // The second button's first columns lie under the first label, the rest under its own.
        {"next hovered", 1, 87, 115, hover, unhover, shadow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.enter(buttons[c.button]);
        const std::vector<COLORREF> row = bottomRow(c.fromX, c.toX);
        EXPECT_TRUE(all(row, c.border))
            << "the label hides the border: " << std::count(row.begin(), row.end(), c.border)
            << " of " << row.size() << " pixels shown";
        c.leave(buttons[c.button]);
        EXPECT_TRUE(all(bottomRow(c.fromX, c.toX), face)) << "the border stays";
    }
    // The labels still lie on top: their texts show.
    EXPECT_GT(total(darkRows(form, RECT{51, 65, 91, 90})), 5);
    EXPECT_GT(total(darkRows(form, RECT{91, 65, 131, 90})), 5);
    closeWindow(w);
}

// The advance box and the countdown label as the main window has them.
const ControlTemplate textControls[] = {
    {.name = "advance",
     .kind = Kind::EditBox,
     .left = 48,
     .top = 91,
     .width = 25,
     .height = 20,
     .visible = true,
     .tabStop = true,
     .wholeText = "0000",
     .typedLimit = ui::advanceBoxLimit,
     .takesTyped = ui::takesAdvanceCharacter,
     .normalised = ui::normalisedAdvance},
    {.name = "countdown",
     .kind = Kind::TransparentLabel,
     .left = 32,
     .top = 8,
     .width = 104,
     .height = 24,
     .visible = true,
     .text = "",
     .multiLine = true},
};

struct Ink {
    int first = -1, last = -2; // columns or rows
    int size() const { return last - first + 1; }
};

// Ink is any pixel visibly darker than the white behind the text: font smoothing draws thin
// strokes (the arrow's stem, the zeros of a small font) in light grey only.
bool isInk(COLORREF c) {
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 240;
}

// Where a window's client area, as shown, holds ink: its columns, or its rows.
Ink inkOf(HWND hwnd, bool columns) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW);
    RECT r;
    GetClientRect(hwnd, &r);
    HDC dc = GetDC(hwnd);
    Ink ink;
    const int outer = columns ? r.right : r.bottom, inner = columns ? r.bottom : r.right;
    for (int i = 0; i < outer; ++i) {
        for (int j = 0; j < inner; ++j) {
            const COLORREF c = columns ? GetPixel(dc, i, j) : GetPixel(dc, j, i);
            if (!isInk(c)) continue;
            if (ink.first < 0) ink.first = i;
            ink.last = i;
            break;
        }
    }
    ReleaseDC(hwnd, dc);
    return ink;
}

// The ink of a text (GBK) drawn whole in a font, black on white.
Ink inkOf(const std::string& text, HFONT font, bool columns) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 80);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all{0, 0, 200, 80};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 20, 20, text.c_str(), static_cast<int>(text.size()));
    Ink ink;
    for (int i = 0; i < (columns ? 200 : 80); ++i) {
        for (int j = 0; j < (columns ? 80 : 200); ++j) {
            const COLORREF c = columns ? GetPixel(dc, i, j) : GetPixel(dc, j, i);
            if (!isInk(c)) continue;
            if (ink.first < 0) ink.first = i;
            ink.last = i;
            break;
        }
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
}

class Win32Texts : public ::testing::Test {
  protected:
    void SetUp() override {
        window = loadWindow(textForm);
        ASSERT_FALSE(window.isNull());
        form = toolkit::testing::windowHandle(window);
        SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(form);
        pumpPending();
    }
    void TearDown() override { closeWindow(window); }

    const FormTemplate textForm{
        .name = "texts", .width = 300, .height = 160, .controls = textControls};
    ControlRef window;
    HWND form = nullptr;
};

TEST_F(Win32Texts, EveryAdvanceThatCanBeTypedShowsWholeInItsBox) {
    const ControlRef box = control(window, "advance");
    HWND h = toolkit::testing::windowHandle(box);
    for (const char* advance : {"-120", "9999", "-999", "1234", "0000", "130", "-1", "30"}) {
        for (const bool typed : {false, true}) {
            SCOPED_TRACE(std::string(advance) + (typed ? " typed" : " stored"));
            if (typed) {
                setText(box, "");
                SetFocus(h);
                for (const char* c = advance; *c; ++c)
                    SendMessageA(h, WM_CHAR, static_cast<unsigned char>(*c), 0);
                // Seen as it is typed, with the focus still in the box (leaving it turns 0000
                // into nothing), but no caret in the picture.
                HideCaret(h);
            } else {
                setText(box, advance);
            }
            ASSERT_EQ(nativeText(h), advance);
            const Ink shown = inkOf(h, true);
            if (typed) {
                ShowCaret(h);
                SetFocus(form);
            }
            const Ink whole =
                inkOf(advance, reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)), true);
            EXPECT_GE(shown.first, 0) << "no text shown";
            EXPECT_NEAR(shown.size(), whole.size(), 1)
                << "columns of ink shown, against the whole text's";
        }
    }
}

// A window's client area as shown, row by row.
std::vector<std::vector<COLORREF>> pixelsOf(HWND hwnd) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW);
    RECT r;
    GetClientRect(hwnd, &r);
    HDC dc = GetDC(hwnd);
    std::vector<std::vector<COLORREF>> rows(static_cast<std::size_t>(r.bottom));
    for (int y = 0; y < r.bottom; ++y) {
        for (int x = 0; x < r.right; ++x)
            rows[y].push_back(GetPixel(dc, x, y));
    }
    ReleaseDC(hwnd, dc);
    return rows;
}

TEST_F(Win32Texts, TheCountdownsArrowShowsWholeUnderItsFirstLine) {
    // The arrow is what the label's second line adds to its first: its rows must be as many as
    // the arrow's own, inside the label's 24.
    const ControlRef label = control(window, "countdown");
    HWND h = toolkit::testing::windowHandle(label);
    const std::string first = gbk("还有172秒进入子\r\n       ");
    setText(label, first);
    const auto without = pixelsOf(h);
    setText(label, first + gbk("↓"));
    const auto with = pixelsOf(h);
    Ink added;
    for (int y = 0; y < static_cast<int>(with.size()); ++y) {
        if (with[y] == without[y]) continue;
        if (added.first < 0) added.first = y;
        added.last = y;
    }
    const Ink arrow =
        inkOf(gbk("↓"), reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)), false);
    ASSERT_GT(arrow.size(), 4) << "no arrow in the label's font";
    ASSERT_GE(added.first, 0) << "no arrow drawn";
    EXPECT_GE(added.size(), arrow.size())
        << "the label shows " << added.size() << " of the arrow's " << arrow.size() << " rows";
    EXPECT_GT(added.first, 0) << "the arrow touches the label's top";
}

TEST_F(Win32Toolkit, MultiLineLabelStartsAtTheTopAndHonoursLineBreaks) {
    setText(ref("multi"), gbk("标\r\n签"));
    const std::vector<int> rows = darkRows(form, RECT{300, 80, 360, 140});
    int firstRow = -1, lastRow = -1;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        if (rows[y] == 0) continue;
        if (firstRow < 0) firstRow = y;
        lastRow = y;
    }
    ASSERT_GE(firstRow, 0);
    TEXTMETRICA metrics;
    HDC dc = GetDC(form);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(form, dc);
    EXPECT_LT(firstRow, 6) << "not top-aligned";
    EXPECT_GE(lastRow - firstRow, metrics.tmHeight) << "one line only";
}

// ---- keys, modal windows, boxes
// ---------------------------------------------------------------------

HWND otherWindow = nullptr;
bool otherEnabledWhileModal = true;
HWND modalOwner = nullptr;
ControlRef modalWindow;
void CALLBACK closeModal(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    otherEnabledWhileModal = IsWindowEnabled(otherWindow) != 0;
    modalOwner = GetWindow(toolkit::testing::windowHandle(modalWindow), GW_OWNER);
    closeWindow(modalWindow);
}
void onModalCreated(ControlRef r) {
    modalWindow = r;
    SetTimer(nullptr, 0, 300, closeModal);
}

TEST_F(Win32Toolkit, ModalWindowDisablesTheOthersAndGivesThemBack) {
    const FormTemplate help{.name = "help",
                            .width = 300,
                            .height = 200,
                            .escapeCloses = true,
                            .taskbarButton = false,
                            .onCreated = onModalCreated};
    otherWindow = form;
    otherEnabledWhileModal = true;
    modalOwner = nullptr;
    ASSERT_TRUE(showModal(help)); // returns once the timer has closed it
    EXPECT_FALSE(windowExists(modalWindow));
    EXPECT_FALSE(otherEnabledWhileModal);
    EXPECT_NE(modalOwner, nullptr) << "no hidden owner: it would have a taskbar button";
    EXPECT_TRUE(IsWindowEnabled(form));

    // A window that was disabled before is given back disabled.
    EnableWindow(form, FALSE);
    ASSERT_TRUE(showModal(help));
    EXPECT_FALSE(IsWindowEnabled(form));
    EnableWindow(form, TRUE);
}

HWND findBox(const std::string& titleGbk) {
    return FindWindowA("#32770", titleGbk.c_str());
}

TEST_F(Win32Toolkit, AlertBoxesDoNotBlockAndCloseWhenTheirWorkerStops) {
    const std::string title = gbk("到点了");
    std::atomic<bool> opened{false};
    std::jthread worker = threads::start([&] {
        openAlertBox(gbk("巳时辰到啦"), title);
        openAlertBox(gbk("午时辰到啦"), title);
        opened = true; // both calls returned with their boxes open
        while (!threads::stopRequested())
            threads::sleepUntil(std::chrono::steady_clock::now() + 1s);
    });
    ASSERT_TRUE(pumpUntil([&] { return opened.load(); }));
    int boxes = 0;
    ASSERT_TRUE(pumpUntil([&] {
        boxes = 0;
        // Shown: a box is found while it is still being made.
        for (HWND b : toolkit::testing::topLevelWindows("#32770", title))
            boxes += IsWindowVisible(b) ? 1 : 0;
        return boxes == 2;
    })) << boxes
        << " boxes";
    // Each box's thread has done with showing it (a box shown after one placed later puts
    // itself behind that one as it shows): from the top of the z-order down, the box placed
    // last first. Their places tell the order less surely: under load Wine was seen to move a
    // box to 0,0 after it was placed.
    for (HWND b : toolkit::testing::topLevelWindows("#32770", title))
        SendMessageTimeoutA(b, WM_NULL, 0, 0, SMTO_BLOCK, 20000, nullptr);
    const std::vector<HWND> shown = toolkit::testing::topLevelWindows("#32770", title);
    ASSERT_EQ(shown.size(), 2u);
    // Wide enough for the title beside the caption buttons, the OK button in the middle. Under
    // load one box was seen at its template's width after it had been widened (its button
    // already moved for the wider box): Wine may report a window's geometry late, so what counts
    // is where the box comes to rest.
    const auto fitted = [](HWND b) {
        RECT outer, client, ok;
        HWND button = GetDlgItem(b, IDOK);
        if (!button || !GetWindowRect(b, &outer) || !GetClientRect(b, &client) ||
            !GetWindowRect(button, &ok))
            return false;
        MapWindowPoints(nullptr, b, reinterpret_cast<POINT*>(&ok), 2);
        return outer.right - outer.left >= 200 &&
               std::abs(ok.left - (client.right - ok.right)) <= 1;
    };
    pumpUntil([&] { return fitted(shown[0]) && fitted(shown[1]); });
    std::vector<std::string> texts;
    for (HWND b : shown) {
        char text[64] = {};
        GetDlgItemTextA(b, 0xFFFF, text, sizeof text);
        texts.emplace_back(text);
        RECT outer, client, ok;
        GetWindowRect(b, &outer);
        GetClientRect(b, &client);
        EXPECT_GE(outer.right - outer.left, 200);
        HWND button = GetDlgItem(b, IDOK);
        ASSERT_NE(button, nullptr);
        GetWindowRect(button, &ok);
        MapWindowPoints(nullptr, b, reinterpret_cast<POINT*>(&ok), 2);
        EXPECT_LE(std::abs(ok.left - (client.right - ok.right)), 1)
            << ok.left << " left of the button, " << client.right - ok.right << " right of it";
    }
    EXPECT_TRUE((texts == std::vector<std::string>{gbk("巳时辰到啦"), gbk("午时辰到啦")}) ||
                (texts == std::vector<std::string>{gbk("午时辰到啦"), gbk("巳时辰到啦")}));
    // Each box comes to the front on its own thread, and the one placed first may get there
    // last (under load it did): brought to the front again, it goes back behind the other. (Had
    // the boxes been in the wrong order, the one raised would be the one placed last, and it
    // would stay on top.)
    const HWND placedLast = shown[0];
    const HWND placedFirst = shown[1];
    const auto topBox = [&]() -> HWND {
        const std::vector<HWND> boxes = toolkit::testing::topLevelWindows("#32770", title);
        return boxes.empty() ? nullptr : boxes.front();
    };
    SetWindowPos(placedFirst, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(topBox(), placedLast) << "the box placed first came over the one placed after it";
    // The user's click brings it forward all the same.
    SendMessageA(placedFirst, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(placedFirst, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(topBox(), placedFirst) << "a box the user clicked stayed behind";
    SetWindowPos(placedLast, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The box on top leaves the title bar of the one under it in view.
    const std::vector<HWND> stacked = toolkit::testing::topLevelWindows("#32770", title);
    ASSERT_EQ(stacked.size(), 2u);
    RECT top, under;
    GetWindowRect(stacked[0], &top);
    GetWindowRect(stacked[1], &under);
    const LONG titleBottom =
        under.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFIXEDFRAME);
    const bool coversTitle = top.left < under.right && under.left < top.right &&
                             top.top < titleBottom && under.top < top.bottom;
    EXPECT_FALSE(coversTitle) << "the box at " << top.left << "," << top.top
                              << " covers the title of the box at " << under.left << ","
                              << under.top;
    EXPECT_TRUE(IsWindowEnabled(form)) << "an alert box disabled the window";
    worker.request_stop();
    EXPECT_TRUE(pumpUntil([&] { return findBox(title) == nullptr; }));
}

TEST_F(Win32Toolkit, AWorkersMessageBoxClosesWhenTheWorkerStopsAndGivesTheWindowsBack) {
    const std::string title = gbk("警告");
    for (const bool disableWindows : {false, true}) {
        SCOPED_TRACE(disableWindows ? "disabling" : "not disabling");
        std::atomic<bool> returned{false};
        std::jthread worker = threads::start([&] {
            messageBox(gbk("至少选择一种提醒方式"), title, disableWindows);
            returned = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return findBox(title) != nullptr; }));
        EXPECT_FALSE(returned.load());
        EXPECT_EQ(IsWindowEnabled(form) != 0, !disableWindows);
        worker.request_stop();
        EXPECT_TRUE(pumpUntil([&] { return returned.load(); }));
        EXPECT_TRUE(pumpUntil([&] { return findBox(title) == nullptr; }));
        EXPECT_TRUE(pumpUntil([&] { return IsWindowEnabled(form) != 0; }))
            << "the window stays disabled";
    }
}

} // namespace

int main(int argc, char** argv) {
    // Every line out at once: a crash under Wine would otherwise lose where it happened.
    setvbuf(stdout, nullptr, _IONBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return toolkit::run(argc, argv, [] { return RUN_ALL_TESTS(); });
}
