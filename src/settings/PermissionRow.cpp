/*
 * Draws one permission as a title line with its description below. At the end of the title line
 * stand a green badge and a request button, and setGranted shows exactly one of them. The row
 * neither checks nor requests anything itself: its owner passes the state in and connects to the
 * button. Texts and colours are set by relocalize and followAppearance, which run once at
 * construction and again when the language or the appearance changes.
 */
#include "settings/PermissionRow.h"

#include "platform/screens/SystemSymbols.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "settings/SettingsPushButton.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace velmor {

namespace {

const QColor kGrantedGreen = QColor::fromRgbF(0.2f, 0.78f, 0.35f);

// "已授权" after the check mark, both green at 11 points.
class GrantedPermissionBadge : public QWidget {
public:
    explicit GrantedPermissionBadge(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Fixed in both directions, so the layout gives the badge the size of its hint and leaves
        // spare room to the stretch.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setText(const QString& text)
    {
        caption = text;
        // The hint depends on the caption's width, so the layout has to ask for it again; update
        // alone would repaint at the old size.
        updateGeometry();
        update();
    }
    const QString& text() const { return caption; }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(appFont(PermissionRow::kGrantedPoints, QFont::Normal));
        // Rounded up so the last letter is not cut off: a caption 33.4 wide gives 13 + 4 + 33.4 =
        // 50.4, thus 51.
        return QSize(int(std::ceil(kSymbolWidth + kGap + metrics.horizontalAdvance(caption))), int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(kGrantedGreen);
        // Without a glyph only the mark is left out; its room stays reserved, so the caption keeps
        // its place and the size hint still holds.
        if (const std::optional<QChar> glyph = screens::SystemSymbols::glyph(QStringLiteral("checkmark.circle.fill"))) {
            painter.setFont(screens::SystemSymbols::font(PermissionRow::kGrantedPoints, QFont::Normal));
            painter.drawText(QRectF(0, 0, kSymbolWidth, height()), Qt::AlignCenter, QString(*glyph));
        }
        painter.setFont(appFont(PermissionRow::kGrantedPoints, QFont::Normal));
        painter.drawText(QRectF(kSymbolWidth + kGap, 0, width() - kSymbolWidth - kGap, height()),
                         Qt::AlignVCenter | Qt::AlignLeading, caption);
    }

private:
    static constexpr double kSymbolWidth = 13;
    static constexpr double kGap = 4;
    QString caption;
};

} // namespace

// Looked up at each call, so the result is in the language of that moment; relocalize relies on
// this.
QString PermissionRow::title(AppPermission permission)
{
    switch (permission) {
    case AppPermission::accessibility: return L(QStringLiteral("辅助功能"));
    case AppPermission::screenRecording: return L(QStringLiteral("屏幕录制"));
    case AppPermission::launchAtLogin: return L(QStringLiteral("开机启动"));
    }
    // Reached only by a value outside the listed cases. With no default branch, compilers can warn
    // when a new permission is not handled here.
    return {};
}

QString PermissionRow::description(AppPermission permission)
{
    switch (permission) {
    case AppPermission::accessibility: return L(QStringLiteral("用于快捷键切换应用和切换到其他桌面空间中的窗口。"));
    case AppPermission::screenRecording: return L(QStringLiteral("用于在窗口切换器中生成窗口缩略图。"));
    case AppPermission::launchAtLogin: return L(QStringLiteral("登录系统时自动打开 Velmor。"));
    }
    return {};
}

PermissionRow::PermissionRow(AppPermission permission, QWidget* parent) : QWidget(parent), shown(permission)
{
    setObjectName(QStringLiteral("permission.") + caseName(permission));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
    column->setSpacing(kLineSpacing);

    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    titleText = new PictureLabel(this);
    appFont(*titleText, kTitlePoints, QFont::Normal);
    badge = new GrantedPermissionBadge(this);
    request = new SettingsPushButton(QString(), this);
    line->addWidget(titleText, 0, Qt::AlignVCenter);
    // The stretch takes the free width and pushes the badge or the button to the trailing end.
    line->addStretch(1);
    line->addWidget(badge, 0, Qt::AlignVCenter);
    line->addWidget(request, 0, Qt::AlignVCenter);
    column->addLayout(line);

    descriptionText = new PictureLabel(this);
    descriptionText->setWordWrap(true);
    appFont(*descriptionText, kDescriptionPoints, QFont::Normal);
    column->addWidget(descriptionText);

    // Starts as not granted until the owner reports otherwise. Badge and button already have this
    // row as parent, so making one visible does not open it as a window of its own.
    setGranted(false);
    // Writes to the labels, the badge and the button, so it has to come after all of them are
    // made.
    relocalize();
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] { relocalize(); });
    new AppearanceObserver(*this, [this] { followAppearance(); });
    followAppearance();
}

void PermissionRow::setGranted(bool granted)
{
    isGranted = granted;
    // A hidden widget takes no room in the layout, so badge and button share the same place at the
    // end of the line.
    badge->setVisible(granted);
    request->setVisible(!granted);
}

void PermissionRow::relocalize()
{
    titleText->setText(title(shown));
    descriptionText->setText(description(shown));
    // The cast holds because the constructor puts nothing but a GrantedPermissionBadge into this
    // member.
    static_cast<GrantedPermissionBadge*>(badge)->setText(L(QStringLiteral("已授权")));
    request->setText(L(QStringLiteral("申请权限")));
    // The translated text can be wider or narrower, so the layout is told to ask for the button's
    // size again.
    request->updateGeometry();
}

void PermissionRow::followAppearance()
{
    const screens::Appearance appearance = effectiveAppearance(*this);
    // Each palette is copied from its label and only the text colour replaced, so its other roles
    // stay. The dynamic colours are resolved to fixed ones here, which is why each appearance
    // change has to run this again.
    QPalette title = titleText->palette();
    title.setColor(QPalette::WindowText, DynamicColor::label().resolved(appearance));
    titleText->setPalette(title);
    QPalette description = descriptionText->palette();
    description.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().resolved(appearance));
    descriptionText->setPalette(description);
}

} // namespace velmor
