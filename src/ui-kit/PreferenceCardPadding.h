#pragma once

namespace velmor {

// Points between a preference card's body edges and its rows; every card uses the defaults.
struct PreferenceCardPadding {
    double top = 6;
    double bottom = 6;
    double horizontal = 14;
    bool operator==(const PreferenceCardPadding&) const = default;
};

} // namespace velmor
