/*
 * Asks `role` for the text colour at construction, on setRole and when the appearance observer
 * fires, and stores it in the label's palette.
 */
#include "tutorial/HintText.h"

#include "ui-kit/AppFont.h"

namespace velmor {

HintText::HintText(const QString& text, double size, QFont::Weight weight, Role role, QWidget* parent)
    : QLabel(text, parent), role(std::move(role)), appearance(*this, [this] { applyColor(); })
{
    setFont(appFont(size, weight));
    setAttribute(Qt::WA_TranslucentBackground);
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    applyColor();
}

void HintText::setRole(Role newRole)
{
    role = std::move(newRole);
    applyColor();
}

void HintText::applyColor()
{
    // An empty role leaves the palette as it is, so the label keeps its current colour.
    if (!role) return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, role(effectiveAppearance(*this)));
    setPalette(p);
}

} // namespace velmor
