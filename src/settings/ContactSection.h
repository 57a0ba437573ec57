#pragma once
// The about card of the settings page, last in the left column: "关于" over the website, e-mail,
// version and update rows (AboutInfoColumn). The title follows the interface language in place.
// Main thread.

#include "ui-kit/PreferenceCard.h"

namespace velmor {

class AboutInfoColumn;

class ContactSection : public PreferenceCard {
public:
    explicit ContactSection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("关于");
    static inline const QString kIcon = QStringLiteral("info.circle.fill");
    static QColor tint() { return QColor::fromRgbF(0.36f, 0.62f, 0.95f); }

    AboutInfoColumn* column() const { return info; }

private:
    AboutInfoColumn* info;
};

} // namespace velmor
