#pragma once
// The banner at the top of the settings page: the application's icon (52 pt), its display name in
// 15-pt semibold (never translated) and a one-sentence description in 11-pt secondary text that
// wraps onto as many lines as it needs. It stands on the settings card fill (radius 14) with the
// cards' sheen over its top 14 % and their white hairline, and takes the full width with its
// content at the leading edge, the name too where it reads the other way than the interface (a
// Latin name in a right-to-left interface). The description follows the interface language in
// place. Main thread.

#include "ui-kit/BandedPixelPicture.h"

#include <QImage>
#include <QWidget>

class QLabel;

namespace velmor {

class AboutAppInfoBlock : public QWidget {
public:
    explicit AboutAppInfoBlock(QWidget* parent = nullptr);

    static constexpr int kIconSide = 52;
    static constexpr double kCornerRadius = 14;
    static inline const QString kDescription =
        QStringLiteral("Velmor 是一款 Dock 增强工具：把常用应用收纳进自定义 Dock，一键启动与快速切换，让日常操作更高效。");

    // The bundle's display name, localised display name first, else "Velmor".
    static QString displayName();
    // The running application's icon; an empty image when it has none.
    static QImage applicationIcon();

    QLabel* nameLabel() const { return name; }
    QLabel* descriptionLabel() const { return description; }
    QRectF iconFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followAppearance();
    void followLayoutDirection();

    QWidget* icon;
    QLabel* name;
    QLabel* description;
    BandedPixelPicture picture;
};

} // namespace velmor
