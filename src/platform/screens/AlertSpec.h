#pragma once
#include <QString>

#include <vector>

namespace velmor::screens {

enum class AlertStyle { warning = 0, informational = 1, critical = 2 };

// The answers of a modal alert: 1000 + the index of the pressed button; abort when the alert ended
// without a choice.
inline constexpr int kAlertFirstButtonReturn = 1000;
inline constexpr int kModalResponseAbort = -1000;

struct AlertButton {
    QString title;
    QString keyEquivalent; // "\r" = Return, "\x1b" = Escape, empty = none
    bool operator==(const AlertButton&) const = default;
};

// What an alert shows. The first button added takes Return unless the caller moves it.
struct AlertSpec {
    AlertStyle style = AlertStyle::warning;
    QString messageText;
    QString informativeText;
    bool hasIcon = false; // the application icon
    std::vector<AlertButton> buttons;
    bool operator==(const AlertSpec&) const = default;
};

} // namespace velmor::screens
