/*
 * Reads a preference domain through the system service and keeps the result as a snapshot, which
 * later lookups pass back along with the key.
 */
#include "platform/system/PreferencesDomain.h"

#include "platform/system/System.h"


namespace velmor::system {

PreferencesDomain::PreferencesDomain(QString domain) : domain(std::move(domain)) {}

QString PreferencesDomain::path() const
{
    return preferencesFile(domain);
}

bool PreferencesDomain::synchronize()
{
    // Cleared before the read, so the early return below leaves nothing stale.
    values = {};
    std::optional<platform::Value> root = service().synchronizePreferences(domain);
    if (!root || !root->asDict()) return false;
    values = std::move(*root);
    return true;
}

platform::Value PreferencesDomain::copyAppValue(const QString& key) const
{
    return service().copyPreferenceValue(domain, key, values);
}

} // namespace velmor::system
