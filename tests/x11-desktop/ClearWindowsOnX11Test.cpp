// Our clear and rounded windows on a real X11 desktop, read from the screen as the user sees it (the
// test desktop's framebuffer), without a compositing manager (openbox alone, the shared desktop) and
// with one (xcompmgr, on a desktop of the test's own): the main window over an xterm whose content
// changes while it is open, the classic split popup with its preview, the split ring, a close effect
// and the tutorial. What each shows is compared with a picture of the screen before it showed: none
// shows black where it draws nothing (the root is painted a colour of the test's own, so black is
// ours), none reaches past its rounded outline, and what lies around one stays live. A failing test
// keeps the pictures it compared.

#include "VelmorOnX11.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace velmor::x11::endtoend {

namespace {

constexpr QRgb kRootColour = 0x4a6a8a;
constexpr QRgb kTermGreen = 0x2a7a3a, kTermPurple = 0x8a3aaa;

bool blackPixel(QRgb pixel) { return qRed(pixel) <= 8 && qGreen(pixel) <= 8 && qBlue(pixel) <= 8; }
bool sameRgb(QRgb a, QRgb b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }
// Within a few levels in every channel: neighbours on a gradient.
bool nearColour(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 && std::abs(qBlue(a) - qBlue(b)) <= 12;
}
QString rectText(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The test desktop without a compositing manager (the shared one), or one of its own with xcompmgr.
class ClearWindowsOnX11 : public VelmorOnX11, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && !qEnvironmentVariableIsEmpty("DISPLAY")) {
            desktop = std::make_unique<PrivateTestDesktop>(QStringList{QStringLiteral("VELMOR_X11_COMPOSITOR=1")});
            ASSERT_TRUE(desktop->started()) << desktop->error().toStdString();
        }
        VelmorOnX11::SetUp();
        if (!user) return;
        paintRoot(kRootColour);
    }
    void TearDown() override
    {
        if (user) paintRoot(0);
        VelmorOnX11::TearDown();
        desktop.reset();
    }

    // The root window's background, as a desktop's wallpaper; a compositing manager paints it too.
    void paintRoot(QRgb colour)
    {
        xcb_connection_t* c = user->raw();
        const uint32_t pixel = colour & 0xFFFFFF;
        xcb_change_window_attributes(c, user->root(), XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(c, 0, user->root(), 0, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

    // The screen in `area` once it has stopped changing for longer than a fade takes (a compositing
    // manager draws the steps of one some milliseconds apart): fades and first paints are over.
    QImage settledPicture(const QRect& area = {})
    {
        QImage last = screenPicture(area);
        QElapsedTimer unchanged;
        unchanged.start();
        const bool settled = waitUntil(QStringLiteral("the screen settles"),
                                       [&] {
                                           QImage now = screenPicture(area);
                                           if (now != last) {
                                               last = std::move(now);
                                               unchanged.restart();
                                           }
                                           return unchanged.elapsed() >= 500;
                                       },
                                       [] { return QString(); });
        EXPECT_TRUE(settled);
        return last;
    }

    // How a window's rounded corners are checked: against the picture before it showed, against the
    // pixel just outside each corner (where what lies under the window changed meanwhile, as under
    // a translucent panel that a preview came under), or not at all (no rounded corners).
    enum class Corners { asBefore, asAround, unchecked };

    // `after` compared with `before` over `frame`, a window of ours shown in between: it drew there
    // (some pixels changed), shows black nowhere it did not before, and its corners show what lies
    // there (a rounded outline is cut, no box around it). Pixels outside the screen are left out.
    void expectDrawnWithin(const QImage& before, const QImage& after, QRect frame, const QString& what,
                           Corners corners = Corners::asBefore)
    {
        const QRect whole = frame;
        frame &= before.rect();
        ASSERT_FALSE(frame.isEmpty()) << what.toStdString();
        int changed = 0, newBlack = 0;
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x) {
                const QRgb was = before.pixel(x, y), is = after.pixel(x, y);
                if (sameRgb(was, is)) continue;
                ++changed;
                if (blackPixel(is) && !blackPixel(was)) ++newBlack;
            }
        const int area = frame.width() * frame.height();
        EXPECT_GT(changed, area / 20) << what.toStdString() << " shows nothing over " << rectText(frame).toStdString();
        EXPECT_LE(newBlack, area / 500) << what.toStdString() << " shows black: " << newBlack << " pixels over "
                                        << rectText(frame).toStdString();
        if (corners == Corners::unchecked) return;
        // Each corner with the way out of the frame from it.
        const std::pair<QPoint, QPoint> cornersOut[] = {{whole.topLeft(), {-1, -1}},
                                                        {whole.topRight(), {1, -1}},
                                                        {whole.bottomLeft(), {-1, 1}},
                                                        {whole.bottomRight(), {1, 1}}};
        for (const auto& [corner, out] : cornersOut) {
            if (!frame.contains(corner)) continue;
            const QRgb is = after.pixel(corner);
            const QPoint beside = corner + out;
            const bool asExpected = corners == Corners::asBefore
                                        ? sameRgb(before.pixel(corner), is)
                                        : !after.rect().contains(beside) || nearColour(after.pixel(beside), is);
            EXPECT_TRUE(asExpected) << what.toStdString() << " reaches its corner " << corner.x() << "," << corner.y() << ": "
                                    << QString::number(is & 0xFFFFFF, 16).toStdString() << " where "
                                    << QString::number((corners == Corners::asBefore ? before.pixel(corner) : after.pixel(beside)) & 0xFFFFFF, 16)
                                           .toStdString()
                                    << " lies";
        }
    }

    // How many pixels differ between two pictures of one area outside `spared`.
    static int changedOutside(const QImage& before, const QImage& after, const QRegion& spared)
    {
        int changed = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (!sameRgb(before.pixel(x, y), after.pixel(x, y)) && !spared.contains(QPoint(x, y))) ++changed;
        return changed;
    }

    // The windows velmor shows now that it did not in `earlier`.
    std::vector<Panel> shownSince(const std::vector<Panel>& earlier) const
    {
        std::vector<Panel> added;
        for (const Panel& w : velmorWindows())
            if (std::none_of(earlier.begin(), earlier.end(), [&](const Panel& e) { return e.window == w.window; })) added.push_back(w);
        return added;
    }
    static int stackIndex(const std::vector<Panel>& bottomToTop, xcb_window_t window)
    {
        const auto at = std::find_if(bottomToTop.begin(), bottomToTop.end(), [&](const Panel& p) { return p.window == window; });
        return at == bottomToTop.end() ? -1 : int(at - bottomToTop.begin());
    }

    // Three ordinary xterms over the screen's middle, then velmor, as a login item.
    void startDesktop()
    {
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(startXterm(QStringLiteral("term %1").arg(i + 1), QStringLiteral("#2a7a3a"), 80 + 520 * i, 300 + 90 * i),
                      xcb_window_t(XCB_NONE));
        ASSERT_TRUE(startVelmor());
    }
    // Super+Tab, then Tab to the second card once the panel holds the keyboard.
    void openPanelOnSecondCard()
    {
        press(kSuperL);
        tap(kTab);
        ASSERT_TRUE(waitForPanel(&shown));
        ASSERT_TRUE(waitUntil(QStringLiteral("the panel holds the keyboard"), [&] { return keyboardHeldElsewhere(); },
                              [&] { return describeDesktop(); }));
        tap(kTab);
    }
    // The panel on the second card as the screen shows it once settled (kept as "panel"), and
    // velmor's windows then; `key` pressed after.
    struct BeforeKey {
        QImage withPanel;
        std::vector<Panel> windows;
    };
    BeforeKey pressOverThePanel(events::KeySymbol key)
    {
        BeforeKey before;
        openPanelOnSecondCard();
        if (HasFatalFailure()) return before;
        before.withPanel = settledPicture();
        keepPicture(QStringLiteral("panel"), before.withPanel);
        before.windows = velmorWindows();
        tap(key);
        return before;
    }
    void endSession()
    {
        tap(kEscape);
        tap(kEscape);
        release(kSuperL);
        EXPECT_TRUE(waitForNoPanel());
    }
    QString compositing() const { return GetParam() ? QStringLiteral("with a compositor") : QStringLiteral("without a compositor"); }

    std::unique_ptr<PrivateTestDesktop> desktop;
    Panel shown;
};

std::string compositingName(const ::testing::TestParamInfo<bool>& param) { return param.param ? "WithCompositor" : "WithoutCompositor"; }

INSTANTIATE_TEST_SUITE_P(Compositing, ClearWindowsOnX11, ::testing::Bool(), compositingName);

// The main window over an xterm in the screen's middle: what it draws (the dock and the permission
// hint) shows over the xterm, and around it the xterm shows, live: a change of its colour while the
// window is open reaches the screen there, and what the window draws stays as it was.
TEST_P(ClearWindowsOnX11, TheMainWindowLeavesTheDesktopAroundWhatItDrawsLive)
{
    const QString typed = home.folder(QStringLiteral("term-input"));
    {
        QFile input(typed);
        ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    }
    // Over the middle of the screen, where the dock and the hint lie.
    const xcb_window_t term = startXterm(QStringLiteral("term live"), QStringLiteral("#2a7a3a"), 715, 370, kOrdinaryXterm,
                                         {QStringLiteral("tail"), QStringLiteral("-f"), typed});
    ASSERT_NE(term, xcb_window_t(XCB_NONE));
    const QRect area = clientArea(term);
    const QImage before = settledPicture(area);
    keepPicture(QStringLiteral("before"), before);
    // Ours: the pixels that are not the xterm's (but for its cursor, which was there before).
    const auto drawnBounds = [&](const QImage& picture, QRgb background) {
        QRect bounds;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (!sameRgb(picture.pixel(x, y), background) && sameRgb(before.pixel(x, y), kTermGreen))
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    };
    ASSERT_TRUE(startVelmor(false));
    const auto drawnArea = [&] {
        const QRect bounds = drawnBounds(screenPicture(area), kTermGreen);
        return bounds.width() * bounds.height();
    };
    ASSERT_TRUE(waitUntil(QStringLiteral("the dock and the hint show over the xterm"), [&] { return drawnArea() > 20000; },
                          [&] { return QStringLiteral("%1 pixels drawn over; ").arg(drawnArea()) + describeDesktop(); }));
    const QImage open = settledPicture(area);
    keepPicture(QStringLiteral("open"), open);
    const QRect drawn = drawnBounds(open, kTermGreen);
    expectDrawnWithin(before, open, drawn, QStringLiteral("the main window ") + compositing());

    QFile input(typed);
    ASSERT_TRUE(input.open(QIODevice::Append));
    input.write("\033]11;#8a3aaa\007"); // the xterm's background colour
    input.close();
    const auto changedPixels = [&] { return spotOf(screenPicture(area), kTermPurple).pixels; };
    // All of the xterm around what the window draws, short of the cursor's cell.
    const int around = area.width() * area.height() - drawn.width() * drawn.height() - 200;
    EXPECT_TRUE(waitUntil(QStringLiteral("the xterm's change shows around the main window"), [&] { return changedPixels() >= around; },
                          [&] { return QStringLiteral("%1 of %2 pixels changed").arg(changedPixels()).arg(around); }));
    const QImage changed = settledPicture(area);
    keepPicture(QStringLiteral("changed"), changed);
    // Within the few pixels where a soft shadow's faintest edge shows over one colour and not the other.
    const QRect drawnOverPurple = drawnBounds(changed, kTermPurple);
    EXPECT_LE((drawnOverPurple.topLeft() - drawn.topLeft()).manhattanLength(), 6) << rectText(drawnOverPurple).toStdString();
    EXPECT_LE((drawnOverPurple.bottomRight() - drawn.bottomRight()).manhattanLength(), 6) << rectText(drawnOverPurple).toStdString()
        << ": what the window draws does not depend on what lies under it";
}

// The classic popup over the panel, with the preview of the left half under both: the preview shows
// where the window will go, the popup and the panel over it, nothing black and no corner drawn.
TEST_P(ClearWindowsOnX11, TheClassicSplitPopupShowsOverThePanelAndItsPreviewUnderBoth)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    BeforeKey before;
    ASSERT_NO_FATAL_FAILURE(before = pressOverThePanel(kSplitKey));
    const QImage& withPanel = before.withPanel;
    const std::vector<Panel>& beforePopup = before.windows;
    ASSERT_TRUE(waitUntil(QStringLiteral("the split popup opens"), [&] { return velmorLog().contains(QStringLiteral("分屏布局弹窗弹出")); },
                          [&] { return velmorLog().right(600); }));
    std::vector<Panel> added;
    ASSERT_TRUE(waitUntil(QStringLiteral("the popup and the preview are mapped"),
                          [&] { return (added = shownSince(beforePopup)).size() >= 2; }, [&] { return describeDesktop(); }));
    ASSERT_EQ(added.size(), 2u) << describeDesktop().toStdString();
    // The preview is the larger: the left half of the screen and a margin for its shadow.
    const Panel preview = added[0].frame.width() > added[1].frame.width() ? added[0] : added[1];
    const Panel popup = added[0].window == preview.window ? added[1] : added[0];
    // What shows of the preview: above the panel, inside its margin. Its first paint takes a while
    // (the theme's blobs are drawn once, large and blurred), longer than the screen stays unchanged.
    const QRect inner = preview.frame.adjusted(24, 24, -24, -24) & withPanel.rect();
    const QRect abovePanel(inner.topLeft(), QPoint(inner.right(), shown.frame.top() - 1));
    const auto previewShows = [&] { return screenPicture(abovePanel) != withPanel.copy(abovePanel); };
    ASSERT_TRUE(waitUntil(QStringLiteral("the preview shows"), previewShows, [&] { return describeDesktop(); }));
    const QImage withPopup = settledPicture();
    keepPicture(QStringLiteral("popup"), withPopup);
    const std::vector<Panel> windows = velmorWindows();
    EXPECT_LT(stackIndex(windows, preview.window), stackIndex(windows, shown.window)) << "the preview lies under the panel";
    EXPECT_LT(stackIndex(windows, preview.window), stackIndex(windows, popup.window)) << "and under the popup";
    EXPECT_GT(stackIndex(windows, popup.window), stackIndex(windows, shown.window)) << "the popup lies over the panel";
    // Under a compositor the translucent panel shows the preview that came under it.
    expectDrawnWithin(withPanel, withPopup, popup.frame, QStringLiteral("the popup ") + compositing(),
                      GetParam() ? Corners::asAround : Corners::asBefore);
    expectDrawnWithin(withPanel, withPopup, abovePanel, QStringLiteral("the preview above the panel ") + compositing(),
                      Corners::unchecked);
    endSession();
}

