#include "app/FontWarmup.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/screens/SystemFont.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

namespace velmor {

QString fontWarmupText(AppLanguage language)
{
    switch (language) {
    case AppLanguage::zhHans:
    case AppLanguage::zhHant:
    case AppLanguage::ja:
    case AppLanguage::ko: return QStringLiteral("Velmor 窗口切换 창 Tab");
    case AppLanguage::system:
    case AppLanguage::en:
    case AppLanguage::fr:
    case AppLanguage::ru:
    case AppLanguage::es:
    case AppLanguage::ar: break;
    }
    return QStringLiteral("Velmor Tab");
}

void warmFontsInBackground()
{
    // Until some text is laid out, the font configuration is not even read: the first panel's text
    // waited for that, tens of milliseconds that a second panel no longer pays. It is kept for the
    // whole process whichever thread asked first; the font engines a thread makes are its own, so
    // the font is made afresh over there.
    const QFont font = screens::systemFont(13, QFont::Normal);
    const QStringList families = font.families();
    const double points = font.pointSizeF();
    const QString text = fontWarmupText(effectiveAppLanguage());
    dispatch::global(dispatch::QoS::utility).async([families, points, text] {
        QFont warmed;
        warmed.setFamilies(families);
        warmed.setPointSizeF(points);
        (void)QFontMetricsF(warmed).horizontalAdvance(text);
    });
}

} // namespace velmor
