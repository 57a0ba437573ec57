#include "platform/x11/ScreensBackend.h"

#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/screens/Windowing.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <algorithm>

namespace velmor::x11 {

namespace {

// Qt's screens, the primary first, each with its place in that list.
std::vector<QScreen*> orderedScreens()
{
    std::vector<QScreen*> out;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return out;
    out.push_back(primary);
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary) out.push_back(s);
    return out;
}

screens::Screen screenOf(const QScreen& s, const QRect& primary, uint32_t number)
{
    // Server coordinates start at the primary's top-left corner; screen coordinates flip them.
    auto convert = [&](const QRect& r) {
        return platform::flipToScreen(platform::ServerRect{double(r.x() - primary.x()), double(r.y() - primary.y()),
                                                           double(r.width()), double(r.height())},
                                      double(primary.height()));
    };
    screens::Screen out;
    out.frame = convert(s.geometry());
    out.visibleFrame = convert(s.availableGeometry());
    out.backingScaleFactor = s.devicePixelRatio();
    out.maximumFramesPerSecond = s.refreshRate() > 0 ? s.refreshRate() : 60;
    out.displayID = number;
    return out;
}

// The highlights of the palettes Qt makes up when the desktop gives none: a bare palette's and
// Fusion's.
bool isQtsOwnHighlight(const QColor& colour)
{
    return colour == QColor(Qt::darkBlue) || colour == QColor(0x30, 0x8c, 0xc6);
}

QString describeScreens(const std::vector<screens::Screen>& all)
{
    QStringList parts;
    for (const screens::Screen& s : all)
        parts << QStringLiteral("%1,%2 %3x%4 visible %5,%6 %7x%8")
                     .arg(s.frame.x).arg(s.frame.y).arg(s.frame.width).arg(s.frame.height)
                     .arg(s.visibleFrame.x).arg(s.visibleFrame.y).arg(s.visibleFrame.width).arg(s.visibleFrame.height);
    return parts.join(QStringLiteral("; "));
}

} // namespace

// Qt's screen signals and the application's palette changes, on main.
class ScreensBackend::Watch final : public QObject {
public:
    explicit Watch(ScreensBackend& owner) : owner(owner)
    {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
            follow(s);
            this->owner.screensChanged();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { this->owner.screensChanged(); });
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { this->owner.screensChanged(); });
        for (QScreen* s : QGuiApplication::screens()) follow(s);
        qGuiApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) owner.readAppearance(true);
        return false;
    }

private:
    void follow(QScreen* s)
    {
        connect(s, &QScreen::geometryChanged, this, [this] { owner.screensChanged(); });
        connect(s, &QScreen::availableGeometryChanged, this, [this] { owner.screensChanged(); });
    }

    ScreensBackend& owner;
};

ScreensBackend::ScreensBackend(screens::Service& fallback, std::function<std::optional<QPoint>()> recentPointer)
    : fallback(fallback), recentPointer(std::move(recentPointer))
{
    readAppearance(false);
    watch = std::make_unique<Watch>(*this);
}

ScreensBackend::~ScreensBackend()
{
    *alive = false;
    watch.reset();
}

void ScreensBackend::screensChanged()
{
    // A monitor plugged in moves the primary, the frames and the work areas one after another: the
    // observers hear of it once, after the last.
    if (screenChangePending) return;
    screenChangePending = true;
    dispatch::main().async([this, weak = std::weak_ptr<bool>(alive)] {
        const auto still = weak.lock();
        if (!still || !*still) return;
        screenChangePending = false;
        platform::report(QStringLiteral("[X11Screens] screens changed: %1").arg(describeScreens(screens())));
        notifications::defaultCenter().post(notifications::kApplicationDidChangeScreenParameters);
    });
}

void ScreensBackend::readAppearance(bool announce)
{
    const QPalette palette = QGuiApplication::palette();
    const screens::Appearance nowAppearance =
        palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
            ? screens::Appearance::dark
            : screens::Appearance::light;
    // Without a palette from the desktop the application has Qt's own, whose highlight is no choice
    // of the user's.
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor nowAccent = highlight.isValid() && !isQtsOwnHighlight(highlight) ? highlight : screens::defaultAccentColor();
    bool changed = false;
    {
        std::lock_guard lock(mutex);
        changed = nowAppearance != appearance || nowAccent != accent;
        appearance = nowAppearance;
        accent = nowAccent;
    }
    if (changed && announce) notifications::defaultCenter().post(notifications::kAppearanceDidChange);
}

screens::Appearance ScreensBackend::effectiveAppearance()
{
    std::lock_guard lock(mutex);
    return appearance;
}

QColor ScreensBackend::accentColor()
{
    std::lock_guard lock(mutex);
    return accent;
}

std::vector<screens::Screen> ScreensBackend::screens()
{
    std::vector<screens::Screen> out;
    const auto all = orderedScreens();
    if (all.empty()) return out;
    const QRect primary = all.front()->geometry();
    for (size_t i = 0; i < all.size(); ++i) out.push_back(screenOf(*all[i], primary, uint32_t(i + 1)));
    return out;
}

std::optional<screens::Screen> ScreensBackend::mainScreen()
{
    const std::vector<screens::Screen> all = screens();
    if (all.empty()) return std::nullopt;
    // The window model and the pointer's place are main's: another thread gets main's last answer.
    if (!dispatch::isMainThread()) {
        std::lock_guard lock(mutex);
        return all[std::min(mainIndex, all.size() - 1)];
    }
    const size_t index = mainScreenIndex(all);
    std::lock_guard lock(mutex);
    mainIndex = index;
    return all[index];
}

size_t ScreensBackend::mainScreenIndex(const std::vector<screens::Screen>& all) const
{
    // Our key window: a key panel takes the keyboard without the window manager's focus, so the
    // window model says which, not Qt. Another key window is the user's only while one of ours has
    // the focus: the main window stays key in the model behind the app the user went on to.
    const bool focused = QGuiApplication::focusWindow() != nullptr;
    for (const screens::WindowState& w : screens::windowing().windows()) {
        if (!w.isVisible || !w.isKey || !(focused || (w.styleMask & screens::kStyleNonactivatingPanel))) continue;
        std::optional<size_t> best;
        double bestArea = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const platform::ScreenRect overlap = all[i].frame.intersected(w.frame);
            if (overlap.width * overlap.height > bestArea) {
                bestArea = overlap.width * overlap.height;
                best = i;
            }
        }
        if (best) return *best;
    }
    const QPoint pointer = [&] {
        if (recentPointer)
            if (const std::optional<QPoint> recent = recentPointer()) return *recent;
        return QCursor::pos();
    }();
    const auto ordered = orderedScreens();
    for (size_t i = 0; i < ordered.size() && i < all.size(); ++i)
        if (ordered[i]->geometry().contains(pointer)) return i;
    return 0;
}

} // namespace velmor::x11
