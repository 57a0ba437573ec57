/*
 * Builds the community card as a centred caption above a QR tile, with a refresh button in the
 * header. A click raises a counter and passes it to the tile, which reloads on the new value.
 * Texts follow the language through SettingsRowTexts, while the caption's colour follows the
 * appearance through an observer.
 */
#include "settings/CommunitySection.h"

#include "settings/GroupQRCard.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsSymbolButton.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmor {

CommunitySection::CommunitySection(QWidget* parent) : PreferenceCard(kTitle, kIcon, tint(), std::nullopt, {}, parent)
{
    refreshControl = new SettingsSymbolButton(QStringLiteral("arrow.clockwise"), 10, QFont::DemiBold, QSize(22, 22));
    refreshControl->setObjectName(kRefreshId);
    connect(refreshControl, &QAbstractButton::clicked, this, [this] { refresh(); });
    setHeaderAccessory(refreshControl);

    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);
    captionLabel = new PictureLabel(content);
    appFont(*captionLabel, 12, QFont::Normal);
    captionLabel->setAlignment(Qt::AlignCenter);
    // The tile starts with the counter at 0, so the first refresh hands it 1.
    qr = new GroupQRCard(trigger, kTileSide, content);
    column->addWidget(captionLabel, 0, Qt::AlignHCenter);
    column->addWidget(qr, 0, Qt::AlignHCenter);
    addRow(content);

    // Registered after the widgets are built, because the callbacks capture the caption and button
    // pointers by value.
    auto* texts = new SettingsRowTexts(*this);
    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    texts->text(kCaption, [label = captionLabel](const QString& caption) { label->setText(caption); });
    texts->text(QStringLiteral("刷新"), [button = refreshControl](const QString& help) { button->setToolTip(help); });
    new AppearanceObserver(*this, [this] { followAppearance(); });
    // Gives the caption its first colour; the observer above handles later changes of appearance.
    followAppearance();
}

void CommunitySection::followAppearance()
{
    // The palette takes a colour already resolved for one appearance, so it has to be resolved
    // again after a switch between light and dark.
    QPalette palette = captionLabel->palette();
    palette.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(effectiveAppearance(*this)));
    captionLabel->setPalette(palette);
}

void CommunitySection::refresh()
{
    // Counting up gives the tile a different value on each click, where a fixed one would not show
    // that a new load is wanted.
    ++trigger;
    qr->setRefreshTrigger(trigger);
}

} // namespace velmor
