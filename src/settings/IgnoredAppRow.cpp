/*
 * Lays out one ignored app as icon, name and, at the right end, either a lock for our own app or a
 * remove button. The row only offers that button; the section that builds the row connects its
 * click. relocalize and followAppearance refresh tooltips and colours in place, so a row can be
 * kept through language and appearance changes.
 */
#include "settings/IgnoredAppRow.h"

#include "platform/screens/SystemSymbols.h"
#include "services/Localization.h"
#include "settings/SettingsSymbolButton.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/AppIconView.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velmor {

IgnoredAppRow::IgnoredAppRow(GlobalIgnoredApp app, bool ownApp, QWidget* parent)
    : QWidget(parent), entry(std::move(app)), own(ownApp)
{
    // Reads entry, not app: the parameter has already been moved from.
    setObjectName(QStringLiteral("ignoredApp.") + entry.bundleID);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumHeight(kMinimumHeight);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kSpacing);
    icon = new AppIconView(entry.path, kIconSize, this);
    name = new PictureLabel(entry.name, this);
    // By default a QLabel guesses the format, and an app name containing markup would be shown as
    // rich text.
    name->setTextFormat(Qt::PlainText);
    appFont(*name, kNamePoints, QFont::Normal);
    line->addWidget(icon, 0, Qt::AlignVCenter);
    line->addWidget(name, 0, Qt::AlignVCenter);
    line->addStretch(1);
    // Only one of lockView and remove is made for a row, so later code tests the pointer before
    // using it.
    if (own) {
        lockView = new PictureLabel(QString(screens::SystemSymbols::glyph(QStringLiteral("lock.fill")).value_or(QChar())), this);
        lockView->setFont(screens::SystemSymbols::font(11, QFont::Normal));
        line->addWidget(lockView, 0, Qt::AlignVCenter);
    } else {
        remove = new SettingsSymbolButton(QStringLiteral("minus.circle.fill"), 13, QFont::Normal, QSize(16, 16), this);
        remove->setObjectName(objectName() + QStringLiteral(".remove"));
        line->addWidget(remove, 0, Qt::AlignVCenter);
    }
    relocalize();
    new AppearanceObserver(*this, [this] { followAppearance(); });
    followAppearance();
}

void IgnoredAppRow::relocalize()
{
    if (lockView) lockView->setToolTip(L(QStringLiteral("默认忽略，不可移除")));
    if (remove) remove->setToolTip(L(QStringLiteral("移除")));
}

void IgnoredAppRow::followAppearance()
{
    const screens::Appearance appearance = effectiveAppearance(*this);
    // A copy of the label's palette with one role changed, so the other roles keep their colours.
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, DynamicColor::label().resolved(appearance));
    name->setPalette(palette);
    if (lockView) {
        QPalette lockPalette = lockView->palette();
        lockPalette.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(appearance));
        lockView->setPalette(lockPalette);
    }
}

} // namespace velmor
