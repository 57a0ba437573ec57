// The switcher panel's fade-in on a real X11 desktop with a compositing manager (xcompmgr, on a
// test desktop of the test's own): the panel maps almost transparent and its opacity, as the
// compositor reads it from the window's _NET_WM_WINDOW_OPACITY, rises frame by frame along the
// entry curve to full. Read from the test's own connection while the fade runs; only the shape of
// what is seen is checked (a loaded machine shows fewer frames, never a different curve), and the
// times are printed for whoever reads the output.

#include "VelmorOnX11.h"

#include <QElapsedTimer>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <vector>

namespace velmor::x11::endtoend {

namespace {

// The opacity the panel maps with, and what counts as having moved off it.
constexpr double kMappedOpacity = 0.02;
constexpr double kOffTheStart = 0.05;
// A fade in jumps (requests left waiting in a buffer) shows a handful of values; one that ticks at
// a display's rate about 24 over its 0.4 s, and a busy machine that drops frames still half of them.
constexpr int kManySteps = 12;

class PanelFadeOnX11 : public VelmorOnX11 {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return VelmorOnX11::SetUp(); // skips as the others do
        desktop = composites() ? std::make_unique<PrivateTestDesktop>(QStringList{QStringLiteral("VELMOR_X11_COMPOSITOR=1")})
                               : std::make_unique<PrivateTestDesktop>();
        ASSERT_TRUE(desktop->started()) << desktop->error().toStdString();
        VelmorOnX11::SetUp();
        if (!user) return;
        const char name[] = "_NET_WM_WINDOW_OPACITY";
        auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
            xcb_intern_atom_reply(user->raw(), xcb_intern_atom(user->raw(), 0, uint16_t(sizeof name - 1), name), nullptr),
            &std::free);
        ASSERT_TRUE(reply);
        opacityAtom = reply->atom;
    }
    void TearDown() override
    {
        VelmorOnX11::TearDown();
        desktop.reset();
    }
    virtual bool composites() const { return true; }

    // The window's opacity as the compositor reads it: none while the window is gone, 1 without
    // the property.
    std::optional<double> opacityOf(xcb_window_t window) const
    {
        xcb_connection_t* c = user->raw();
        auto reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, opacityAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        if (!reply) return std::nullopt;
        if (reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return 1.0;
        return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) / double(0xFFFFFFFFu);
    }

    struct Seen {
        qint64 ms; // since the press
        double opacity;
    };
    static QString describe(const std::vector<Seen>& seen)
    {
        QStringList out;
        for (const Seen& s : seen) out << QStringLiteral("%1 ms %2").arg(s.ms).arg(s.opacity, 0, 'f', 3);
        return out.join(QStringLiteral(", "));
    }

    // Super+Tab held while the panel fades in, then Esc: every change of the panel's opacity, read
    // as fast as the server answers, into `seen`, until `untilMs` after the press (or full opacity,
    // with `untilFull`).
    void watchOpening(std::vector<Seen>& seen, qint64 untilMs, bool untilFull)
    {
        QElapsedTimer sincePress;
        press(kSuperL);
        sincePress.start();
        tap(kTab);
        Panel shown;
        ASSERT_TRUE(waitForPanel(&shown));
        while (sincePress.elapsed() < untilMs) {
            const std::optional<double> opacity = opacityOf(shown.window);
            ASSERT_TRUE(opacity) << "the panel went away; seen: " << describe(seen).toStdString();
            if (seen.empty() || *opacity != seen.back().opacity) seen.push_back({sincePress.elapsed(), *opacity});
            if (untilFull && *opacity >= 1) break;
        }
        tap(kEscape);
        release(kSuperL);
        EXPECT_TRUE(waitForNoPanel());
    }

