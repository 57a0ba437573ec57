#include "platform/x11/SessionSystem.h"

#include "platform/x11/DesktopEntries.h"
#include "platform/x11/SessionLanguages.h"

namespace velmor::x11 {

SessionSystem::SessionSystem(system::Service& base, Options opts) : ForwardingService(base), options(std::move(opts))
{
    if (!options.ownEntryPath)
        options.ownEntryPath = []() -> std::optional<QString> {
            if (auto entry = desktopEntryWithId(ownDesktopId())) return entry->path;
            return std::nullopt;
        };
    if (!options.environment) options.environment = processEnvironment;
    // Read once: our identity must not change under the lists that store it.
    ownPath = options.ownEntryPath().value_or(options.executablePath);
}

QString SessionSystem::ownDesktopId() { return QStringLiteral("velmor"); }

QStringList SessionSystem::preferredLanguages() { return sessionLanguages(options.environment); }

bool SessionSystem::supports(system::Capability capability)
{
    // There is no system Dock to follow; the rest is the desktop's to answer.
    if (capability == system::Capability::systemDock) return false;
    return base.supports(capability);
}

system::ProcessInfo SessionSystem::processInfo()
{
    system::ProcessInfo info = base.processInfo();
    info.bundleIdentifier = ownDesktopId();
    info.bundlePath = ownPath;
    return info;
}

} // namespace velmor::x11
