// The interface kit on one page, in the light and the dark appearance: the settings page backdrop
// (the stored sunset theme's blobs), a preference card with rows, an accessory and a footer, both
// dialog buttons, each theme's gradient, and frosted glass with and without rounded corners.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/sim/Desktop.h"
#include "services/Localization.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"
#include "ui-kit/DialogButton.h"
#include "ui-kit/EmptyView.h"
#include "ui-kit/FrostedGlassBackground.h"
#include "ui-kit/PanelTheme.h"
#include "ui-kit/PanelThemeGradient.h"
#include "ui-kit/PreferenceCard.h"
#include "ui-kit/PreferencePageBackground.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velmor::tour {

namespace {

// A theme's gradient as its view draws it, over a neutral strip so the opacity shows.
QPixmap gradientPicture(PanelTheme theme, QSize size)
{
    // The gradient is not told its theme; it is chosen through this stored default, which is
    // therefore set before the widget is built. The value is still set on return, and buildPage
    // removes it after its last strip.
    defaults::set(kPanelBackgroundKey, platform::Value(rawValue(theme)));
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    PanelThemeGradient gradient;
    gradient.resize(size);
    // Without the DrawWindowBackground flag the widget's own background is left out, so the pixmap
    // stays transparent wherever the gradient does not cover it.
    gradient.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Fills the page with two columns over a backdrop: card and buttons on the left, gradient strips
// and glass on the right. The page must have its final size before the call, because the backdrop
// takes its geometry once and is in no layout.
void buildPage(QWidget& page, screens::Appearance appearance)
{
    // The sample rows and captions are plain labels: they take the label colour of the appearance.
    QPalette palette = page.palette();
    palette.setColor(QPalette::WindowText, DynamicColor::label().resolved(appearance));
    page.setPalette(palette);

    // Created before the other children, since later siblings stack above earlier ones and the
    // backdrop has to lie beneath them.
    auto* backdrop = new PreferencePageBackground(&page);
    backdrop->setGeometry(page.rect());

    auto* columns = new QHBoxLayout(&page);
    columns->setContentsMargins(40, 40, 40, 40);
    columns->setSpacing(40);

    auto* left = new QVBoxLayout;
    left->setSpacing(20);
    auto* card = new PreferenceCard(L(QStringLiteral("面板")), QStringLiteral("gearshape.fill"), QColor(0, 122, 255),
                                    L(QStringLiteral("关闭后仅在当前空间切换")));
    for (const char* text : {"Row one", "Row two", "Row three"}) {
        auto* row = caption(QString::fromUtf8(text), nullptr);
        row->setFixedHeight(32);
        card->addRow(row);
    }
    card->setHeaderAccessory(caption(QStringLiteral("Reset"), nullptr));
    card->setFixedWidth(360);
    left->addWidget(card);
    auto* buttons = new QHBoxLayout;
    // The leading stretch takes the spare width and pushes both buttons to the right.
    buttons->addStretch(1);
    buttons->addWidget(new DialogButton(L(QStringLiteral("取消")), DialogButtonStyle{DialogButtonRole::secondary}));
    buttons->addWidget(new DialogButton(L(QStringLiteral("确定")), DialogButtonStyle{DialogButtonRole::primary}));
    left->addLayout(buttons);
    left->addStretch(1);
    // Joining the page's layout gives the page ownership of the widgets that were created without
    // a parent.
    columns->addLayout(left);

    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    for (PanelTheme theme : {PanelTheme::none, PanelTheme::aurora, PanelTheme::midnight, PanelTheme::sunset}) {
        right->addWidget(caption(rawValue(theme), &page));
        auto* strip = new QLabel(&page);
        // The label keeps a finished picture, so storing the next theme does not alter the strips
        // already made.
        strip->setPixmap(gradientPicture(theme, QSize(420, 36)));
        right->addWidget(strip);
    }
    // Without this the last theme of the loop, sunset, would stay stored after the page is built.
    defaults::remove(kPanelBackgroundKey);
    auto* glasses = new QHBoxLayout;
    glasses->setSpacing(20);
    // These two are local and end with the function; the widgets that makeView returns are what go
    // into the layout. The second keeps the default corner radius.
    FrostedGlassBackground<EmptyView> rounded;
    rounded.cornerRadius = 14;
    FrostedGlassBackground<EmptyView> square;
    for (const FrostedGlassBackground<EmptyView>* glass : {&rounded, &square}) {
        QWidget* view = glass->makeView(&page);
        view->setFixedSize(200, 110);
        glasses->addWidget(view);
    }
    glasses->addStretch(1);
    right->addSpacing(12);
    right->addLayout(glasses);
    right->addStretch(1);
    // The stretch factor gives the spare width to the right column.
    columns->addLayout(right, 1);
}

const TourStepRegistrar kitStep(300, QStringLiteral("interface-kit"), [](TourContext& tour) {
    for (screens::Appearance appearance : {screens::Appearance::light, screens::Appearance::dark}) {
        tour.desktop().setAppearance(appearance);
        // Advancing by zero gives work that is already due a chance to run without moving the
        // clock, so the appearance change can settle before the page is built.
        tour.environment().fastForwardBy(0.0);
        QWidget page;
        page.resize(1000, 600);
        buildPage(page, appearance);
        // Lets show() lay out the page as usual without a window appearing on the screen.
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        tour.environment().fastForwardBy(0.0);
        tour.saveScreenshot(page, QStringLiteral("interface-kit-") + screens::rawValue(appearance));
    }
    // Later steps start from the light appearance again, whichever one the loop ended with.
    tour.desktop().setAppearance(screens::Appearance::light);
    tour.environment().fastForwardBy(0.0);
});

} // namespace

} // namespace velmor::tour
