#include "app/FontWarmup.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/screens/SystemFont.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

namespace velmor {

void warmFontsInBackground()
{
    // Until some text is laid out, the font configuration is not even read: the first panel's text
    // waited for that, and for the sorting of the fallback faces, tens of milliseconds that a second
    // panel no longer pays. Both are kept for the whole process whichever thread asked first; the
    // font engines a thread makes are its own, so the font is made afresh over there.
    const QFont font = screens::systemFont(13, QFont::Normal);
    const QStringList families = font.families();
    const double points = font.pointSizeF();
    dispatch::global(dispatch::QoS::utility).async([families, points] {
        QFont warmed;
        warmed.setFamilies(families);
        warmed.setPointSizeF(points);
        // Latin and Chinese, so that the CJK fallback face is found too.
        (void)QFontMetricsF(warmed).horizontalAdvance(QStringLiteral("Velmor 窗口切换 Tab"));
    });
}

} // namespace velmor
