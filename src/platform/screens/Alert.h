#pragma once
#include "platform/screens/AlertSpec.h"

namespace velmor::screens {

// A modal alert. Buttons are added in order; the first takes Return, which the caller may move to
// another button (or take away) through its key equivalent. runModal() shows it and answers
// kAlertFirstButtonReturn + the pressed button's index. Main thread; the main loop is tracking
// while it is open.
class Alert {
public:
    void setAlertStyle(AlertStyle style) { spec.style = style; }
    void setMessageText(const QString& text) { spec.messageText = text; }
    void setInformativeText(const QString& text) { spec.informativeText = text; }
    void setShowsApplicationIcon(bool shows) { spec.hasIcon = shows; }
    // Answers the button's index.
    int addButton(const QString& title);
    void setKeyEquivalent(int buttonIndex, const QString& key);

    const AlertSpec& content() const { return spec; }
    int runModal();

private:
    AlertSpec spec;
};

} // namespace velmor::screens
