#pragma once
// A launcher app with a hot key, as the tutorial's tests hand them to the views: named after the last
// part of its bundle identifier, in /Applications.

#include "launcher/DockApp.h"

namespace velmor::test {

inline DockApp tutorialApp(const QString& bundleID, events::KeyCode keyCode,
                           events::ModifierFlags modifiers = events::kCommandFlag)
{
    DockApp app;
    app.name = bundleID.section(QLatin1Char('.'), -1);
    app.bundleID = bundleID;
    app.path = QStringLiteral("/Applications/%1.app").arg(app.name);
    app.keyCode = keyCode;
    app.modifiers = modifiers;
    app.keyDisplay = QStringLiteral("stored text");
    return app;
}

} // namespace velmor::test
