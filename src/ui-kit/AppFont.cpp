#include "ui-kit/AppFont.h"

#include "platform/screens/SystemFont.h"

#include <QWidget>

namespace velmor {

namespace {

// What a view gets: kept as a value so the kit reads the same font for a size, weight and design
// wherever it is asked.
struct AppFontModifier {
    double size = 0;
    QFont::Weight weight = QFont::Normal;
    screens::FontDesign design = screens::FontDesign::standard;

    QFont body() const { return screens::systemFont(size, weight, design); }
};

} // namespace

QFont appFont(double size, QFont::Weight weight, screens::FontDesign design)
{
    return AppFontModifier{size, weight, design}.body();
}

QWidget& appFont(QWidget& view, double size, QFont::Weight weight, screens::FontDesign design)
{
    view.setFont(AppFontModifier{size, weight, design}.body());
    return view;
}

} // namespace velmor
