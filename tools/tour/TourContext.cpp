/*
 * Saves widget pictures under running numbers and keeps the tour's failure flag, which stays set
 * once any save fails. It also copies shipped translation files into the simulated bundle and
 * empties the shared table cache.
 */
#include "tour/TourContext.h"

#include "platform/system/System.h"
#include "services/AppLog.h"
#include "services/LocalizationState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>

namespace velmor::tour {

TourContext::TourContext(dispatch::VirtualTimeEnvironment& environment, sim::Desktop& desktop, QString outputDir)
    : env(environment), simDesktop(desktop), dir(std::move(outputDir))
{
}

bool TourContext::saveScreenshot(QWidget& widget, const QString& name)
{
    // The number comes from the pictures already saved, padded to two digits: the first is 01. A
    // failed save is not added to the list, so the next picture takes its number.
    const QString file = QStringLiteral("%1-%2.png").arg(written.size() + 1, 2, 10, QLatin1Char('0')).arg(name);
    const QPixmap picture = widget.grab();
    if (picture.isNull() || !picture.save(QDir(dir).filePath(file), "PNG")) {
        appLog(QStringLiteral("[Tour] cannot save screenshot file=%1").arg(file));
        failed = true;
        return false;
    }
    written << file;
    appLog(QStringLiteral("[Tour] screenshot saved file=%1 size=%2x%3").arg(file).arg(picture.width()).arg(picture.height()));
    return true;
}

void TourContext::useShippedTranslations()
{
    const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/Localization"));
    const QDir target(QDir(system::resourcesDirectory()).filePath(QStringLiteral("Localization")));
    // QFile::copy does not overwrite, so a file already present in the target folder stays as it
    // is.
    for (const QString& folder : shipped.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir().mkpath(target.filePath(folder));
        for (const QString& file : QDir(shipped.filePath(folder)).entryList(QDir::Files))
            QFile::copy(QDir(shipped.filePath(folder)).filePath(file), QDir(target.filePath(folder)).filePath(file));
    }
    LocalizationState& localization = LocalizationState::shared();
    // The tables are shared state, so they are cleared only under their lock, after the files are
    // in place.
    std::lock_guard guard(localization.lock);
    localization.tables.clear();
}

} // namespace velmor::tour
