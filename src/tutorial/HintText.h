#pragma once
// A line of tutorial text (a title, a caption, a connector) in the system font at a size and weight,
// coloured by its role in the appearance it draws in, and kept in that colour when the appearance
// changes. One line unless told to wrap. Main thread.

#include "platform/screens/Appearance.h"
#include "ui-kit/ViewAppearance.h"

#include <QLabel>

#include <functional>

namespace velmor {

class HintText : public QLabel {
public:
    using Role = std::function<QColor(screens::Appearance)>;

    HintText(const QString& text, double size, QFont::Weight weight, Role role, QWidget* parent = nullptr);

    void setRole(Role role);

private:
    void applyColor();

    Role role;
    AppearanceObserver appearance;
};

} // namespace velmor