// The ring at the pointer over an xterm: the ring alone shows, cut to its round outline; its
// placeholder for the preview, clear until a size is chosen, shows nothing anywhere.
TEST_P(ClearWindowsOnX11, TheSplitRingShowsAloneAndRound)
{
    setSetting(QStringLiteral("switcher.splitLayoutStyle"), platform::Value(QStringLiteral("radial")));
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    movePointer(300, 420); // over the first xterm, outside the panel
    BeforeKey before;
    ASSERT_NO_FATAL_FAILURE(before = pressOverThePanel(kSplitKey));
    const QImage& withPanel = before.withPanel;
    const std::vector<Panel>& beforeRing = before.windows;
    std::optional<Panel> ring;
    ASSERT_TRUE(waitUntil(QStringLiteral("the ring shows at the pointer"),
                          [&] {
                              for (const Panel& w : shownSince(beforeRing))
                                  if (w.frame.contains(QPoint(300, 420)) && w.frame.width() < 400) ring = w;
                              return ring.has_value();
                          },
                          [&] { return describeDesktop(); }));
    const QImage withRing = settledPicture();
    keepPicture(QStringLiteral("ring"), withRing);
    expectDrawnWithin(withPanel, withRing, ring->frame, QStringLiteral("the ring ") + compositing());
    // The pointer is drawn in the picture too.
    const QRegion spared = QRegion(ring->frame) + QRegion(shown.frame) + QRegion(QRect(280, 400, 60, 60));
    const int elsewhere = changedOutside(withPanel, withRing, spared);
    EXPECT_LT(elsewhere, 200) << "pixels changed beside the ring and the panel";
    endSession();
}

