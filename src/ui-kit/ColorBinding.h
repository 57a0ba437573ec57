#pragma once
// A colour that a control reads and writes but does not own: the colour picker's draft, which the
// popover keeps and its field, slider and swatches edit. Main thread.

#include "ui-kit/Color.h"

#include <functional>

namespace velmor {

struct ColorBinding {
    std::function<Color()> get;
    std::function<void(const Color&)> set;
};

} // namespace velmor
