#include "platform/toolkit/alertPlaces.h"

#include <algorithm>

namespace toolkit::detail {

namespace {

bool overlap(const Area& a, const Area& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// start moved on by shift, within [low, low + room]: a box that would leave the work area on
// one side comes back on the other.
int wrapped(int start, long long shift, int low, int room) {
    if (room <= 0) return low;
    const long long span = room + 1LL;
    const long long offset = ((start - static_cast<long long>(low) + shift) % span + span) % span;
    return low + static_cast<int>(offset);
}

} // namespace

Area placeAlertBox(Area proposed, std::span<const Area> open, Area workArea, int titleHeight) {
    const int step = std::max(titleHeight, 1);
    const auto coversNoTitle = [&](const Area& place) {
        return std::none_of(open.begin(), open.end(), [&](const Area& box) {
            return overlap(place, Area{box.left, box.top, box.width, titleHeight});
        });
    };
    if (coversNoTitle(proposed)) return proposed;
    const int roomX = workArea.width - proposed.width, roomY = workArea.height - proposed.height;
    // Each place of the wrapped diagonal once at most: there are no more than the steps across
    // the work area times the steps down it.
    const long long places =
        std::min((std::max(roomX, 0) / step + 1LL) * (std::max(roomY, 0) / step + 1LL), 100000LL);
    for (long long k = 1; k <= places; ++k) {
        Area place = proposed;
        place.left = wrapped(proposed.left, k * step, workArea.left, roomX);
        place.top = wrapped(proposed.top, k * step, workArea.top, roomY);
        if (coversNoTitle(place)) return place;
    }
    // The diagonal is taken: any place of the work area, row by row.
    for (int top = workArea.top; top <= workArea.top + roomY; top += step) {
        for (int left = workArea.left; left <= workArea.left + roomX; left += step) {
            const Area place{left, top, proposed.width, proposed.height};
            if (coversNoTitle(place)) return place;
        }
    }
    return proposed;
}

} // namespace toolkit::detail