// The close effect over the panel: whatever it draws as the card goes, it draws no box, neither on
// the panel nor past its edge.
TEST_P(ClearWindowsOnX11, ACloseEffectShowsNoBox)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    BeforeKey before;
    ASSERT_NO_FATAL_FAILURE(before = pressOverThePanel(kCloseKey));
    const QImage& withPanel = before.withPanel;
    const std::vector<Panel>& beforeEffect = before.windows;
    std::vector<QImage> seen;
    std::optional<Panel> effect;
    ASSERT_TRUE(waitUntil(QStringLiteral("the close effect shows"),
                          [&] {
                              for (const Panel& w : shownSince(beforeEffect))
                                  if (w.frame.intersects(shown.frame) && w.frame != shown.frame) effect = w;
                              return effect.has_value();
                          },
                          [&] { return describeDesktop(); }));
    // Its frames while it shows.
    while (seen.size() < 8 && shownSince(beforeEffect).size() > 0) seen.push_back(screenPicture());
    ASSERT_FALSE(seen.empty()) << "the effect ended before a picture of it";
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        int newBlack = 0;
        const QRect frame = effect->frame & withPanel.rect();
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x)
                if (blackPixel(seen[i].pixel(x, y)) && !blackPixel(withPanel.pixel(x, y))) ++newBlack;
        keepPicture(QStringLiteral("effect-%1").arg(i), seen[i]);
        EXPECT_LE(newBlack, frame.width() * frame.height() / 100) << "black over the effect's frame " << rectText(frame).toStdString();
    }
    endSession();
}

