// Where a new alert box goes among those open: the same rule for both backends.
#include "platform/toolkit/alertPlaces.h"

#include <gtest/gtest.h>

#include <vector>

using toolkit::Area;
using toolkit::detail::placeAlertBox;

namespace {

constexpr Area screen{0, 0, 1280, 800};
constexpr int title = 25;
constexpr Area centred{513, 364, 254, 72};

Area at(int left, int top, const Area& size = centred) {
    return {left, top, size.width, size.height};
}

bool coversTitle(const Area& box, const Area& other) {
    return box.left < other.left + other.width && other.left < box.left + box.width &&
           box.top < other.top + title && other.top < box.top + box.height;
}

struct Case {
    const char* what;
    std::vector<Area> open;
    Area expected;
};

TEST(AlertPlaces, EachNewBoxLeavesTheTitlesOfTheOpenOnesInView) {
    const Case cases[] = {
        {"no box open: where the system puts it", {}, centred},
        {"one open at the same place: one title bar down and right", {centred}, at(538, 389)},
        {"two cascaded: the third below both", {centred, at(538, 389)}, at(563, 414)},
        {"the first closed: the next still below the one left", {at(538, 389)}, at(563, 414)},
        {"a box moved away by the user covers nothing here", {at(0, 0)}, centred},
        {"a box just below: steps on past its title bar", {at(513, 420)}, at(613, 464)},
        {"a box a title bar above: its title stays clear", {at(513, 339)}, centred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Area place = placeAlertBox(centred, c.open, screen, title);
        EXPECT_EQ(place.left, c.expected.left);
        EXPECT_EQ(place.top, c.expected.top);
        EXPECT_EQ(place.width, centred.width);
        EXPECT_EQ(place.height, centred.height);
    }
}

// Boxes opened one after the other, none closed, more than fit down the screen (twelve alerts
// an hour, left unattended for more than two hours): every box
// keeps every title of the boxes before it in view and stays within the work area.
TEST(AlertPlaces, ManyBoxesWrapRoundWithinTheScreen) {
    const Area work{0, 0, 1024, 600};
    std::vector<Area> open;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        const Area place = placeAlertBox(centred, open, work, title);
        for (const Area& before : open)
            EXPECT_FALSE(coversTitle(place, before)) << before.left << "," << before.top;
        if (i > 0) {
            EXPECT_GE(place.left, work.left);
            EXPECT_GE(place.top, work.top);
            EXPECT_LE(place.left + place.width, work.left + work.width);
            EXPECT_LE(place.top + place.height, work.top + work.height);
        }
        open.push_back(place);
    }
}

// A work area with no room left for another box: the system's place, not a loop.
TEST(AlertPlaces, NoRoomLeftGivesTheSystemsPlace) {
    const Area tiny{0, 0, 300, 100};
    const Area box{10, 10, 254, 72};
    std::vector<Area> open;
    for (int top = 0; top < 100; top += 5)
        for (int left = -250; left < 300; left += 5)
            open.push_back({left, top, 254, 72});
    const Area place = placeAlertBox(box, open, tiny, title);
    EXPECT_EQ(place.left, box.left);
    EXPECT_EQ(place.top, box.top);
}

} // namespace
