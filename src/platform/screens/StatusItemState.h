#pragma once
#include "platform/screens/MenuItem.h"

#include <QImage>
#include <QString>

#include <vector>

namespace velmor::screens {

// What one status-bar item shows: its button's image and tooltip and its menu.
struct StatusItemState {
    bool hasButton = true;
    QImage image;
    // The image is a one-colour glyph (its alpha is all that counts): the status bar colours it to
    // read on its panel.
    bool isTemplate = false;
    QString toolTip;
    std::vector<MenuItem> menu;
};

} // namespace velmor::screens
