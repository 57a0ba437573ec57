// The keys on a real X11 desktop read as a PC keyboard names them (Super, Alt, Ctrl, Shift), where
// the Mac's symbols are stored: in the tutorial's key caps and in the settings.

#include "VelmorOnX11.h"

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"
#include "settings/SettingsView.h"

#include <algorithm>
#include <vector>

namespace velmor::x11::endtoend {

namespace {

class KeyNamesOnX11 : public VelmorOnX11 {
protected:
    // The first key cap from the left in `picture`: the leftmost column holding a white run as high
    // as a cap's side, and that run's rows, as wide as a cap.
    static std::optional<QRect> firstKeycap(const QImage& picture)
    {
        constexpr int kCapWidth = 64, kWhiteRun = 40;
        for (int x = 0; x < picture.width(); ++x) {
            int run = 0;
            for (int y = 0; y < picture.height(); ++y) {
                run = qGray(picture.pixel(x, y)) >= 250 ? run + 1 : 0;
                if (run == kWhiteRun) {
                    int bottom = y;
                    while (bottom + 1 < picture.height() && qGray(picture.pixel(x, bottom + 1)) >= 250) ++bottom;
                    return QRect(x, y - kWhiteRun + 1, kCapWidth, bottom - y + kWhiteRun);
                }
            }
        }
        return std::nullopt;
    }
    // The labels of the first row of `picture` that holds several, 12 pixels or more apart (a
    // segmented picker's; words of a sentence stand closer), left to right: their ink's boxes.
    static std::vector<QRect> firstPickerLabels(const QImage& picture)
    {
        constexpr int kLabelGap = 12;
        const auto inked = [&](int x, int y) { return qGray(picture.pixel(x, y)) < 140; };
        for (int top = 0; top < picture.height();) {
            const auto rowInked = [&](int y) {
                for (int x = 0; x < picture.width(); ++x)
                    if (inked(x, y)) return true;
                return false;
            };
            if (!rowInked(top)) {
                ++top;
                continue;
            }
            int bottom = top;
            while (bottom + 1 < picture.height() && rowInked(bottom + 1)) ++bottom;
            std::vector<QRect> runs;
            int gap = kLabelGap;
            for (int x = 0; x < picture.width(); ++x) {
                bool column = false;
                for (int y = top; y <= bottom && !column; ++y) column = inked(x, y);
                if (!column) {
                    ++gap;
                    continue;
                }
                if (gap >= kLabelGap) runs.emplace_back(x, top, 1, bottom - top + 1);
                else runs.back().setRight(x);
                gap = 0;
            }
            if (runs.size() > 1) return runs;
            top = bottom + 1;
        }
        return {};
    }
    // The bounding box of the dark pixels (the text) inside a cap.
    static QRect inkIn(const QImage& picture, const QRect& cap)
    {
        QRect ink;
        const QRect inside = cap.adjusted(4, 4, -4, -4).intersected(picture.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (qGray(picture.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
        return ink;
    }
};

// The tutorial, due at this first start, teaches the all-apps hot key Super+Tab: its modifier's cap
// holds the key's name alone on one line, where a Mac's cap holds a symbol over a smaller name ("⌘"
// over "command").
TEST_F(KeyNamesOnX11, TheTutorialsModifierCapHoldsTheKeysNameAloneOnOneLine)
{
    DockApp app;
    app.name = QStringLiteral("XTerm");
    app.bundleID = QStringLiteral("velmor-test-xterm");
    app.path = writeDesktopEntry(app.bundleID, app.name, QStringLiteral("xterm"), QStringLiteral("XTerm"));
    app.keyCode = events::key::k1;
    app.modifiers = events::kOptionFlag;
    app.keyDisplay = QStringLiteral("⌥1");
    addLauncherApp(app);
    home.remove(QStringLiteral("app.firstLaunchHintShown"));
    ASSERT_TRUE(startVelmor(false));
    ASSERT_TRUE(waitUntil(QStringLiteral("the tutorial shows"), [&] { return velmorLog().contains(QStringLiteral("展示引导")); },
                          [&] { return velmorLog().right(600); }));
    // The tutorial's bubble: velmor's window at the top of the screen.
    QRect bubble;
    QRect cap, ink;
    EXPECT_TRUE(waitUntil(QStringLiteral("the bubble's first cap holds one line of text as wide as a word"),
                          [&] {
                              const std::vector<Panel> windows = velmorWindows();
                              const auto top = std::find_if(windows.begin(), windows.end(), [](const Panel& w) { return w.frame.top() < 40; });
                              if (top == windows.end()) return false;
                              bubble = top->frame;
                              const QImage picture = screenPicture(bubble);
                              const std::optional<QRect> found = firstKeycap(picture);
                              if (!found) return false;
                              cap = *found;
                              ink = inkIn(picture, cap);
                              return !ink.isEmpty() && ink.height() < 24 && ink.width() > 34;
                          },
                          [&] {
                              return QStringLiteral("bubble %1,%2 %3x%4, cap at %5,%6, ink %7x%8")
                                  .arg(bubble.x()).arg(bubble.y()).arg(bubble.width()).arg(bubble.height())
                                  .arg(cap.x()).arg(cap.y()).arg(ink.width()).arg(ink.height());
                          }));
}

// The settings page, as the dock's settings tile opens it: the first row of the right column's
// first card picks the all-apps key among Super+Tab, Alt+Tab and Ctrl+Tab, each segment as wide as
// its label. The Mac's "⌘ Tab", "⌥ Tab" and "⌃ Tab" are about as wide as each other.
TEST_F(KeyNamesOnX11, TheSettingsPickTheAllAppsKeyAmongSuperAltAndCtrlTab)
{
    DockApp app;
    app.name = QStringLiteral("XTerm");
    app.bundleID = QStringLiteral("velmor-test-xterm");
    app.path = writeDesktopEntry(app.bundleID, app.name, QStringLiteral("xterm"), QStringLiteral("XTerm"));
    addLauncherApp(app);
    ASSERT_NO_FATAL_FAILURE(startAtLogin());
    ASSERT_TRUE(startVelmor(false));
    const QSize screen = screenPicture().size();
    const QRect settingsTile = dockTileArea(screen, 1, 2, false);
    ASSERT_TRUE(waitUntil(QStringLiteral("the dock is drawn"), [&] { return drawnIn(screenPicture(), settingsTile); },
                          [&] { return describeDesktop(); }));
    const QRect page((screen.width() - SettingsView::kHostWidth) / 2, (screen.height() - SettingsView::kHostHeight) / 2,
                     SettingsView::kHostWidth, SettingsView::kHostHeight);
    const QRect pageTop(page.left() + 40, page.top() + 4, page.width() - 80, 8);
    ASSERT_TRUE(clickUntil(settingsTile.center(), QStringLiteral("the settings page shows"),
                           [&](const QImage& shown) { return drawnIn(shown, pageTop); }));
    // The right column but its first third, where the rows' titles stand and the controls do not;
    // the header's text reaches into it, as one run of words.
    const int columnWidth = SettingsView::columnWidth(SettingsView::kHostWidth);
    const int columnRight = page.left() + SettingsView::kHorizontalPadding + 2 * columnWidth + SettingsView::kColumnSpacing;
    const QRect controls(columnRight - columnWidth * 2 / 3, page.top(), columnWidth * 2 / 3 - 4, page.height());
    std::vector<QRect> labels;
    EXPECT_TRUE(waitUntil(QStringLiteral("the picker's three labels read Super+Tab, Alt+Tab and Ctrl+Tab"),
                          [&] {
                              labels = firstPickerLabels(screenPicture(controls));
                              return labels.size() == 3 && labels[0].width() > labels[2].width() + 4 &&
                                     labels[2].width() > labels[1].width() + 2 && labels[0].width() * 10 > labels[1].width() * 12;
                          },
                          [&] {
                              QStringList widths;
                              for (const QRect& label : labels) widths << describe(label);
                              return QStringLiteral("labels [%1]").arg(widths.join(QStringLiteral(", ")));
                          }));
}

} // namespace

} // namespace velmor::x11::endtoend
