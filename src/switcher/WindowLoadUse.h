#pragma once
#include <QString>

#include <optional>

namespace velmor {

// Who ran the window loader; one routine serves them all and only their completions differ. The
// name shows in the loader's trace.
enum class WindowLoadUse {
    loadAppWindows,            // the app hot key's request
    loadAppWindowsRetry,       // its one retry after a non-authoritative answer
    loadAppWindowsAfterLaunch, // the wait for the first window of an app launched from its hot key
    loadAppWindowsAfterOpen,   // the one re-pull after a session opened
    loadAppWindowsForLiveRefresh, // a window of the session's app was created or destroyed
    loadAppWindowsForRepull,      // the re-read 0.2 s after a batch action
    loadAppWindowsAfterFullscreen, // the re-read 0.2 s after a full-screen write
    loadAppWindowsAfterClose,      // the re-read when a close batch landed without a list to keep
};

inline QString rawValue(WindowLoadUse use)
{
    switch (use) {
    case WindowLoadUse::loadAppWindows: return QStringLiteral("loadAppWindows");
    case WindowLoadUse::loadAppWindowsRetry: return QStringLiteral("loadAppWindowsRetry");
    case WindowLoadUse::loadAppWindowsAfterLaunch: return QStringLiteral("loadAppWindowsAfterLaunch");
    case WindowLoadUse::loadAppWindowsAfterOpen: return QStringLiteral("loadAppWindowsAfterOpen");
    case WindowLoadUse::loadAppWindowsForLiveRefresh: return QStringLiteral("loadAppWindowsForLiveRefresh");
    case WindowLoadUse::loadAppWindowsForRepull: return QStringLiteral("loadAppWindowsForRepull");
    case WindowLoadUse::loadAppWindowsAfterFullscreen: return QStringLiteral("loadAppWindowsAfterFullscreen");
    case WindowLoadUse::loadAppWindowsAfterClose: return QStringLiteral("loadAppWindowsAfterClose");
    }
    return QStringLiteral("loadAppWindows");
}

template <class E>
std::optional<E> fromRaw(const QString& raw);

template <>
inline std::optional<WindowLoadUse> fromRaw<WindowLoadUse>(const QString& raw)
{
    if (raw == u"loadAppWindows") return WindowLoadUse::loadAppWindows;
    if (raw == u"loadAppWindowsRetry") return WindowLoadUse::loadAppWindowsRetry;
    if (raw == u"loadAppWindowsAfterLaunch") return WindowLoadUse::loadAppWindowsAfterLaunch;
    if (raw == u"loadAppWindowsAfterOpen") return WindowLoadUse::loadAppWindowsAfterOpen;
    if (raw == u"loadAppWindowsForLiveRefresh") return WindowLoadUse::loadAppWindowsForLiveRefresh;
    if (raw == u"loadAppWindowsForRepull") return WindowLoadUse::loadAppWindowsForRepull;
    if (raw == u"loadAppWindowsAfterFullscreen") return WindowLoadUse::loadAppWindowsAfterFullscreen;
    if (raw == u"loadAppWindowsAfterClose") return WindowLoadUse::loadAppWindowsAfterClose;
    return std::nullopt;
}

} // namespace velmor
