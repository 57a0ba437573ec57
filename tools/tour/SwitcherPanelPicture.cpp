/*
 * Builds one image of an open switcher panel from separately rendered parts and turns it into a
 * tour screenshot. switcherPanelPicture first grows a screen rectangle around the panel, page
 * dots, floating title and running close effects, then paints each part where its window's frame
 * puts it. saveSwitcherPanel hands the result to TourContext in a QLabel. The hot key helpers
 * bring the simulated keyboard to the state from which a single key-down opens the panel, and the
 * demo functions supply cards and thumbnails that come out the same on each run.
 */
#include "tour/SwitcherPanelPicture.h"

#include "launcher/DockLaunchHotkeyManager.h"
#include "model/AXWindowInfo.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/KeyCodes.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "switcher-views/SwitcherCloseEffect.h"
#include "switcher-views/SwitcherCloseEffectPanel.h"
#include "switcher-views/SwitcherCloseEffectToken.h"
#include "switcher-views/SwitcherCloseEffectView.h"
#include "switcher-views/SwitcherFloatTooltipView.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/PanelWindows.h"
#include "tour/TourContext.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace velmor::tour {

namespace {

constexpr double kMargin = 40;

} // namespace

// Window numbers keep rising while the titles repeat after eight: card 8 has windowID 109 and the
// title of card 0. A count of zero gives an empty list.
std::vector<AXWindowInfo> demoCards(int count)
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

// The hue moves 47 degrees per index and wraps at 360, so index 8 gets 376 % 360 = 16. The grey
// rows cycle through widths of 240, 190 and 140.
QImage demoThumbnail(int index)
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

QImage switcherPanelPicture(AppWindowSwitcher& s, bool dark, SwitcherPanel* shown)
{
    if (!shown) shown = s.switcherWindow().get();
    const platform::ScreenRect panel = shown->window().frame();
    platform::ScreenRect area = panel;
    // Screen y points up, so minY is the bottom edge: the area is extended down to the dots while
    // its top stays at the panel's. With a panel from 300 to 500 and dots starting at 270, y
    // becomes 270 and the height 230.
    if (s.panelWindows().pageDotsWindow()) area.y = s.panelWindows().pageDotsWindow()->frame().minY(), area.height = panel.maxY() - area.y;
    // The floating title may stand above the panel.
    if (s.panelWindows().floatTooltipWindow()) area.height = std::max(area.maxY(), s.panelWindows().floatTooltipWindow()->frame().maxY()) - area.y;
    // A close effect's pieces may fly beyond the panel.
    std::vector<const SwitcherCloseEffectPanel*> effects;
    // Collected once, so that the frames that size the picture and the panels drawn last are the
    // same set.
    for (const auto& token : SwitcherCloseEffect::runningTokens())
        if (token->panel && token->panel->window().isVisible()) effects.push_back(token->panel.get());
    for (const SwitcherCloseEffectPanel* effect : effects) {
        const platform::ScreenRect f = effect->window().frame();
        // Both minima are taken before area is replaced, because the new width and height are
        // measured from them.
        const double minX = std::min(area.minX(), f.minX()), minY = std::min(area.minY(), f.minY());
        area = {minX, minY, std::max(area.maxX(), f.maxX()) - minX, std::max(area.maxY(), f.maxY()) - minY};
    }
    QImage image(int(area.width + 2 * kMargin), int(area.height + 2 * kMargin), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient backdrop(0, 0, image.width(), image.height());
    backdrop.setColorAt(0, dark ? QColor(32, 40, 62) : QColor(196, 214, 236));
    backdrop.setColorAt(1, dark ? QColor(58, 34, 60) : QColor(236, 212, 200));
    p.fillRect(image.rect(), backdrop);
    // Screen rectangles (y up) into the picture (y down).
    auto place = [&](const platform::ScreenRect& r) {
        // Measures down from the area's top edge. With the area's maxY at 500, a frame whose maxY
        // is 500 lands at y 40, just inside the margin, and one whose maxY is 290 lands at 250.
        return QPointF(kMargin + r.x - area.x, kMargin + area.maxY() - r.maxY());
    };
    // Opacity stays set on the painter, so each part below sets its own before drawing.
    p.setOpacity(shown->window().alphaValue());
    p.drawImage(place(panel), shown->render(1.0));
    if (s.panelWindows().pageDotsWindow() && s.panelWindows().pageDotsHostingView()) {
        p.setOpacity(s.panelWindows().pageDotsWindow()->alphaValue());
        p.translate(place(s.panelWindows().pageDotsWindow()->frame()));
        // Passing only DrawChildren leaves out the view's window background, so the backdrop shows
        // through around the dots.
        s.panelWindows().pageDotsHostingView()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        // Without the reset, the next translate would add to this one and shift the floating
        // title.
        p.resetTransform();
    }
    if (s.panelWindows().floatTooltipWindow() && s.panelWindows().floatTooltipHostingView()) {
        p.setOpacity(s.panelWindows().floatTooltipWindow()->alphaValue());
        p.translate(place(s.panelWindows().floatTooltipWindow()->frame()));
        s.panelWindows().floatTooltipHostingView()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        p.resetTransform();
    }
    for (const SwitcherCloseEffectPanel* effect : effects) {
        p.setOpacity(effect->window().alphaValue());
        p.drawImage(place(effect->window().frame()), effect->contentView().renderImage(1.0));
    }
    return image;
}

bool saveSwitcherPanel(TourContext& tour, AppWindowSwitcher& s, const QString& name, SwitcherPanel* panel, bool dark)
{
    // switcherPanelPicture dereferences the panel it is given or the switcher's own, so one of
    // them must exist before it is called.
    if (!panel && !s.switcherWindow()) return false;
    QLabel sheet;
    sheet.setPixmap(QPixmap::fromImage(switcherPanelPicture(s, dark, panel)));
    // The label takes the pixmap's exact size, so the grab neither crops the picture nor adds a
    // border.
    sheet.resize(sheet.pixmap().size());
    return tour.saveScreenshot(sheet, name);
}

// The app is taken by value, so setting its modifiers leaves the caller's copy alone. The returned
// keyboard still has ⌘ down; releasing it is up to the caller.
sim::EventsBackend& holdCommandOverHotKey(TourContext& tour, DockApp app)
{
    app.modifiers = events::kCommandFlag;
    DockLaunchHotkeyManager::shared().registerAll({app});
    tour.environment().fastForwardBy(0.5);
    sim::EventsBackend& keyboard = tour.desktop().events();
    keyboard.pressModifiers(events::kCommandFlag);
    // Work that the modifier press has made due runs here, before the caller sends the key-down.
    tour.environment().runUntilIdle();
    return keyboard;
}

sim::EventsBackend& holdCommandOverMailHotKey(TourContext& tour)
{
    DockApp mail;
    mail.name = QStringLiteral("Mail");
    mail.bundleID = QStringLiteral("com.apple.mail");
    mail.path = QStringLiteral("/Applications/Mail.app");
    mail.keyCode = events::key::k1;
    return holdCommandOverHotKey(tour, mail);
}

} // namespace velmor::tour
