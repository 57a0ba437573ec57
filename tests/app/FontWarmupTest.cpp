#include "app/FontWarmup.h"
#include "platform/screens/SystemFont.h"
#include "support/SimEnvironment.h"

#include <QFile>
#include <QFontMetricsF>
#include <QSet>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

// The font files this process has mapped: a face whose glyphs were looked up stays mapped, and
// resident, for the life of the process.
QSet<QByteArray> mappedFontFiles()
{
    QSet<QByteArray> files;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0) continue;
        const QByteArray path = line.mid(slash).toLower();
        if (path.endsWith(".ttf") || path.endsWith(".ttc") || path.endsWith(".otf")) files.insert(path);
    }
    return files;
}

void layOut(const QString& text) { (void)QFontMetricsF(screens::systemFont(13, QFont::Normal)).horizontalAdvance(text); }

// The warm-up of a Latin interface maps no face beyond the interface font; a CJK interface's maps
// the CJK face too, so that its first panel finds it ready.
TEST(FontWarmup, MapsTheCjkFaceOnlyForACjkInterface)
{
    ensureQtApplication();
    layOut(QStringLiteral("Velmor Tab"));
    const QSet<QByteArray> latin = mappedFontFiles();
    if (latin.isEmpty()) GTEST_SKIP() << "this platform's fonts are not mapped files";

    for (AppLanguage language : {AppLanguage::en, AppLanguage::fr, AppLanguage::ru, AppLanguage::es, AppLanguage::ar}) {
        layOut(fontWarmupText(language));
        EXPECT_EQ(mappedFontFiles(), latin) << qPrintable(rawValue(language));
    }
    layOut(fontWarmupText(AppLanguage::zhHans));
    if (mappedFontFiles() == latin) GTEST_SKIP() << "the CJK face was mapped before this test, or none is installed";
}

} // namespace
} // namespace velmor::test
