#pragma once
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmor::workspace {
class RunningApplication;
}

namespace velmor {

// The app of a window card, captured from its running application when the card is built; its fields
// stay as they were then.
struct WindowOwner {
    int32_t pid = 0;
    std::optional<QString> bundleID; // none when the app has no bundle identifier
    QString appName;                 // its localized name, empty when it has none
    std::optional<QImage> icon;
    bool isHidden = false;

    // The app's facts now, read at once.
    static WindowOwner from(const workspace::RunningApplication& app);
};

} // namespace velmor
