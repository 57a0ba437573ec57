/*
 * Builds fonts whose sizes are given in device-independent pixels; systemFont picks the families
 * by design, gets the sized font from fontOfPoints and then pins the remaining attributes.
 */
#include "platform/screens/SystemFont.h"

#include <QGuiApplication>
#include <QScreen>

namespace velmor::screens {

QFont fontOfPoints(const QStringList& families, double points, QFont::Weight weight)
{
    QFont font;
    font.setFamilies(families);
    // Without a GUI application there is no screen to ask, so 96 dpi is assumed.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Qt scales points to pixels by dpi / 72, so the inverse is applied first: 16 at 96 dpi
    // becomes 12 Qt points, which come out as 16 pixels.
    font.setPointSizeF(points * 72.0 / dpi);
    font.setWeight(weight);
    return font;
}

QFont systemFont(double points, QFont::Weight weight, FontDesign design)
{
    const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    QStringList families;
    switch (design) {
    case FontDesign::standard:
    case FontDesign::rounded: families = {QStringLiteral("DejaVu Sans"), cjk}; break;
    case FontDesign::serif: families = {QStringLiteral("DejaVu Serif"), cjk}; break;
    case FontDesign::monospaced: families = {QStringLiteral("DejaVu Sans Mono"), cjk}; break;
    }
    QFont font = fontOfPoints(families, points, weight);
    font.setStyle(QFont::StyleNormal);
    font.setStretch(QFont::Unstretched);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setOverline(false);
    font.setCapitalization(QFont::MixedCase);
    font.setLetterSpacing(QFont::PercentageSpacing, 100);
    font.setWordSpacing(0);
    // Font resolution fills in attributes whose bit is clear, so even values equal to the defaults
    // need theirs set.
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

} // namespace velmor::screens
