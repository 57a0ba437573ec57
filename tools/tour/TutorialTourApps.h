#pragma once
// The launcher app the tutorial's tour steps teach when the demo world gives none with a hot key:
// Mail on ⌘1.

#include "launcher/DockApp.h"

namespace velmor::tour {

inline DockApp tutorialTourMailApp()
{
    DockApp mail;
    mail.name = QStringLiteral("Mail");
    mail.bundleID = QStringLiteral("com.apple.mail");
    mail.path = QStringLiteral("/Applications/Mail.app");
    mail.keyCode = 18;
    mail.modifiers = events::kCommandFlag;
    mail.keyDisplay = QStringLiteral("⌘1");
    return mail;
}

} // namespace velmor::tour
