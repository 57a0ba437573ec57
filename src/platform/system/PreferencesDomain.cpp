#include "platform/system/PreferencesDomain.h"

#include "platform/system/PropertyList.h"
#include "platform/system/System.h"

#include <QDir>

namespace velmor::system {

PreferencesDomain::PreferencesDomain(QString domain) : domain(std::move(domain)) {}

QString PreferencesDomain::path() const
{
    return QDir(homeDirectory()).filePath(QStringLiteral("Library/Preferences/%1.plist").arg(domain));
}

bool PreferencesDomain::synchronize()
{
    values = {};
    std::optional<platform::Value> root = PropertyList::read(path());
    if (!root || !root->asDict()) return false;
    values = std::move(*root);
    return true;
}

platform::Value PreferencesDomain::copyAppValue(const QString& key) const { return values[key]; }

} // namespace velmor::system
