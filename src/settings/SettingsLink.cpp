/*
 * Keeps the process's one settings link, empty until it is installed.
 */
#include "settings/SettingsLink.h"

namespace velmor {

namespace {
SettingsLink& installedSettingsLink()
{
    static SettingsLink link;
    return link;
}
} // namespace

// Replaces the whole link in place, so a reference obtained earlier sees the new functions.
void installSettingsLink(SettingsLink link) { installedSettingsLink() = std::move(link); }

const SettingsLink& settingsLink() { return installedSettingsLink(); }

} // namespace velmor
