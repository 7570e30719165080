// SPDX-License-Identifier: MIT
// What the desktop's displays (X11, SDL2) keep alike for each host window:
// the guessed frame, the changed areas between two Presents and the sizes
// asked of the host whose echo has not come back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "platform/win16.h"

namespace platform::display {

// The window manager's frame until it says what it draws: a title bar and
// thin sides, as most do.
constexpr RECT GUESSED_FRAME{4, 32, 4, 4};

// The frame from _NET_FRAME_EXTENTS (left, right, top, bottom); a side
// thicker than this is not one.
inline RECT FrameFromExtents(const long* v) {
    auto side = [](long s) { return static_cast<int>(std::clamp<long>(s, 0, 512)); };
    return RECT{side(v[0]), side(v[2]), side(v[1]), side(v[3])};
}

// The areas changed since the last Present (window coordinates); more than
// a few are kept as one.
inline void AddChanged(std::vector<RECT>& dirty, const RECT& area) {
    constexpr size_t MAX_DIRTY_RECTS = 8;
    if (dirty.size() < MAX_DIRTY_RECTS) {
        dirty.push_back(area);
        return;
    }
    RECT all = area;
    for (const RECT& r : dirty)
        all = RECT{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                   std::max(all.bottom, r.bottom)};
    dirty.assign(1, all);
}

// Sizes we asked the host for: their echo is not news, any other size is
// the user's or the window manager's.
class AskedSizes {
public:
    void Ask(int width, int height) {
        constexpr size_t MAX_ASKED_SIZES = 16;
        if (sizes_.size() >= MAX_ASKED_SIZES) sizes_.pop_front();
        sizes_.emplace_back(std::max(width, 1), std::max(height, 1));
    }
    // True when the host only confirms a size we asked for.
    bool IsEcho(int width, int height) {
        auto it = std::find(sizes_.begin(), sizes_.end(), std::make_pair(width, height));
        if (it == sizes_.end()) return false;
        sizes_.erase(sizes_.begin(), it + 1);
        return true;
    }
    void clear() { sizes_.clear(); }
    bool empty() const { return sizes_.empty(); }

private:
    std::deque<std::pair<int, int>> sizes_;
};

}  // namespace platform::display