    // One opening's fade, checked for its shape.
    void fadeInOnce()
    {
        std::vector<Seen> seen;
        ASSERT_NO_FATAL_FAILURE(watchOpening(seen, 5000, true));
        std::cout << "opacity of the panel after the press: " << describe(seen).toStdString() << std::endl;
        ASSERT_FALSE(seen.empty());
        EXPECT_LE(seen.front().opacity, kMappedOpacity + 0.01) << "the panel maps almost transparent";
        EXPECT_EQ(seen.back().opacity, 1.0) << "the fade ends at full opacity: " << describe(seen).toStdString();
        bool onlyRises = true;
        int rising = 0, lowerHalf = 0, upperHalf = 0;
        for (size_t i = 1; i < seen.size(); ++i) {
            onlyRises = onlyRises && seen[i].opacity > seen[i - 1].opacity;
            if (seen[i].opacity <= kOffTheStart || seen[i].opacity >= 1) continue;
            ++rising;
            ++(seen[i].opacity < 0.5 ? lowerHalf : upperHalf);
        }
        EXPECT_TRUE(onlyRises) << describe(seen).toStdString();
        EXPECT_GE(rising, kManySteps) << "the fade comes in steps, not in jumps: " << describe(seen).toStdString();
        // The entry curve eases out: half the way in about an eighth of its time, so most of its
        // frames show the panel above half opacity.
        EXPECT_GT(upperHalf, lowerHalf) << describe(seen).toStdString();
    }

    std::unique_ptr<PrivateTestDesktop> desktop;
    xcb_atom_t opacityAtom = XCB_NONE;
};

// The first opening takes the windows' pictures while it fades in, and their painting happened to
// send the waiting opacity along; later ones show pictures kept from before and paint nothing new,
// so the fade must come through on its own.
TEST_F(PanelFadeOnX11, WithACompositorThePanelFadesInFrameByFrameAlongItsCurveToFullOpacity)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(startXterm(QStringLiteral("term %1").arg(i), QString(), 20 + 620 * i, 20), xcb_window_t(XCB_NONE));
    ASSERT_TRUE(startVelmor());
    for (const char* opening : {"first", "second", "third", "fourth"}) {
        SCOPED_TRACE(opening);
        ASSERT_NO_FATAL_FAILURE(fadeInOnce());
    }
}

// The same on a desktop where nothing composites, so nothing shows a window's opacity.
class PanelWithoutCompositorOnX11 : public PanelFadeOnX11 {
protected:
    bool composites() const override { return false; }
};

// No frame of a fade goes out that nobody would see: the panel maps almost transparent and takes
// full opacity at once, when its fade would begin.
TEST_F(PanelWithoutCompositorOnX11, ThePanelTakesFullOpacityAtOnceAsItsFadeWouldBegin)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(startXterm(QStringLiteral("term %1").arg(i), QString(), 20 + 620 * i, 20), xcb_window_t(XCB_NONE));
    ASSERT_TRUE(startVelmor());
    for (const char* opening : {"first", "second"}) {
        SCOPED_TRACE(opening);
        std::vector<Seen> seen;
        // Past the fade's whole time: 60 ms of delay and 0.4 s.
        ASSERT_NO_FATAL_FAILURE(watchOpening(seen, 700, false));
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().opacity, 1.0) << describe(seen).toStdString();
        for (const Seen& s : seen)
            EXPECT_TRUE(std::abs(s.opacity - kMappedOpacity) < 0.001 || s.opacity == 1.0)
                << "no value between the mapped one and full: " << describe(seen).toStdString();
    }
}

// A desktop of the test's own where nothing composites until the test starts xcompmgr on it.
class PanelVisualOnX11 : public VelmorOnX11 {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return VelmorOnX11::SetUp(); // skips as the others do
        desktop = std::make_unique<PrivateTestDesktop>();
        ASSERT_TRUE(desktop->started()) << desktop->error().toStdString();
        VelmorOnX11::SetUp();
    }
    void TearDown() override
    {
        stopCompositor();
        VelmorOnX11::TearDown();
        desktop.reset();
    }

    void startCompositor()
    {
        compositor = std::make_unique<QProcess>();
        compositor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        compositor->start(QStringLiteral("xcompmgr"), {});
        ASSERT_TRUE(compositor->waitForStarted()) << compositor->errorString().toStdString();
    }
    void stopCompositor()
    {
        if (!compositor) return;
        compositor->kill();
        compositor->waitForFinished();
        compositor.reset();
    }
    // Once velmor's log says it saw the compositor start or stop (the `count`th time it says so).
    ::testing::AssertionResult velmorSaw(const QString& line, int count)
    {
        return waitUntil(QStringLiteral("velmor logs \"%1\"").arg(line), [&] { return velmorLog().count(line) >= count; },
                         [this] { return QStringLiteral("log: ") + velmorLog().right(600); });
    }
    // The depth of the panel one session shows.
    int panelDepth()
    {
        press(kSuperL);
        tap(kTab);
        Panel shown;
        const bool found = waitForPanel(&shown);
        tap(kEscape);
        release(kSuperL);
        EXPECT_TRUE(waitForNoPanel());
        return found ? shown.depth : 0;
    }

    std::unique_ptr<PrivateTestDesktop> desktop;
    std::unique_ptr<QProcess> compositor;
};

