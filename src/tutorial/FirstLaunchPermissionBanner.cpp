/*
 * Builds an orange warning card from an icon tile, a text column and a button, and remakes the
 * column's lines when the list of missing permissions changes. `listed` ties the parts together:
 * setMissing stores it and makes a line per entry, a language change feeds it back through
 * setMissing to fetch new wording, and openSettings reads its front at click time. Both orange
 * surfaces look up their colour while painting, so an appearance change needs only a repaint.
 */
#include "tutorial/FirstLaunchPermissionBanner.h"

#include "platform/screens/SemanticColor.h"
#include "platform/screens/SystemSymbols.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "tutorial/HintCardBackground.h"
#include "tutorial/HintPalette.h"
#include "tutorial/HintText.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmor {

namespace {

constexpr double kBannerRadius = 10;
constexpr int kBannerIconSide = 22;

QColor bannerOrange(screens::Appearance appearance)
{
    return screens::semanticColor(screens::SemanticColor::orange, appearance);
}

} // namespace

// The warning triangle, white on an orange tile.
class FirstLaunchPermissionBanner::Icon : public QWidget {
public:
    explicit Icon(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kBannerIconSide, kBannerIconSide);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 6), bannerOrange(effectiveAppearance(*this)));
        // Without a glyph the tile stays plain orange; the lookup result is tested before it is
        // dereferenced.
        if (const auto glyph = screens::SystemSymbols::glyph(QStringLiteral("exclamationmark.triangle.fill"))) {
            painter.setFont(screens::SystemSymbols::font(13, QFont::Normal));
            painter.setPen(Qt::white);
            painter.drawText(QRectF(rect()), Qt::AlignCenter, QString(*glyph));
        }
    }
};

QString FirstLaunchPermissionBanner::explanation(AppPermission permission) { return permissionExplanation(permission); }

FirstLaunchPermissionBanner::FirstLaunchPermissionBanner(std::vector<AppPermission> missing,
                                                         std::function<void(AppPermission)> onOpenSettings, QWidget* parent)
    : QWidget(parent), onOpenSettings(std::move(onOpenSettings)), appearance(*this, [this] { update(); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(8);
    row->addWidget(new Icon(this), 0, Qt::AlignTop);
    texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new HintText(L(QStringLiteral("Velmor 未准备就绪")), 13, QFont::DemiBold,
                               [](screens::Appearance a) { return DynamicColor::label().resolved(a); }, this);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(title);
    // The stretch of 1 gives spare width to the text column, while the icon and the button, at 0,
    // keep their own.
    row->addLayout(texts, 1);
    button = new QPushButton(L(QStringLiteral("前往设置")), this);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(appFont(11, QFont::Normal));
    connect(button, &QPushButton::clicked, this, [this] { openSettings(); });
    row->addWidget(button, 0, Qt::AlignTop);
    // With the banner as context the connection ends when it is destroyed, and the captured title
    // is its child.
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this, title] {
        title->setText(L(QStringLiteral("Velmor 未准备就绪")));
        button->setText(L(QStringLiteral("前往设置")));
        // setMissing takes its argument by value, so `listed` is copied before it is overwritten.
        setMissing(listed);
    });
    // Last, because setMissing appends to `texts`, which must already hold the title for the lines
    // to land below it.
    setMissing(std::move(missing));
}

void FirstLaunchPermissionBanner::setMissing(std::vector<AppPermission> missing)
{
    listed = std::move(missing);
    // Deleting a widget also takes it out of its layout, so only the title remains in `texts`.
    // Pointers handed out earlier by lines() dangle from here on, also after a language change.
    for (HintText* line : lineViews) delete line;
    lineViews.clear();
    for (AppPermission permission : listed) {
        auto* line = new HintText(explanation(permission), 11, QFont::Normal, HintPalette::secondary, this);
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->setWordWrap(true);
        texts->addWidget(line);
        lineViews.push_back(line);
    }
    updateGeometry();
}

std::vector<HintText*> FirstLaunchPermissionBanner::lines() const { return lineViews; }

void FirstLaunchPermissionBanner::openSettings()
{
    // front() on an empty vector is undefined, and calling an empty std::function throws.
    if (listed.empty() || !onOpenSettings) return;
    onOpenSettings(listed.front());
}

void FirstLaunchPermissionBanner::paintEvent(QPaintEvent*)
{
    const QColor orange = bannerOrange(effectiveAppearance(*this));
    QPainter painter(this);
    paintHintCardBackground(painter, QRectF(rect()), kBannerRadius, withOpacity(orange, 0.12), withOpacity(orange, 0.35));
}

} // namespace velmor
