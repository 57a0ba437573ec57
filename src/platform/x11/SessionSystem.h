#pragma once
#include "platform/system/ForwardingService.h"

#include <QString>

#include <functional>

namespace velmor::x11 {

// The system facts of the user's X11 session, laid over the backend installed before (the host's,
// which answers the rest): the languages from the session's locale variables, our own identity as
// the desktop id of our desktop entry (stable across runs, whatever folder the program runs from),
// no Dock and no preference domains of a Mac. Any thread.
class SessionSystem final : public system::ForwardingService {
public:
    struct Options {
        QString executablePath; // our program, the identity's path when no desktop entry of ours is installed
        // Where our desktop entry is installed, if it is; by default the XDG data folders are asked
        // (once, when the session system is made).
        std::function<std::optional<QString>()> ownEntryPath;
        // The session's variables; by default the process environment.
        std::function<QString(const char* name)> environment;
    };
    SessionSystem(system::Service& base, Options options);

    // The desktop id of our own desktop entry ("velmor.desktop").
    static QString ownDesktopId();

    QStringList preferredLanguages() override;
    bool supports(system::Capability capability) override;
    system::ProcessInfo processInfo() override;
    // A Mac's preference domains (the Dock's among them) do not exist here.
    std::optional<platform::Value> synchronizePreferences(const QString&) override { return std::nullopt; }

private:
    Options options;
    QString ownPath;
};

} // namespace velmor::x11
