#pragma once
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmor {

// The app of a window card, captured from its running application when the card is built.
struct WindowOwner {
    int32_t pid = 0;
    std::optional<QString> bundleID; // none when the app has no bundle identifier
    QString appName;                 // its localized name, empty when it has none
    std::optional<QImage> icon;
    bool isHidden = false;
};

} // namespace velmor