// Where nothing composites, the server would draw a 32-bit panel into the screen itself: the panel
// is a window of the screen's depth there, and a 32-bit one, translucent, from the first session
// after a compositor starts, until one after it stops.
TEST_F(PanelVisualOnX11, ThePanelHasAlphaOnlyWhileACompositorRuns)
{
    const QString started = QStringLiteral("[X11] 合成管理器已启动，透明窗口直接透出桌面");
    const QString stopped = QStringLiteral("[X11] 合成管理器已停止，透明窗口改为按所绘内容裁剪");
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(startXterm(QStringLiteral("term %1").arg(i), QString(), 20 + 620 * i, 20), xcb_window_t(XCB_NONE));
    ASSERT_TRUE(startVelmor());
    EXPECT_EQ(panelDepth(), 24);
    EXPECT_EQ(panelDepth(), 24) << "the next session too";
    ASSERT_NO_FATAL_FAILURE(startCompositor());
    ASSERT_TRUE(velmorSaw(started, 1));
    EXPECT_EQ(panelDepth(), 32);
    stopCompositor();
    ASSERT_TRUE(velmorSaw(stopped, 1));
    EXPECT_EQ(panelDepth(), 24);
}

// A compositor that starts or stops while the panel is up: the panel's native window is made anew
// with the other visual as the session ends, while work the hide left for later on the old one is
// still due. Velmor is still running once its later work from that session's end is done (the
// app observers it lets go of after a grace), and the next Super+Tab opens a panel of the new depth.
TEST_F(PanelVisualOnX11, ACompositorStartingOrStoppingWhileThePanelIsUpLeavesTheNextSessionWorking)
{
    const QString started = QStringLiteral("[X11] 合成管理器已启动，透明窗口直接透出桌面");
    const QString stopped = QStringLiteral("[X11] 合成管理器已停止，透明窗口改为按所绘内容裁剪");
    const QString observersLetGo = QStringLiteral("[AppWindowSwitcher] 临时 observer 宽限到期摘除");
    constexpr std::chrono::milliseconds kObserverGrace{8000}; // 5 s, and slack for a loaded machine
    struct Row {
        const char* change;
        bool starts;
        int depthAfter;
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(startXterm(QStringLiteral("term %1").arg(i), QString(), 20 + 620 * i, 20), xcb_window_t(XCB_NONE));
    ASSERT_TRUE(startVelmor());
    int sessionsLetGo = 0;
    for (const Row& row : {Row{"starts", true, 32}, Row{"stops", false, 24}}) {
        SCOPED_TRACE(row.change);
        press(kSuperL);
        tap(kTab);
        ASSERT_TRUE(waitForPanel(nullptr));
        if (row.starts) ASSERT_NO_FATAL_FAILURE(startCompositor());
        else stopCompositor();
        ASSERT_TRUE(velmorSaw(row.starts ? started : stopped, 1));
        tap(kEscape);
        release(kSuperL);
        ASSERT_TRUE(waitForNoPanel());
        ++sessionsLetGo;
        ASSERT_TRUE(waitUntil(QStringLiteral("velmor lets the session's observers go"),
                              [&] { return velmorLog().count(observersLetGo) >= sessionsLetGo || velmor->state() != QProcess::Running; },
                              [this] { return velmorLog().right(600); }, kObserverGrace));
        ASSERT_EQ(velmor->state(), QProcess::Running) << velmorLog().toStdString();
        EXPECT_EQ(panelDepth(), row.depthAfter);
    }
}

} // namespace

} // namespace velmor::x11::endtoend
