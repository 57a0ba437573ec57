// The keys on a real X11 desktop read as a PC keyboard names them (Super, Alt, Ctrl, Shift), where
// the Mac's symbols are stored. The tutorial, due at this first start, teaches the all-apps hot key
// Super+Tab: its modifier's cap holds the key's name alone on one line, where a Mac's cap holds a
// symbol over a smaller name ("⌘" over "command").

#include "VelmorOnX11.h"

#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <algorithm>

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
                              const std::vector<QRect> windows = velmorWindows();
                              const auto top = std::find_if(windows.begin(), windows.end(), [](const QRect& w) { return w.top() < 40; });
                              if (top == windows.end()) return false;
                              bubble = *top;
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

} // namespace

} // namespace velmor::x11::endtoend
