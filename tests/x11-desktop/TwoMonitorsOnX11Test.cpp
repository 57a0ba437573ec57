// Two monitors side by side, as `xrandr --setmonitor` makes them of one 3840×1080 screen (Qt sees
// two screens, the window manager one root): the all-apps panel opens centred on the monitor the
// pointer is on, and the split key's preview shows on the monitor its window lands on.

#include "VelmorOnX11.h"

#include <cstdlib>

namespace velmor::x11::endtoend {

namespace {

constexpr events::KeySymbol kPopupSplitKey = 'q';

class TwoMonitorsOnX11 : public VelmorOnX11 {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return VelmorOnX11::SetUp(); // skips as the others do
        desktop = std::make_unique<PrivateTestDesktop>(QStringList{QStringLiteral("VELMOR_X11_SCREEN=3840x1080x24")});
        ASSERT_TRUE(desktop->started()) << desktop->error().toStdString();
        const QString unsplit = test::OwnTestDesktop::splitIntoTwoMonitors();
        ASSERT_TRUE(unsplit.isEmpty()) << unsplit.toStdString();
        VelmorOnX11::SetUp();
    }
    void TearDown() override
    {
        VelmorOnX11::TearDown();
        desktop.reset();
    }

    static QRect monitor(int index) { return QRect(1920 * index, 0, 1920, 1080); }
    QString describeWindows() const
    {
        QStringList frames;
        for (const Panel& w : velmorWindows()) frames << describe(w.frame);
        return QStringLiteral("velmor's windows: [%1]; ").arg(frames.join(QStringLiteral(", "))) + describeDesktop();
    }

    void openAllApps(Panel* shown)
    {
        press(kSuperL);
        tap(kTab);
        ASSERT_TRUE(waitForPanel(shown));
    }
    void cancelSession()
    {
        tap(kEscape);
        EXPECT_TRUE(waitForNoPanel());
        release(kSuperL);
    }

    std::unique_ptr<PrivateTestDesktop> desktop;
};

// The right monitor first: the primary is where a panel that ignores the pointer would open.
TEST_F(TwoMonitorsOnX11, ThePanelOpensCentredOnTheMonitorWithThePointer)
{
    ASSERT_NE(startXterm(QStringLiteral("term left"), QString(), 100, 100), xcb_window_t(XCB_NONE));
    ASSERT_NE(startXterm(QStringLiteral("term right"), QString(), 2100, 100), xcb_window_t(XCB_NONE));
    ASSERT_TRUE(startVelmor());
    for (const int index : {1, 0, 1}) {
        SCOPED_TRACE(index == 0 ? "left monitor" : "right monitor");
        const QRect screen = monitor(index);
        movePointer(screen.center().x(), screen.bottom() - 20);
        Panel shown;
        ASSERT_NO_FATAL_FAILURE(openAllApps(&shown));
        EXPECT_TRUE(screen.contains(shown.frame)) << describe(shown.frame).toStdString();
        EXPECT_LE(std::abs(shown.frame.center().x() - screen.center().x()), 1) << describe(shown.frame).toStdString();
        ASSERT_NO_FATAL_FAILURE(cancelSession());
    }
}

// The xterms lie on the right monitor, the pointer on the left one, where the panel opens; the
// classic split popup's preview of the left half shows on the window's monitor, where the release
// puts the window.
TEST_F(TwoMonitorsOnX11, TheSplitPreviewAndTheSplitWindowAreOnTheWindowsMonitor)
{
    for (const int i : {0, 1, 2})
        ASSERT_NE(startXterm(QStringLiteral("term %1").arg(i + 1), QStringLiteral("#204060"), 2000 + 500 * i, 80 + 200 * i),
                  xcb_window_t(XCB_NONE));
    ASSERT_TRUE(startVelmor());
    const QRect right = monitor(1);
    movePointer(monitor(0).center().x(), monitor(0).bottom() - 20);
    Panel shown;
    ASSERT_NO_FATAL_FAILURE(openAllApps(&shown));
    ASSERT_TRUE(monitor(0).contains(shown.frame)) << describe(shown.frame).toStdString();
    const std::vector<xcb_window_t> order = cardOrder();
    ASSERT_EQ(order.size(), 3u) << describeDesktop().toStdString();
    const xcb_window_t target = order[1];
    ASSERT_TRUE(waitUntil(QStringLiteral("the panel holds the keyboard"), [&] { return keyboardHeldElsewhere(); },
                          [&] { return describeDesktop(); }));
    tap(kTab);
    tap(kPopupSplitKey);
    // The preview: the left half of the right monitor grown by its margin on every side.
    const QRect leftHalf(right.x(), right.y(), right.width() / 2, right.height());
    const auto preview = [&]() -> std::optional<QRect> {
        for (const Panel& w : velmorWindows())
            if (std::abs(w.frame.width() - (leftHalf.width() + 32)) <= 4 && std::abs(w.frame.height() - (leftHalf.height() + 32)) <= 4)
                return w.frame;
        return std::nullopt;
    };
    EXPECT_TRUE(waitUntil(QStringLiteral("the preview of the left half shows on the right monitor"),
                          [&] {
                              const auto frame = preview();
                              return frame && std::abs(frame->center().x() - leftHalf.center().x()) <= 4;
                          },
                          [&] { return describeWindows(); }));
    release(kSuperL);
    EXPECT_TRUE(waitUntil(QStringLiteral("%1 fills the right monitor's left half %2").arg(hex(target), describe(leftHalf)),
                          [&] {
                              const QRect frame = frameOf(target);
                              return leftHalf.contains(frame) && frame.width() > leftHalf.width() - 24 &&
                                     frame.height() > leftHalf.height() - 24;
                          },
                          [&] { return QStringLiteral("frame %1; ").arg(describe(frameOf(target))) + describeDesktop(); }));
}

} // namespace

} // namespace velmor::x11::endtoend
