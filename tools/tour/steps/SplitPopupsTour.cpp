// The split popups as the user meets them over Mail's panel: the classic popup of four miniature
// screens with its quick-key captions and the preview of the highlighted layout behind the panel,
// in the dark and the light appearance; then the ring at the pointer with no size, with a size (and
// its preview) and with an axis bar.

#include "platform/defaults/Defaults.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/KeyCodes.h"
#include "platform/screens/Panel.h"
#include "platform/screens/Screen.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowRenderer.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "split/RadialSplitSelection.h"
#include "split/SplitLayoutSelection.h"
#include "split/SplitPanels.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelContent.h"
#include "switcher/SplitController.h"
#include "tour/SwitcherPanelPicture.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace velmor::tour {

namespace {

// The display as the user sees it with the split popup open, at half size: the preview, the
// switcher panel and the popup, each at its frame and alpha of now.
QImage splitScreenPicture(AppWindowSwitcher& s, bool dark)
{
    // With no screen listed, a 1440 by 900 area at the origin stands in, so the picture still gets
    // a size: 720 by 450 pixels at half scale.
    const std::vector<screens::Screen> all = screens::screens();
    const platform::ScreenRect area = all.empty() ? platform::ScreenRect{0, 0, 1440, 900} : all.front().frame;
    constexpr double scale = 0.5;
    QImage image(int(area.width * scale), int(area.height * scale), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The backdrop is filled before the painter is scaled, so its gradient runs in image pixels
    // and covers the whole, still uninitialised image. Everything drawn after the scale call is
    // given in screen points.
    QLinearGradient backdrop(0, 0, image.width(), image.height());
    backdrop.setColorAt(0, dark ? QColor(32, 40, 62) : QColor(196, 214, 236));
    backdrop.setColorAt(1, dark ? QColor(58, 34, 60) : QColor(236, 212, 200));
    p.fillRect(image.rect(), backdrop);
    p.scale(scale, scale);
    // Screen frames count y upward and the painter counts it downward, so a frame's top edge is
    // measured from the top of the display. On a 900 point high area at the origin, a panel whose
    // maxY is 400 lands 500 points down.
    const auto place = [&](const platform::ScreenRect& r) { return QPointF(r.x - area.x, area.maxY() - r.maxY()); };
    // A missing panel or view is skipped, so the same calls serve both popup styles whichever of
    // them is open. Save and restore keep one panel's translation from shifting the next.
    const auto drawPanel = [&](const screens::Panel* panel, QWidget* content) {
        if (!panel || !content) return;
        p.save();
        p.translate(place(panel->frame()));
        SplitPanels::drawContent(p, *panel, *content);
        p.restore();
    };
    // The drawing order is the stacking order: the preview goes first so that the switcher panel
    // covers it, and the popup and the ring go last, on top of both.
    drawPanel(s.split().previewPanel(), s.split().previewView());
    if (s.switcherWindow()) {
        p.save();
        // The window's alpha of this moment applies to the whole panel picture, and the restore
        // below keeps it from fading the popup drawn next.
        p.setOpacity(s.switcherWindow()->window().alphaValue());
        p.drawImage(QRectF(place(s.switcherWindow()->window().frame()),
                           QSizeF(s.switcherWindow()->window().frame().width, s.switcherWindow()->window().frame().height)),
                    s.switcherWindow()->render(1.0));
        p.restore();
    }
    drawPanel(s.split().layoutPopupPanel(), s.split().layoutPopupView());
    drawPanel(s.split().ringPanel(), s.split().ringView());
    return image;
}

// The ring alone at twice its size over the desktop colours, 24 points of them around it.
QImage ringPicture(AppWindowSwitcher& s, bool dark)
{
    // Without a ring the picture still has a size: a side of 168 plus two margins of 24 gives 216
    // points, or 432 pixels at twice the size.
    constexpr double scale = 2, margin = 24;
    QWidget* ring = s.split().ringView();
    const QSize side = ring ? ring->size() : QSize(168, 168);
    QImage image(int((side.width() + 2 * margin) * scale), int((side.height() + 2 * margin) * scale), QImage::Format_ARGB32_Premultiplied);
    // The ratio is set before the painter is opened, so the gradient, the margin and the ring
    // below are all given in points while the image holds twice as many pixels.
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    QLinearGradient backdrop(0, 0, side.width() + 2 * margin, side.height() + 2 * margin);
    backdrop.setColorAt(0, dark ? QColor(32, 40, 62) : QColor(196, 214, 236));
    backdrop.setColorAt(1, dark ? QColor(58, 34, 60) : QColor(236, 212, 200));
    p.fillRect(QRectF(0, 0, side.width() + 2 * margin, side.height() + 2 * margin), backdrop);
    p.translate(margin, margin);
    // Only the children flag is passed, so the ring's own window background is not painted over
    // the gradient.
    if (ring) ring->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    // Back at a ratio of 1, each pixel counts as one point in the label that savePicture fills.
    // Left at 2, the label would draw the ring at half this size.
    image.setDevicePixelRatio(1);
    return image;
}

// A screenshot is taken of a widget, so the finished image goes into a label resized to exactly
// the pixmap, with no border around it.
bool savePicture(TourContext& tour, const QImage& image, const QString& name)
{
    QLabel sheet;
    sheet.setPixmap(QPixmap::fromImage(image));
    sheet.resize(sheet.pixmap().size());
    return tour.saveScreenshot(sheet, name);
}

const TourStepRegistrar splitPopupsStep(345, QStringLiteral("split-popups"), [](TourContext& tour) {
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    sim::Desktop& desktop = tour.desktop();
    // Both halves of the step change the desktop's appearance, so the one found here is kept to be
    // put back at the end.
    const screens::Appearance before = screens::effectiveAppearance();
    defaults::set(QStringLiteral("switcherSplitQuickKey.enabled"), platform::Value(true));
    defaults::set(QStringLiteral("switcher.splitLayoutStyle"), platform::Value("classic"));
    sim::EventsBackend& keyboard = holdCommandOverMailHotKey(tour);

    for (const bool dark : {true, false}) {
        desktop.setAppearance(dark ? screens::Appearance::dark : screens::Appearance::light);
        // The key goes down and up again while command stays held. Command is released only at the
        // end of the step, after the last session is closed.
        keyboard.keyDown(events::key::k1);
        tour.environment().runUntilIdle();
        keyboard.keyUp(events::key::k1);
        tour.environment().fastForwardBy(0.5);
        if (!s.switcherWindow() || s.session().cards().empty()) return tour.fail();
        // The session's thumbnails are replaced by freshly rendered window pictures. The loop
        // stops at the shorter of the two lists, as each index is used in both, and the reload
        // after it makes the panel take up the new pictures.
        for (size_t i = 0; i < s.session().cards().size() && i < s.session().thumbnails().size(); ++i)
            s.session().thumbnailsForTesting()[i] = sim::WindowRenderer::render(s.session().cards()[i].windowID, QSize(448, 330));
        s.panelContent().reloadSwitcherContent(false);
        s.split().handleSplitKey(false);
        s.split().handleSplitKey(false); // one step on, so the highlight and the preview have moved
        tour.environment().fastForwardBy(0.4);
        if (!s.split().layoutPopupPanel()) return tour.fail();
        savePicture(tour, splitScreenPicture(s, dark), dark ? QStringLiteral("split-classic-dark") : QStringLiteral("split-classic-light"));
        // The popup is closed before the switcher that it belongs to, and half a second of virtual
        // time passes before the next appearance presses the key again.
        s.split().closeSplitLayoutPopup(true);
        s.closeSwitcher();
        tour.environment().fastForwardBy(0.5);
    }

    // The style changes between sessions, so the same split key that brought up the classic popup
    // now brings up the ring.
    defaults::set(QStringLiteral("switcher.splitLayoutStyle"), platform::Value("radial"));
    desktop.setAppearance(screens::Appearance::dark);
    // The pointer is placed before the ring opens, because the ring appears where the pointer is.
    desktop.events().moveMouse({900, 420});
    keyboard.keyDown(events::key::k1);
    tour.environment().runUntilIdle();
    keyboard.keyUp(events::key::k1);
    tour.environment().fastForwardBy(0.5);
    if (!s.switcherWindow()) return tour.fail();
    s.split().handleSplitKey(false);
    tour.environment().fastForwardBy(0.3);
    // The selection is checked along with the panel because it is dereferenced below to set the
    // axis.
    if (!s.split().ringPanel() || !s.split().ringSelection()) return tour.fail();
    savePicture(tour, ringPicture(s, true), QStringLiteral("split-ring-no-size"));
    s.split().handleSplitKey(false); // halfWidth
    tour.environment().fastForwardBy(0.4);
    // One state gives two pictures: the ring close up, then the whole display with the preview
    // that the chosen size brings.
    savePicture(tour, ringPicture(s, true), QStringLiteral("split-ring-size"));
    savePicture(tour, splitScreenPicture(s, true), QStringLiteral("split-ring-preview"));
    // The axis is set on the selection itself rather than through the split key, and a tenth of a
    // second passes before the ring is drawn again.
    s.split().ringSelection()->setAxis(RadialSplitAxis::height);
    tour.environment().fastForwardBy(0.1);
    savePicture(tour, ringPicture(s, true), QStringLiteral("split-ring-axis"));

    s.split().closeSplitLayoutPopup(true);
    s.closeSwitcher();
    keyboard.releaseModifiers(events::kCommandFlag);
    tour.environment().fastForwardBy(1.0);
    // The two settings are removed, not written back, so both return to being unset whatever they
    // held before the step.
    defaults::remove(QStringLiteral("switcherSplitQuickKey.enabled"));
    defaults::remove(QStringLiteral("switcher.splitLayoutStyle"));
    desktop.setAppearance(before);
    DockLaunchHotkeyManager::shared().registerAll({});
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
