/*
 * Draws a QR image tile that moves between loading, image and failure. A fetch starts from
 * loadIfNeeded or from reload, which serves both the trigger and the retry button; the answer goes
 * to apply. After construction setState is the one place that changes the state: it starts or
 * stops the fade, shows or hides the child widgets through layOutContent and traces the change.
 * The image is painted by paintEvent, the other two states by the spinner and the button.
 */
#include "settings/GroupQRCard.h"

#include "platform/screens/SystemSymbols.h"
#include "platform/screens/TimingCurve.h"
#include "services/AppInfoService.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "settings/SettingsPageTrace.h"
#include "settings/SettingsProgressIndicator.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/ContinuousCorners.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace velmor {

namespace {

constexpr screens::TimingCurve kQREaseOut{0, 0, 0.58, 1};
constexpr double kSymbolPoints = 22;
constexpr double kFailurePoints = 10;
constexpr double kFailureSpacing = 6;

// The failure state's button: the symbol over the text, both secondary, centred in the tile.
class QRRetryButton : public QAbstractButton {
public:
    explicit QRRetryButton(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("qr"));
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        // Colours are resolved in paintEvent, so an appearance change needs nothing but a repaint.
        new AppearanceObserver(*this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown()) painter.setOpacity(0.6);
        painter.setPen(DynamicColor::secondaryLabel().resolved(effectiveAppearance(*this)));
        const QFont symbolFont = screens::SystemSymbols::font(kSymbolPoints, QFont::Normal);
        const QFont textFont = appFont(kFailurePoints, QFont::Normal);
        const double symbolHeight = QFontMetricsF(symbolFont).height();
        const double textHeight = QFontMetricsF(textFont).height();
        // Symbol, gap and text are centred as one block. With a height of 108, a symbol 26 high
        // and a text 12 high, 108 - 26 - 6 - 12 leaves 64, so top is 32.
        const double top = (height() - symbolHeight - kFailureSpacing - textHeight) / 2;
        if (const auto glyph = screens::SystemSymbols::glyph(QStringLiteral("wifi.exclamationmark"))) {
            painter.setFont(symbolFont);
            painter.drawText(QRectF(0, top, width(), symbolHeight), Qt::AlignCenter, QString(*glyph));
        }
        painter.setFont(textFont);
        painter.drawText(QRectF(0, top + symbolHeight + kFailureSpacing, width(), textHeight), Qt::AlignCenter, text());
    }
};

} // namespace

GroupQRCard::LoadState GroupQRCard::initialState()
{
    if (const std::optional<QImage>& cached = AppInfoService::shared().cachedGroupQRCode())
        return {LoadState::Case::success, *cached};
    return {};
}

QRectF GroupQRCard::fittedFrame(QSizeF image, const QRectF& area)
{
    // An image with no width or height would divide by zero below; it gets an empty frame.
    if (image.isEmpty()) return {};
    // The smaller ratio keeps both sides inside. A 200 x 100 image in a 108 x 108 area has ratios
    // 0.54 and 1.08, so it becomes 108 x 54 with 27 free above and below.
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF fitted = image * scale;
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

GroupQRCard::GroupQRCard(int refreshTrigger, double tileSide, QWidget* parent)
    : QWidget(parent), trigger(refreshTrigger), side(tileSide), loadState(initialState())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    spinner = new SettingsProgressIndicator(SettingsProgressIndicator::Size::regular, this);
    auto* button = new QRRetryButton(this);
    connect(button, &QAbstractButton::clicked, this, [this] { retry(); });
    retryButton = button;
    const auto relocalize = [button] { button->setText(L(kFailure)); };
    relocalize();
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, relocalize);
    new AppearanceObserver(*this, [this] { update(); });
    // Comes last, since it places and shows or hides both children. A cached image appears without
    // a fade, as setState has not run.
    layOutContent();
}

GroupQRCard::~GroupQRCard() = default;

QSize GroupQRCard::sizeHint() const
{
    const int s = int(std::lround(side));
    return QSize(s, s);
}

QRectF GroupQRCard::contentFrame() const
{
    return QRectF(0, 0, side, side).adjusted(kContentInset, kContentInset, -kContentInset, -kContentInset);
}