// The tutorial's bubble, shown at a normal start once a launcher app has a hot key: its rounded card,
// nothing around it.
TEST_P(ClearWindowsOnX11, TheTutorialShowsItsRoundedCardAlone)
{
    DockApp app;
    app.bundleID = QStringLiteral("xterm");
    app.name = QStringLiteral("XTerm");
    app.path = QStringLiteral("/usr/bin/xterm");
    app.keyCode = events::key::k1;
    app.modifiers = events::kOptionFlag;
    app.keyDisplay = QStringLiteral("⌥1");
    addLauncherApp(app);
    home.remove(QStringLiteral("app.firstLaunchHintShown"));
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(startXterm(QStringLiteral("term %1").arg(i + 1), QStringLiteral("#2a7a3a"), 40 + 620 * i, 20), xcb_window_t(XCB_NONE));
    const QImage before = settledPicture();
    keepPicture(QStringLiteral("before"), before);
    ASSERT_TRUE(startVelmor(false));
    std::optional<Panel> bubble;
    ASSERT_TRUE(waitUntil(QStringLiteral("the tutorial shows"),
                          [&] {
                              const std::vector<Panel> ours = velmorWindows();
                              if (!ours.empty()) bubble = ours.back();
                              return bubble.has_value();
                          },
                          [&] { return describeDesktop(); }, kProgramStartWait));
    const QImage withBubble = settledPicture();
    keepPicture(QStringLiteral("tutorial"), withBubble);
    expectDrawnWithin(before, withBubble, bubble->frame, QStringLiteral("the tutorial ") + compositing());
}

} // namespace

} // namespace velmor::x11::endtoend
