#pragma once
#include "model/AXWindowInfo.h"

#include <QImage>

#include <optional>

namespace velmor {

// A card taken off the panel before its window's close was confirmed, kept so that it can come back
// where it was when the close fails.
struct PrunedCloseCard {
    int index = 0; // its position when it was removed
    AXWindowInfo info;
    std::optional<QImage> thumbnail;
};

} // namespace velmor