void GroupQRCard::layOutContent()
{
    const QRectF content = contentFrame();
    const QSize spinnerSize = spinner->sizeHint();
    spinner->move((content.center() - QPointF(spinnerSize.width() / 2.0, spinnerSize.height() / 2.0)).toPoint());
    retryButton->setGeometry(content.toRect());
    spinner->setVisible(loadState.kind == LoadState::Case::loading);
    retryButton->setVisible(loadState.kind == LoadState::Case::failure);
    update();
}

QString GroupQRCard::stateName() const
{
    switch (loadState.kind) {
    case LoadState::Case::loading: return QStringLiteral("loading");
    case LoadState::Case::success: return QStringLiteral("image");
    case LoadState::Case::failure: return QStringLiteral("failed");
    }
    return {};
}

void GroupQRCard::setState(LoadState next, bool animated)
{
    // Must be worked out before the move on the next line, which overwrites the old state.
    const bool changed = !(next == loadState);
    loadState = std::move(next);
    fadeTicker.reset();
    // Only an image fades in; a failure is passed as animated too but appears at once.
    fading = animated && loadState.kind == LoadState::Case::success;
    if (fading) {
        fadeStartedAt = dispatch::uptime();
        // The ticks only ask for repaints; the opacity comes from the clock, so late ticks do not
        // lengthen the fade, which takes about 12 of them (0.2 s at 60 a second). update() merely
        // schedules a paint, so the one asked for by the last tick finds fading false and draws at
        // full opacity.
        fadeTicker = std::make_unique<dispatch::Timer>(1.0 / 60, true, [this](dispatch::Timer& timer) {
            update();
            if (dispatch::uptime() - fadeStartedAt >= kFadeDuration) {
                fading = false;
                timer.invalidate();
            }
        });
    }
    layOutContent();
    // Setting an equal state still redoes the fade and the layout, but is not traced.
    if (!changed) return;
    traceSettingsPage(QStringLiteral("qr"), [this] {
        const QImage& image = loadState.image;
        return platform::ValueDict{{QStringLiteral("state"), stateName()},
                                   {QStringLiteral("size"), loadState.kind == LoadState::Case::success
                                                                ? platform::Value(platform::ValueArray{image.width(), image.height()})
                                                                : platform::Value()}};
    });
}

double GroupQRCard::imageOpacity() const
{
    if (!fading) return 1;
    return kQREaseOut.progress((dispatch::uptime() - fadeStartedAt) / kFadeDuration);
}

void GroupQRCard::fetch(bool force)
{
    // The answer may come after the tile is deleted; the QPointer is then null and the answer is
    // dropped.
    AppInfoService::shared().fetchGroupQRCode(force, [tile = QPointer<GroupQRCard>(this)](const std::optional<QImage>& image) {
        if (tile) tile->apply(image);
    });
}

void GroupQRCard::loadIfNeeded()
{
    // A failed tile is not fetched again by coming into view; it waits for the button or the
    // trigger.
    if (loadState.kind != LoadState::Case::loading) return;
    fetch(false);
}

void GroupQRCard::setRefreshTrigger(int value)
{
    if (value == trigger) return;
    trigger = value;
    reload();
}

void GroupQRCard::reload()
{
    // A default LoadState is loading. It is set before the fetch because an answer delivered
    // within that call would otherwise be overwritten, leaving the tile loading.
    setState({}, false);
    fetch(true);
}

void GroupQRCard::retry() { reload(); }

void GroupQRCard::apply(const std::optional<QImage>& image)
{
    if (image) setState({LoadState::Case::success, *image}, true);
    else setState({LoadState::Case::failure, {}}, true);
}

void GroupQRCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, side, side);
    const QPainterPath shape = continuousRoundedRect(tile, kCornerRadius);
    painter.fillPath(shape, Qt::white);
    const QColor hairline = DynamicColor::label().opacity(0.08).resolved(effectiveAppearance(*this));
    painter.strokePath(continuousRoundedBorder(tile, kCornerRadius, 0.5), QPen(hairline, 0.5));
    if (loadState.kind != LoadState::Case::success || loadState.image.isNull()) return;

    const QRectF content = contentFrame();
    // Clip and opacity are set after the tile and its hairline are painted, so they touch the
    // image only and the white square stays solid during the fade.
    painter.setClipPath(continuousRoundedRect(content, kContentCornerRadius));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setOpacity(imageOpacity());
    painter.drawImage(fittedFrame(QSizeF(loadState.image.size()), content), loadState.image);
}

} // namespace velmor
