#include "support/ShippedTranslations.h"

#include "platform/system/System.h"
#include "support/SimEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace velmor::test {

void installShippedTranslations()
{
    ensureQtApplication();
    const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/Localization"));
    const QDir target(QDir(system::resourcesDirectory()).filePath(QStringLiteral("Localization")));
    for (const QString& folder : shipped.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir().mkpath(target.filePath(folder));
        const QDir from(shipped.filePath(folder));
        for (const QString& file : from.entryList(QDir::Files))
            QFile::copy(from.filePath(file), QDir(target.filePath(folder)).filePath(file));
    }
}

} // namespace velmor::test
