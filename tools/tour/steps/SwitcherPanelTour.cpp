// The switcher panel as a session shows it once it has faded in: one, seven and sixteen cards (the
// page dots under it), floating titles, and seven cards with the glass on and off on a light and a
// dark desktop. Each picture is the panel and its dots over a plain desktop backdrop.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace velmor::tour {

namespace {

constexpr double kMargin = 40;

// A window's picture: a title bar and a few blocks of content in the card's own hue.
QImage thumbnail(int index)
{
    QImage image(448, 330, QImage::Format_ARGB32_Premultiplied);
    const QColor hue = QColor::fromHsv((index * 47) % 360, 90, 235);
    image.fill(QColor(248, 248, 250));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 448, 36), hue);
    p.fillRect(QRect(20, 56, 140, 254), hue.lighter(125));
    for (int row = 0; row < 6; ++row) p.fillRect(QRect(180, 60 + row * 40, 240 - (row % 3) * 50, 18), QColor(210, 212, 218));
    return image;
}

std::vector<AXWindowInfo> cards(int count)
{
    static const char* const titles[] = {"Inbox – 收件箱", "Quarterly report.xlsx", "Terminal — zsh", "Design review",
                                         "Release notes", "日程安排", "Photos", "README.md"};
    std::vector<AXWindowInfo> out;
    for (int i = 0; i < count; ++i) {
        AXWindowInfo card;
        card.windowID = uint32_t(101 + i);
        card.title = QString::fromUtf8(titles[i % std::size(titles)]);
        card.owner.pid = 501;
        out.push_back(card);
    }
    return out;
}

// The open panel and its dots, at their current alphas, over the desktop colours of the appearance.
QImage composite(AppWindowSwitcher& s, bool dark)
{
    const platform::ScreenRect panel = s.switcherWindow->window().frame();
    platform::ScreenRect area = panel;
    if (s.pageDotsWindow) area.y = s.pageDotsWindow->frame().minY(), area.height = panel.maxY() - area.y;
    QImage image(int(area.width + 2 * kMargin), int(area.height + 2 * kMargin), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient backdrop(0, 0, image.width(), image.height());
    backdrop.setColorAt(0, dark ? QColor(32, 40, 62) : QColor(196, 214, 236));
    backdrop.setColorAt(1, dark ? QColor(58, 34, 60) : QColor(236, 212, 200));
    p.fillRect(image.rect(), backdrop);
    // Screen rectangles (y up) into the picture (y down).
    auto place = [&](const platform::ScreenRect& r) {
        return QPointF(kMargin + r.x - area.x, kMargin + area.maxY() - r.maxY());
    };
    p.setOpacity(s.switcherWindow->window().alphaValue());
    p.drawImage(place(panel), s.switcherWindow->render(1.0));
    if (s.pageDotsWindow && s.pageDotsHostingView) {
        p.setOpacity(s.pageDotsWindow->alphaValue());
        p.translate(place(s.pageDotsWindow->frame()));
        s.pageDotsHostingView->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return image;
}

// What a session's close does to the panel, its overlays and dots, in its least form.
void closePanel(AppWindowSwitcher& s)
{
    s.hideOverlayWindows();
    s.hidePageDots(true);
    s.switcherHostingView = nullptr;
    if (s.switcherWindow) s.switcherWindow->window().orderOut();
    s.switcherWindow.reset();
}

struct Picture {
    const char* name;
    int cards;
    int selected;
    bool glass;
    bool dark;
    bool floatTitles;
};

const TourStepRegistrar switcherPanelStep(300, QStringLiteral("switcher-panel"), [](TourContext& tour) {
    const Picture pictures[] = {
        {"switcher-panel-1-card", 1, 0, true, true, false},
        {"switcher-panel-7-cards", 7, 2, true, true, false},
        {"switcher-panel-16-cards-dots", 16, 5, true, true, false},
        {"switcher-panel-float-titles", 7, 2, true, true, true},
        {"switcher-panel-glass-light", 7, 1, true, false, false},
        {"switcher-panel-plain-dark", 7, 1, false, true, false},
        {"switcher-panel-plain-light", 7, 1, false, false, false},
    };
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const QString glassKey = QStringLiteral("switcher.glassPanelEnabled");
    const QString styleKey = QStringLiteral("switcher.titleStyle");
    for (const Picture& picture : pictures) {
        defaults::set(glassKey, platform::Value(picture.glass));
        if (picture.floatTitles) defaults::set(styleKey, platform::Value("float"));
        tour.desktop().setAppearance(picture.dark ? screens::Appearance::dark : screens::Appearance::light);
        s.currentWindows = cards(picture.cards);
        s.currentThumbnails.clear();
        for (int i = 0; i < picture.cards; ++i) s.currentThumbnails.emplace_back(thumbnail(i));
        s.currentIndex = picture.selected;
        s.showSwitcherPanel();
        tour.environment().fastForwardBy(1.0);
        if (!s.switcherWindow || (picture.cards > 15) != bool(s.pageDotsWindow)) {
            tour.fail();
            closePanel(s);
            continue;
        }
        QLabel sheet;
        sheet.setPixmap(QPixmap::fromImage(composite(s, picture.dark)));
        sheet.resize(sheet.pixmap().size());
        tour.saveScreenshot(sheet, QString::fromLatin1(picture.name));
        closePanel(s);
        defaults::remove(styleKey);
    }
    // Leave the settings, the switcher and the screen as they were for the steps that follow.
    defaults::remove(glassKey);
    s.currentWindows.clear();
    s.currentThumbnails.clear();
    s.currentIndex = 0;
    tour.desktop().setAppearance(screens::Appearance::light);
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
