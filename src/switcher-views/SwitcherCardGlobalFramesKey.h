#pragma once
#include <QRectF>

#include <map>

namespace velmor {

// How the grid collects its cards' frames (global space) by card index: each cell reports its own,
// and a later report of an index replaces the earlier one.
struct SwitcherCardGlobalFramesKey {
    using Value = std::map<int, QRectF>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, const Value& next)
    {
        for (const auto& [index, frame] : next) value[index] = frame;
    }
};

} // namespace velmor
