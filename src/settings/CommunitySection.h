#pragma once
// The community card of the settings page, last in the right column: "社区群聊" with a refresh
// button in its header ("刷新"), the caption "扫码加入社区群聊(微信)" and the 180-pt QR tile. The
// refresh button raises the card's refresh trigger by one, which reloads the tile. Texts follow the
// interface language in place; the trigger and the tile's state stay. Main thread.

#include "ui-kit/PreferenceCard.h"

class QLabel;

namespace velmor {

class GroupQRCard;
class SettingsSymbolButton;

class CommunitySection : public PreferenceCard {
public:
    explicit CommunitySection(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("社区群聊");
    static inline const QString kIcon = QStringLiteral("qrcode");
    static inline const QString kCaption = QStringLiteral("扫码加入社区群聊(微信)");
    static inline const QString kRefreshId = QStringLiteral("community.refresh");
    static QColor tint() { return QColor::fromRgbF(0.30f, 0.72f, 0.47f); }
    static constexpr double kTileSide = 180;

    // The refresh button's action.
    void refresh();

    int refreshTrigger() const { return trigger; }
    GroupQRCard* tile() const { return qr; }
    SettingsSymbolButton* refreshButton() const { return refreshControl; }
    QLabel* caption() const { return captionLabel; }

private:
    void followAppearance();

    int trigger = 0;
    GroupQRCard* qr;
    SettingsSymbolButton* refreshControl;
    QLabel* captionLabel;
};

} // namespace velmor
