#include "platform/screens/QtWindowing.h"

#include "platform/Diagnostics.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/LocalMonitorPass.h"
#include "platform/screens/DrawnOutline.h"
#include "platform/screens/MenuItemStyle.h"
#include "platform/screens/QtKeyEvents.h"
#include "platform/screens/QtPointerEvents.h"
#include "platform/screens/Screens.h"
#include "platform/screens/SemanticColor.h"
#include "platform/screens/StatusItem.h"
#include "platform/screens/VisualEffectView.h"

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace velmor::screens {

namespace {

// Qt's top-left of the primary screen: server coordinates start there.
QPoint serverOrigin()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint();
}

QRect toQt(const platform::ScreenRect& frame)
{
    const platform::ServerRect r = toServer(frame);
    const QPoint origin = serverOrigin();
    return QRect(origin.x() + int(r.x), origin.y() + int(r.y), int(r.width), int(r.height));
}

platform::ScreenRect fromQt(const QRect& r)
{
    const QPoint origin = serverOrigin();
    return toScreen(platform::ServerRect{double(r.x() - origin.x()), double(r.y() - origin.y()), double(r.width()),
                                         double(r.height())});
}

// A pop-up menu whose destructive items have red titles. A menu takes no colour per action: the
// style draws each item from the option the menu fills in for it, so the red goes into that
// option's palette (not for a disabled item, which keeps the style's dimmed text, nor under the
// highlight, whose text colour the style takes from its own role).
class PopUpMenu final : public QMenu {
public:
    std::vector<const QAction*> destructive;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        if (std::find(destructive.begin(), destructive.end(), action) == destructive.end()) return;
        const QColor red = semanticColor(SemanticColor::red, effectiveAppearance());
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                option->palette.setColor(group, role, red);
    }
};

// The one road of the input Qt delivers to our windows on a real display. Qt hands each key,
// button, move and wheel event first to the native window (QWindow) it happened on, and only then
// to a widget; this filter takes it at the window, once:
//   Qt event on our window ─ appEventOfKey / appEventOfPointer ─ our local monitors ─ the window's
//   EventReceiver (keyDown, mouseUp, scrollWheel, …) ─ the views' own handling
// which is the road the simulated desktop's events take from the monitors on. An event the receiver
// had reaches no widget through Qt; a view that hands a key or a click on to a Qt control of its own
// sends it to that widget, never to a window, so it never comes back here. Qt keeps what a receiver
// does not take: keys of windows without a receiver (after the monitors) and keys without a code of
// ours (a letter only another layout has), the pointer of windows whose receiver leaves it to the
// widgets, whatever an open popup or menu takes, and input-method text (QInputMethodEvent, no key
// event), which goes to the focused field.
class QtInputFeed final : public QObject {
public:
    explicit QtInputFeed(QtWindowing& windowing) : windowing(windowing) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel: break;
        default: return false;
        }
        if (!watched->isWindowType() || QApplication::activePopupWidget()) return false;
        return windowing.inputEventFromQt(*static_cast<QWindow*>(watched), *event);
    }

private:
    QtWindowing& windowing;
};

// The finest change of a window's opacity a display shows.
constexpr double kOpacityStep = 1.0 / 255;

// The display reads the pixels sent of a window from memory it shares with us, and Qt waits (a
// round trip) as the window's next paint begins until it has read those under that paint. This
// waits so at once, under `area`, painting nothing; a window with alpha has `area` cleared.
void awaitPixelsRead(QWidget& window, const QRegion& area)
{
    if (QBackingStore* store = window.backingStore()) {
        store->beginPaint(area);
        store->endPaint();
    }
}

// The icon of a window the window manager never sees: Qt sends a native window's icon with it as it
// is made, and without one of its own that is the application's in every size (some 100 KB for the
// display to store with each panel, title and toast).
const QIcon& iconNobodyShows()
{
    // Kept past the application's end: a pixmap goes with the display it was made for.
    static const QIcon* icon = [] {
        QPixmap pixel(1, 1);
        pixel.fill(Qt::transparent);
        return new QIcon(pixel);
    }();
    return *icon;
}

} // namespace

// Paints black under the content of a clear window without alpha: what the display shows of a
// window with alpha where nothing composites is its colours as they are, over black (the server
// copies them to the screen without blending). First in every paint event of the window's
// top-level widget, which Qt sends before its own painting and before its children's.
class QtBackdropPainter final : public QObject {
public:
    explicit QtBackdropPainter(QtWindowing& windowing) : windowing(windowing) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Painted off the screen for its outline, a window shows only what it draws itself.
        if (windowing.renderingOutline) {
            materialOverBlack(*widget, false);
            return false;
        }
        for (const auto& [number, entry] : windowing.model) {
            // A fitted window paints the black itself.
            if (entry.content.data() != widget || entry.fitted) continue;
            const bool blackBase = !entry.state.isOpaque && !widget->testAttribute(Qt::WA_TranslucentBackground);
            // A material view at the bottom of the window, over all of it, paints black and its fill
            // over it in one: opaque.
            if (materialOverBlack(*widget, blackBase) || !blackBase) return false;
            QPainter painter(widget);
            painter.setClipRegion(static_cast<QPaintEvent*>(event)->region());
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(widget->rect(), Qt::black);
            return false;
        }
        return false;
    }

private:
    // Tells the material view at the bottom of `window`, if there is one, whether black is under it;
    // whether it paints that itself.
    static bool materialOverBlack(QWidget& window, bool blackBase)
    {
        for (QObject* child : window.children()) {
            if (!child->isWidgetType()) continue;
            auto* material = dynamic_cast<VisualEffectView*>(child);
            return material && material->overBlackBase(blackBase);
        }
        return false;
    }

    QtWindowing& windowing;
};

// Paints a window mapped ahead whole as Qt shows it: Qt tells the window it is shown before it asks
// the display to show it, which costs two round trips, each waiting until the display has done the
// early map (for a large clear window, milliseconds of work). Painted here, the window's pixels are
// made while the display maps it and follow the map at once. Qt marks the whole window for painting
// as it shows it, and asks for a later repaint of it; the window being painted already, neither is
// kept.
class QtPaintOnShow final : public QObject {
public:
    QtPaintOnShow(QtWindowing& windowing, QWidget& window) : windowing(windowing), window(window)
    {
        window.installEventFilter(this);
    }
    ~QtPaintOnShow() override
    {
        window.removeEventFilter(this);
        if (!painted) return;
        if (!updatesWereDisabled) window.setAttribute(Qt::WA_UpdatesDisabled, false);
        // Asked for as Qt showed the window, after its paint.
        dropQueuedRepaints(window);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window || event->type() != QEvent::Show || painted) return false;
        painted = true;
        windowing.paintAhead(window);
        updatesWereDisabled = window.testAttribute(Qt::WA_UpdatesDisabled);
        window.setAttribute(Qt::WA_UpdatesDisabled);
        return false;
    }

private:
    QtWindowing& windowing;
    QWidget& window;
    bool painted = false;
    bool updatesWereDisabled = false;
};

// Cuts a shown window to its content's outline again before each of its paints: Qt sends the
// window's top-level widget an update request, which it answers by painting, whenever anything in
// it is to be drawn anew.
class QtOutlineFollower final : public QObject {
public:
    explicit QtOutlineFollower(QtWindowing& windowing) : windowing(windowing) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest) return false;
        for (auto& [number, entry] : windowing.model) {
            if (entry.shown() != watched || !entry.shown()->isVisible()) continue;
            windowing.followOutline(number, entry, entry.state.presentedAt(windowing.presentationTime(entry.state)));
            break;
        }
        return false;
    }

private:
    QtWindowing& windowing;
};

namespace {

// The window a content that shows the desktop behind it is shown in where nothing composites: as
// large as what the content draws, the content inside it moved so as to stay where its window's
// frame puts it. It paints black under the content, which the outline cuts away, and hands the keys
// it gets to the content, which takes them as the window it stands in for. Owned by the windowing.
class QtFittedWindow final : public QWidget {
public:
    explicit QtFittedWindow(QWidget& content) : content(&content)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setWindowTitle(content.windowTitle());
        setWindowIcon(content.windowIcon());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::black);
    }
    void keyPressEvent(QKeyEvent* event) override { forward(event); }
    void keyReleaseEvent(QKeyEvent* event) override { forward(event); }

private:
    void forward(QKeyEvent* event)
    {
        // One the content leaves comes back up here: it stops then.
        if (!content || content->parentWidget() != this || std::exchange(forwarding, true)) return event->ignore();
        QCoreApplication::sendEvent(content, event);
        forwarding = false;
    }

    QPointer<QWidget> content;
    bool forwarding = false;
};

} // namespace

QtWindowing::QtWindowing() : outlineFollower(std::make_unique<QtOutlineFollower>(*this))
{
    if (auto* application = QCoreApplication::instance()) {
        inputFeed = std::make_unique<QtInputFeed>(*this);
        application->installEventFilter(inputFeed.get());
    }
}

QtWindowing::~QtWindowing()
{
    setBackdrop(nullptr);
    for (auto& [n, entry] : model) {
        stopCatcher(entry);
        unwrap(entry);
    }
    if (holdingKeyboard && keyboardHolder) keyboardHolder->releaseKeyboard();
}

void QtWindowing::setEventReceiver(uint32_t windowNumber, EventReceiver* receiver)
{
    if (auto it = model.find(windowNumber); it != model.end()) it->second.receiver = receiver;
}

bool QtWindowing::inputEventFromQt(const QWindow& window, const QEvent& event)
{
    for (auto& [number, entry] : model) {
        const QWidget* shown = entry.shown();
        if (!shown || shown->windowHandle() != &window) continue;
        if (event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease) {
            const std::optional<events::AppEvent> key = appEventOfKey(static_cast<const QKeyEvent&>(event));
            if (!key) return false;
            const bool received = entry.receiver != nullptr;
            return !toReceiver(number, *key) || received;
        }
        if (!entry.receiver || !entry.receiver->takesPointer()) return false;
        // A content shown in a fitted window stands inside it where its frame puts it: the pointer is
        // read in the content's own coordinates, as its receiver lays it out.
        const QWidget* content = entry.content.data();
        const bool inFitted = entry.fitted && content && content->parentWidget() == shown;
        const double height = inFitted ? content->height() : window.height();
        std::optional<events::AppEvent> pointer = appEventOfPointer(event, height);
        if (!pointer) return true;
        if (inFitted) {
            pointer->locationInWindow.x -= content->x();
            pointer->locationInWindow.y += content->y();
        }
        toReceiver(number, *pointer);
        return true;
    }
    return false;
}

bool QtWindowing::toReceiver(uint32_t windowNumber, const events::AppEvent& event)
{
    events::AppEvent local = event;
    local.windowNumber = windowNumber;
    const std::optional<events::AppEvent> passed = events::passLocalMonitors(local);
    // A monitor's handler may have removed the window.
    const auto it = model.find(windowNumber);
    if (passed && it != model.end() && it->second.receiver) it->second.receiver->sendEvent(*passed);
    return passed.has_value();
}

void QtWindowing::setClickCatcher(ClickCatcher* catcher)
{
    for (auto& [n, entry] : model) stopCatcher(entry);
    clickCatcher = catcher;
    for (auto& [n, entry] : model) apply(entry, false);
}

void QtWindowing::applyCatcher(uint32_t windowNumber, Entry& entry, const WindowState& shown)
{
    // The widget itself is never shown: the catcher's window stands in for it.
    if (QWidget* w = entry.content.data(); w && w->isVisible()) w->hide();
    const QRect area = toQt(shown.frame);
    if (!shown.isVisible || shown.ignoresMouseEvents) return stopCatcher(entry);
    if (entry.catcher && entry.catcherArea == area) return;
    stopCatcher(entry);
    entry.catcher = clickCatcher->catchClicks(area, [this, windowNumber](const events::AppEvent& event) {
        fromCatcher(windowNumber, event);
    });
    entry.catcherArea = area;
}

void QtWindowing::fromCatcher(uint32_t windowNumber, const events::AppEvent& event)
{
    if (const auto it = model.find(windowNumber); it != model.end() && it->second.receiver) toReceiver(windowNumber, event);
}

void QtWindowing::stopCatcher(Entry& entry)
{
    if (entry.catcher && clickCatcher) clickCatcher->stopCatching(entry.catcher);
    entry.catcher = 0;
    entry.catcherArea = QRect();
}

bool QtWindowing::showsDesktopBehind(const WindowState& state)
{
    return !state.isOpaque && !state.drawsNothing && (state.styleMask & kStyleNonactivatingPanel) == 0;
}

void QtWindowing::setBackdrop(DesktopBackdrop* desktopBackdrop)
{
    if (backdrop) backdrop->setCompositingChanged(nullptr);
    backdrop = desktopBackdrop;
    if (!backdrop) {
        for (auto& [n, entry] : model)
            if (QWidget* w = entry.content.data(); w && backdropPainter) w->removeEventFilter(backdropPainter.get());
        backdropPainter.reset();
        return;
    }
    if (!backdropPainter) backdropPainter = std::make_unique<QtBackdropPainter>(*this);
    backdrop->setCompositingChanged([this] { followCompositing(); });
}

void QtWindowing::followCompositing()
{
    // Native windows made ahead take the visual their next showing needs now, not at that showing.
    for (const Prepared& p : prepared)
        if (p.content && !p.content->isVisible()) takeVisual(*p.content, p.state);
    for (auto& [n, entry] : model) {
        QWidget* w = entry.shown();
        if (!w || w->isVisible()) continue;
        if (!fitsToOutline(entry.state)) unwrap(entry);
        if (QWidget* content = entry.content.data()) takeVisual(*content, entry.state);
    }
    // A window that shows the desktop behind its content would show black around it where nothing
    // composites now, or stay cut to its content where a compositor would show the desktop: it is
    // shown anew at once, the way the desktop needs.
    for (auto& [n, entry] : model) {
        QWidget* w = entry.shown();
        if (!w || !w->isVisible() || bool(entry.fitted) == fitsToOutline(entry.state)) continue;
        hidePaintedAhead(*w);
        unwrap(entry);
        apply(entry, true);
    }
}

void QtWindowing::setKeyboardHolder(KeyboardHolder* holder)
{
    if (holdingKeyboard && keyboardHolder) keyboardHolder->releaseKeyboard();
    holdingKeyboard = false;
    keyboardHolder = holder;
    for (auto& [n, entry] : model) apply(entry, false);
    updateKeyboardHold();
}

void QtWindowing::updateKeyboardHold()
{
    if (!keyboardHolder) return;
    bool keyPanel = false;
    for (const auto& [n, entry] : model)
        if (entry.state.isVisible && entry.state.isKey && (entry.state.styleMask & kStyleNonactivatingPanel) != 0)
            keyPanel = true;
    if (keyPanel == holdingKeyboard) return;
    if (keyPanel) {
        holdingKeyboard = keyboardHolder->holdKeyboard([this](const events::AppEvent& event) { toKeyWindow(event); });
    } else {
        keyboardHolder->releaseKeyboard();
        holdingKeyboard = false;
    }
}

void QtWindowing::toKeyWindow(const events::AppEvent& event)
{
    for (auto& [number, entry] : model) {
        if (!entry.state.isVisible || !entry.state.isKey) continue;
        if (!entry.receiver) return;
        events::AppEvent e = event;
        e.windowNumber = number;
        entry.receiver->sendEvent(e);
        return;
    }
}

uint32_t QtWindowing::addWindow(const WindowState& state)
{
    Entry entry;
    entry.state = state;
    entry.state.windowNumber = nextWindowNumber++;
    const uint32_t number = entry.state.windowNumber;
    model[number] = entry;
    return number;
}

void QtWindowing::setWindowContent(uint32_t windowNumber, QWidget* content)
{
    auto it = model.find(windowNumber);
    if (it == model.end()) return;
    if (it->second.content != content) unwrap(it->second);
    it->second.content = content;
    if (content) apply(it->second, true);
}

uint64_t QtWindowing::nativeWindowOf(uint32_t windowNumber) const
{
    const auto it = model.find(windowNumber);
    if (it == model.end()) return 0;
    const QWidget* w = it->second.shown();
    return w && w->testAttribute(Qt::WA_WState_Created) ? uint64_t(w->internalWinId()) : 0;
}

bool QtWindowing::offTheScreen(const WindowState& s) const
{
    // Where nothing composites a fade shows its end as it begins (shownAt): one that ends at no
    // opacity takes the window down then, as the window's owner would by ordering it out.
    return !s.isVisible || (s.alphaValue < kOpacityStep && !s.isAnimating() && backdrop && !backdrop->compositing());
}

bool QtWindowing::fitsToOutline(const WindowState& s) const
{
    return showsDesktopBehind(s) && backdrop && !backdrop->compositing();
}

void QtWindowing::wrapForOutline(Entry& entry, const WindowState& s)
{
    QWidget* content = entry.content.data();
    if (!content || bool(entry.fitted) == fitsToOutline(s) || entry.shown()->isVisible()) return;
    if (entry.fitted) return unwrap(entry);
    content->hide();
    auto* fitted = new QtFittedWindow(*content);
    content->setParent(fitted);
    content->show();
    entry.fitted = fitted;
}

void QtWindowing::unwrap(Entry& entry)
{
    if (entry.besideCatcher && clickCatcher) clickCatcher->stopCatching(entry.besideCatcher);
    entry.besideCatcher = 0;
    entry.besideArea = QRect();
    entry.outline = QRegion();
    entry.outlined = nullptr;
    if (!entry.fitted) return;
    QWidget* fitted = entry.fitted.data();
    fitted->hide();
    if (QWidget* content = entry.content.data(); content && content->parentWidget() == fitted) {
        content->hide();
        content->setParent(nullptr);
    }
    delete fitted;
}

void QtWindowing::followOutline(uint32_t windowNumber, Entry& entry, const WindowState& s)
{
    QWidget* content = entry.content.data();
    QWidget* w = entry.shown();
    if (!content || !w) return;
    if (!entry.cut) {
        if (entry.outlined && entry.outlined == w->windowHandle()) entry.outlined->setMask(QRegion());
        entry.outline = QRegion();
        entry.outlined = nullptr;
        return;
    }
    const QRect frame = toQt(s.frame);
    if (entry.fitted && content->size() != frame.size()) content->resize(frame.size());
    QRegion outline;
    if (answersOutline(*content)) {
        outline = *drawnOutline(*content);
    } else {
        renderingOutline = true;
        outline = renderedOutline(*content);
        renderingOutline = false;
    }
    outline &= content->rect();
    if (entry.fitted) {
        QRect bounds = outline.boundingRect();
        // Nothing drawn: a window of one pixel, cut away whole below.
        if (bounds.isEmpty()) bounds = QRect(content->rect().center(), QSize(1, 1));
        const QRect placed = bounds.translated(frame.topLeft());
        if (entry.fitted->geometry() != placed) entry.fitted->setGeometry(placed);
        if (content->pos() != -bounds.topLeft()) content->move(-bounds.topLeft());
        outline.translate(-bounds.topLeft());
        // Clicks beside what it draws, where the desktop shows, are clicks on the window's clear
        // parts.
        if (clickCatcher && (!entry.besideCatcher || entry.besideArea != frame)) {
            if (entry.besideCatcher) clickCatcher->stopCatching(entry.besideCatcher);
            entry.besideCatcher = clickCatcher->catchClicksUnder(frame, uint64_t(entry.fitted->winId()),
                                                                 [this, windowNumber](const events::AppEvent& event) {
                                                                     fromCatcher(windowNumber, event);
                                                                 });
            entry.besideArea = frame;
        }
    }
    // A region outside the window cuts all of it: Qt takes an empty one for no cut at all.
    if (outline.isEmpty()) outline = QRegion(-1, -1, 1, 1);
    // The cut goes out before the window's first map: its native window is made for it first.
    (void)w->winId();
    QWindow* native = w->windowHandle();
    if (!native || (native == entry.outlined && outline == entry.outline)) return;
    native->setMask(outline);
    entry.outline = outline;
    entry.outlined = native;
}

bool QtWindowing::stackUnderHigherLevels(const Entry& entry, const WindowState& s)
{
    const QWidget* w = entry.shown();
    if (!stackUnder || !w || !w->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) return false;
    const Entry* above = nullptr;
    for (const auto& [n, other] : model) {
        const QWidget* o = other.shown();
        if (&other == &entry || !o || !o->isVisible() || other.state.level <= s.level) continue;
        if (!o->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) continue;
        // The lowest of them: the lowest level, and the one ordered in first within it.
        if (!above || std::pair(other.state.level, other.state.orderStamp) < std::pair(above->state.level, above->state.orderStamp))
            above = &other;
    }
    if (!above) return false;
    stackUnder(uint64_t(w->winId()), uint64_t(above->shown()->winId()));
    return true;
}

void QtWindowing::apply(Entry& entry, bool reordered)
{
    if (!entry.content) return;
    const WindowState s = shownAt(entry.state, presentationTime(entry.state));
    if (s.drawsNothing && clickCatcher) return applyCatcher(entry.state.windowNumber, entry, s);
    if (offTheScreen(s)) {
        QWidget* w = entry.shown();
        // A hidden native window takes its flags when it is shown next: a change of them would make
        // it anew each time it is set up for another showing. One not made yet takes them now.
        if (!w->testAttribute(Qt::WA_WState_Created)) applyFlags(*w, s);
        if (!entry.fitted) w->setGeometry(toQt(s.frame));
        w->setWindowOpacity(s.alphaValue);
        const bool wasShown = w->isVisible();
        hidePaintedAhead(*w);
        restorePreparedInput(*w);
        // Once off the screen, it follows a compositor that started or stopped while it was shown,
        // ahead of its next showing.
        if (wasShown) takeVisual(*w, s);
        if (entry.besideCatcher && clickCatcher) clickCatcher->stopCatching(entry.besideCatcher);
        entry.besideCatcher = 0;
        entry.focusEnsured = false;
        return;
    }
    wrapForOutline(entry, s);
    QWidget* w = entry.shown();
    const bool unmanaged = applyFlags(*w, s);
    if (!entry.fitted) w->setGeometry(toQt(s.frame));
    w->setWindowOpacity(s.alphaValue);
    const bool mapping = !w->isVisible();
    bool mappedAhead = false;
    bool stackedUnder = false;
    // In front of our click catchers as soon as its map has gone out, not after the paint that
    // follows the map.
    bool keptInFront = false;
    const auto keepInFront = [&] {
        if (reordered && unmanaged && clickCatcher && !std::exchange(keptInFront, true))
            clickCatcher->keepInFront(uint64_t(w->winId()));
    };
    // Where nothing composites a clear window shows its clear parts black, and a window that draws
    // rounded corners of its own (declaring its outline) shows what it leaves in them: both are cut
    // to what they draw, from before the map on, until they are next hidden.
    if (mapping)
        entry.cut = entry.fitted || (backdrop && !backdrop->compositing() && (!s.isOpaque || answersOutline(*entry.content)));
    followOutline(entry.state.windowNumber, entry, s);
    if (mapping) {
        if (backdropPainter && !entry.fitted && !s.isOpaque && !w->testAttribute(Qt::WA_TranslucentBackground))
            w->installEventFilter(backdropPainter.get());
        w->installEventFilter(outlineFollower.get());
        if (unmanaged && unmanagedMap && w->testAttribute(Qt::WA_WState_Created) && w->windowHandle() &&
            w->windowHandle()->handle()) {
            // A hidden widget keeps a new geometry to itself until its show(): the native window
            // still has the size it was made or last shown at, and the map below would show it at
            // that size until the resize that show() sends caught up.
            w->windowHandle()->setGeometry(w->geometry());
            // Under our windows of higher levels from its first frame, or raised over everything.
            stackedUnder = stackUnderHigherLevels(entry, s);
            unmanagedMap(uint64_t(w->winId()), reordered && !stackedUnder);
            mappedAhead = true;
            keepInFront();
        }
    }
    {
        std::optional<QtPaintOnShow> paintOnShow;
        if (mappedAhead) paintOnShow.emplace(*this, *w);
        w->show();
    }
    keepInFront();
    if (mapping && requestFlush) requestFlush();
    if (mappedAhead) paintAhead(*w);
    if (mapping) runAfterMap();
    // Qt raises a window as it shows it: one that belongs under our windows of higher levels goes
    // back there (in the same batch of requests, before anything is painted).
    const bool underHigherLevels = (reordered || mapping) && stackUnderHigherLevels(entry, s);
    if (reordered && !underHigherLevels) w->raise();
    if (!s.isKey) entry.focusEnsured = false;
    if (s.isKey && !unmanaged) {
        w->activateWindow();
        if (keyboardHolder && !std::exchange(entry.focusEnsured, true)) keyboardHolder->ensureFocus(uint64_t(w->winId()));
    }
}

void QtWindowing::paintAhead(QWidget& w)
{
    // The display maps an unmanaged window as it comes to the map, before anything else we send
    // after it; Qt paints a window only once it has read the display's expose, a round trip and the
    // rest of the turn later. Its whole content is painted now and sent after the map, so the display
    // shows the final pixels as soon as it has mapped the window; the exposures of the map then find
    // nothing left to paint, nor to send again.
    if (w.testAttribute(Qt::WA_Mapped) || w.testAttribute(Qt::WA_DontShowOnScreen)) return;
    runBeforeFirstPaint();
    dropQueuedRepaints(w);
    w.setAttribute(Qt::WA_Mapped);
    w.setProperty(kPaintedAhead, true);
    if (paintsWholeAfterMap) paintsWholeAfterMap(uint64_t(w.winId()));
    w.repaint();
    if (requestFlush) requestFlush();
    // The window's next paint (a card's late picture) would wait for the display to have read this
    // one, behind all the display does for the showing. Once the display has caught up, that wait
    // is short and delays nothing, and is done then; the paint after finds nothing to wait for. Only
    // a window without alpha, which keeps the pixel it is done under.
    if (whenDisplayCaughtUp && !w.testAttribute(Qt::WA_TranslucentBackground)) {
        whenDisplayCaughtUp([window = QPointer<QWidget>(&w)] {
            if (window && window->isVisible()) awaitPixelsRead(*window, QRect(0, 0, 1, 1));
        });
    }
}

void QtWindowing::hidePaintedAhead(QWidget& w)
{
    const bool wasShown = w.isVisible();
    w.hide();
    if (!wasShown || !w.property(kPaintedAhead).toBool()) return;
    // The display reads a window's pixels from memory it shares with us, and Qt waits at the next
    // paint until it has read the last ones sent: a round trip, which at the next showing's paint
    // would wait until the display has done that showing's map. Once the display has redrawn what
    // the window uncovered, that wait costs nothing, and is done then (as a paint of the window
    // begins: Qt clears what it paints; every showing of the window paints it whole again), well
    // before the keys that show it again can come. A native window made anew meanwhile (a compositor
    // started or stopped) has a store of its own that was never painted nor sent: Qt's store on X11
    // holds no pixels yet then, and a paint of it crashes.
    dispatch::main().asyncAfter(kDisplayReadsWaitDelay, [window = QPointer<QWidget>(&w), shown = w.internalWinId()] {
        if (!window || window->isVisible() || window->internalWinId() != shown) return;
        if (QBackingStore* store = window->backingStore()) awaitPixelsRead(*window, QRect(QPoint(), store->size()));
    });
}

void dropQueuedRepaints(QWidget& window)
{
    QCoreApplication::removePostedEvents(&window, QEvent::UpdateLater);
    for (QWidget* view : window.findChildren<QWidget*>()) QCoreApplication::removePostedEvents(view, QEvent::UpdateLater);
}

void QtWindowing::prepareContent(QWidget* content, const WindowState& state)
{
    if (!content || content->isVisible() || (state.drawsNothing && clickCatcher)) return;
    applyFlags(*content, state);
    content->setGeometry(toQt(state.frame));
    content->setWindowOpacity(state.alphaValue);
    (void)content->winId();
    content->setProperty(kPreparedFlags, content->windowFlags().toInt());
    prepared.erase(std::remove_if(prepared.begin(), prepared.end(),
                                  [content](const Prepared& p) { return !p.content || p.content == content; }),
                   prepared.end());
    prepared.push_back({content, state});
}

void QtWindowing::restorePreparedInput(QWidget& w)
{
    const QVariant prepared = w.property(kPreparedFlags);
    if (!prepared.isValid() || !w.windowHandle()) return;
    const auto flags = Qt::WindowFlags::fromInt(prepared.toInt());
    if ((w.windowFlags() ^ flags) != Qt::WindowTransparentForInput) return;
    w.overrideWindowFlags(flags);
    w.windowHandle()->setFlags(flags);
}

bool QtWindowing::applyFlags(QWidget& widget, const WindowState& s)
{
    QWidget* w = &widget;
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (s.level > kNormalWindowLevel) flags |= Qt::Tool | Qt::WindowStaysOnTopHint;
    const bool nonactivating = (s.styleMask & kStyleNonactivatingPanel) != 0;
    if (nonactivating) flags |= Qt::WindowDoesNotAcceptFocus;
    // Unmanaged, so that showing it never asks the window manager to activate us: its keys come
    // through the keyboard holder.
    const bool unmanaged = nonactivating && keyboardHolder;
    if (unmanaged) flags |= Qt::X11BypassWindowManagerHint;
    if (unmanaged && !w->testAttribute(Qt::WA_SetWindowIcon)) w->setWindowIcon(iconNobodyShows());
    if (s.ignoresMouseEvents) flags |= Qt::WindowTransparentForInput;
    if (w->windowFlags() != flags) {
        // QWidget::setWindowFlags hides a shown window (a real display would unmap and map it
        // again: a flicker as a panel starts to fade out) and makes a native window anew; whether
        // input passes through is a flag the native window takes as it is.
        const Qt::WindowFlags changed = w->windowFlags() ^ flags;
        if (changed == Qt::WindowTransparentForInput && w->windowHandle()) {
            w->overrideWindowFlags(flags);
            w->windowHandle()->setFlags(flags);
        } else {
            w->setWindowFlags(flags);
        }
    }
    // A shown window keeps the native window it was shown with: a compositor that starts or stops
    // meanwhile is followed at its next showing.
    if (!w->isVisible()) takeVisual(*w, s);
    w->setAttribute(Qt::WA_ShowWithoutActivating, !s.canBecomeKey);
    return unmanaged;
}

bool QtWindowing::opaqueWhereNothingComposites(const WindowState& s) const
{
    return !s.isOpaque && backdrop && !backdrop->compositing();
}

namespace {

// Takes down a widget's native window (and its backing store, whose pixels have the window's depth),
// which QWidget keeps to itself and its subclasses.
struct NativeWindowRemover final : QWidget {
    static void remove(QWidget& w) { (w.*&NativeWindowRemover::destroy)(true, true); }
};

} // namespace

void QtWindowing::takeVisual(QWidget& w, const WindowState& s)
{
    // Shown in a fitted window, which has no alpha, it needs none of its own.
    if (fitsToOutline(s)) return;
    const bool translucent = !s.isOpaque && !opaqueWhereNothingComposites(s);
    // Qt paints a window without alpha over its palette's background first; a clear one is painted
    // over black instead, by the backdrop painter.
    if (!s.isOpaque) w.setAttribute(Qt::WA_NoSystemBackground);
    if (w.testAttribute(Qt::WA_TranslucentBackground) == translucent) return;
    w.setAttribute(Qt::WA_TranslucentBackground, translucent);
    // A native window takes its visual as it is made (with the translucency the widget had then): one
    // made with the other visual is made anew, at once where it was made ahead, so that its next
    // showing is mapped ahead all the same. An opaque window covers every pixel it has, and shows
    // in a native window with alpha as well: it keeps the one it has.
    if (s.isOpaque || !w.windowHandle() || !w.windowHandle()->handle()) return;
    NativeWindowRemover::remove(w);
    (void)w.winId();
}

void QtWindowing::updateWindow(const WindowState& state)
{
    auto it = model.find(state.windowNumber);
    if (it == model.end()) return;
    const bool reordered = state.orderStamp != it->second.state.orderStamp;
    it->second.state = state;
    const bool startsAnimating = animatesOnScreen(state) && !animationLink;
    if (startsAnimating) {
        const std::optional<Screen> screen = mainScreen();
        animationRate = screen && screen->maximumFramesPerSecond >= 1 ? screen->maximumFramesPerSecond : 60.0;
        animationStart = dispatch::uptime();
    }
    // The keyboard is asked for before a key panel's map goes out: a key pressed as soon as the
    // panel shows would otherwise reach the app that has the focus.
    updateKeyboardHold();
    apply(it->second, reordered);
    if (startsAnimating) {
        // Real windows show an animation frame by frame, at the display's rate, each frame the value
        // of the moment it reaches the screen; the model itself answers any moment.
        animationLink = std::make_unique<dispatch::DisplayLink>(animationRate, [this](dispatch::Seconds) { stepAnimations(); });
    }
}

bool QtWindowing::opacityShows() const { return !backdrop || backdrop->compositing(); }

bool QtWindowing::animatesOnScreen(const WindowState& state) const
{
    return state.frameAnimation || (state.alphaAnimation && opacityShows());
}

WindowState QtWindowing::shownAt(const WindowState& state, double at) const
{
    WindowState shown = state.presentedAt(at);
    if (!opacityShows() && shown.alphaAnimation) {
        shown.alphaValue = state.alphaValue;
        shown.alphaAnimation.reset();
    }
    return shown;
}

double QtWindowing::presentationTime(const WindowState& state) const
{
    const double now = dispatch::uptime();
    if (!animatesOnScreen(state)) return now;
    // The refresh after the display link's latest tick, on the link's own grid of refreshes: a tick
    // that runs late (main was busy) reaches the screen at that refresh all the same, so it shows the
    // curve's value of then, not one as far ahead as the tick ran late. (The slack keeps a tick that
    // runs on time from counting as the one before it.)
    const double interval = 1 / animationRate;
    const double ticks = std::floor((now - animationStart) / interval + 1e-6);
    return animationStart + (std::max(ticks, 0.0) + 1) * interval;
}

bool QtWindowing::applyFrame(Entry& entry)
{
    QWidget* w = entry.shown();
    if (!w) return true;
    const WindowState s = shownAt(entry.state, presentationTime(entry.state));
    if (s.drawsNothing && clickCatcher) {
        applyCatcher(entry.state.windowNumber, entry, s);
        return true;
    }
    // A window not shown at no opacity where nothing composites is shown once its fade begins.
    if (offTheScreen(s) == w->isVisible()) return false;
    const QRect frame = toQt(s.frame);
    if (entry.fitted) followOutline(entry.state.windowNumber, entry, s);
    else if (w->geometry() != frame) w->setGeometry(frame);
    // A display shows 8 bits of a colour and a compositor redraws the window's whole area for each
    // opacity it is sent: a frame closer than one step of 8-bit alpha to what the window shows (the
    // slow tail of an eased fade) would cost a redraw to move pixels by a rounding at most. Within a
    // step of its end, the fade shows its end value, exactly.
    const double end = entry.state.alphaValue;
    const double alpha = std::abs(end - s.alphaValue) < kOpacityStep ? end : s.alphaValue;
    const double shown = w->windowHandle() ? w->windowHandle()->opacity() : w->windowOpacity();
    if (alpha == end || std::abs(alpha - shown) >= kOpacityStep) w->setWindowOpacity(alpha);
    return true;
}

void QtWindowing::stepAnimations()
{
    bool running = false;
    const double now = dispatch::uptime();
    // Shown or hidden after the loop: showing a window runs work that may add or remove windows.
    std::vector<uint32_t> crossing;
    for (auto& [n, entry] : model) {
        if (!animatesOnScreen(entry.state)) continue;
        const bool framed = applyFrame(entry);
        const WindowState shown = entry.state.presentedAt(now);
        if (animatesOnScreen(shown)) running = true;
        else if (shown.isAnimating()) entry.state.frameAnimation.reset(); // a fade nobody sees runs on in the model
        else entry.state = shown;
        // A fade that ends at no opacity where nothing composites takes the window down.
        const bool fadedOut = !shown.isAnimating() && offTheScreen(shown) && entry.shown() && entry.shown()->isVisible();
        if (!framed || fadedOut) crossing.push_back(n);
    }
    for (const uint32_t n : crossing)
        if (auto it = model.find(n); it != model.end()) apply(it->second, false);
    if (!running) animationLink.reset(); // a display link may be destroyed from its own handler
}

void QtWindowing::removeWindow(uint32_t windowNumber)
{
    auto it = model.find(windowNumber);
    if (it == model.end()) return;
    stopCatcher(it->second);
    unwrap(it->second);
    if (QWidget* w = it->second.content.data()) {
        const bool wasShown = w->isVisible();
        hidePaintedAhead(*w);
        restorePreparedInput(*w);
        if (wasShown) takeVisual(*w, it->second.state);
    }
    model.erase(it);
    updateKeyboardHold();
}

std::vector<WindowState> QtWindowing::windows()
{
    std::vector<WindowState> out;
    const double now = dispatch::uptime();
    for (const auto& [n, e] : model) out.push_back(e.state.presentedAt(now));
    std::stable_sort(out.begin(), out.end(), [](const WindowState& a, const WindowState& b) {
        if (a.isVisible != b.isVisible) return a.isVisible;
        if (a.level != b.level) return a.level > b.level;
        return a.orderStamp > b.orderStamp;
    });
    return out;
}

int QtWindowing::addStatusItem(std::function<void(int)> onChoose)
{
    const int id = nextItemId++;
    TrayItem& item = trayItems[id];
    item.onChoose = std::move(onChoose);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // Shown once it has its picture (updateStatusItem): a tray item shown without one is an
        // empty slot, and Qt says so on the console.
        item.tray = std::make_unique<QSystemTrayIcon>();
        QObject::connect(item.tray.get(), &QSystemTrayIcon::activated, item.tray.get(),
                         [onChoose = item.onChoose](QSystemTrayIcon::ActivationReason reason) {
                             // The right button opens the menu: Qt shows it by itself.
                             if (reason == QSystemTrayIcon::Trigger) onChoose(StatusItem::kButtonClicked);
                         });
    } else if (!reportedNoTray) {
        reportedNoTray = true;
        platform::report(QStringLiteral("[StatusItem] 系统托盘不可用，状态栏图标仅保留在窗口模型中，应用照常运行"));
    }
    return id;
}

void QtWindowing::updateStatusItem(int id, const StatusItemState& state)
{
    auto it = trayItems.find(id);
    if (it == trayItems.end()) return;
    TrayItem& item = it->second;
    item.state = state;
    if (!item.tray) return;
    const QImage shown = state.isTemplate ? trayGlyph(state.image) : state.image;
    item.tray->setIcon(shown.isNull() ? QIcon() : QIcon(QPixmap::fromImage(shown)));
    item.tray->setToolTip(state.toolTip);
    item.tray->setVisible(!shown.isNull());
    item.menu = std::make_unique<QMenu>();
    for (size_t i = 0; i < state.menu.size(); ++i) {
        const MenuItem& m = state.menu[i];
        if (m.isSeparator) {
            item.menu->addSeparator();
            continue;
        }
        QAction* action = item.menu->addAction(m.title);
        action->setEnabled(m.isEnabled);
        if (!m.keyEquivalent.isEmpty()) action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + m.keyEquivalent.toUpper()));
        auto onChoose = item.onChoose;
        const int index = int(i);
        QObject::connect(action, &QAction::triggered, [onChoose, index] { onChoose(index); });
    }
    item.tray->setContextMenu(item.menu.get());
}

void QtWindowing::removeStatusItem(int id) { trayItems.erase(id); }

QImage QtWindowing::trayGlyph(const QImage& glyph)
{
    if (glyph.isNull()) return glyph;
    const auto coloured = [&glyph](const QColor& colour) {
        QImage image = glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
        return image;
    };
    // The edge: the glyph in a dark shade, spread by one device pixel each way, under the glyph itself.
    const QImage edge = coloured(QColor(0, 0, 0, 150));
    QImage out(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(glyph.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    const double step = 1 / glyph.devicePixelRatio();
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy) painter.drawImage(QPointF(dx * step, dy * step), edge);
    painter.drawImage(QPointF(0, 0), coloured(QColor(0xF2, 0xF2, 0xF2)));
    return out;
}

std::optional<platform::ScreenRect> QtWindowing::statusItemButtonFrame(int id)
{
    auto it = trayItems.find(id);
    if (it == trayItems.end() || !it->second.tray) return std::nullopt;
    const QRect geometry = it->second.tray->geometry();
    if (geometry.isEmpty()) return std::nullopt;
    return fromQt(geometry);
}

int QtWindowing::runModalAlert(const AlertSpec& alert)
{
    QMessageBox box;
    box.setIcon(alert.style == AlertStyle::critical ? QMessageBox::Critical
                : alert.style == AlertStyle::warning ? QMessageBox::Warning
                                                     : QMessageBox::Information);
    box.setText(alert.messageText);
    box.setInformativeText(alert.informativeText);
    std::vector<QPushButton*> buttons;
    for (const AlertButton& b : alert.buttons) {
        QPushButton* button = box.addButton(b.title, QMessageBox::ActionRole);
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons.push_back(button);
    }
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        if (alert.buttons[i].keyEquivalent == QStringLiteral("\r")) box.setDefaultButton(buttons[i]);
        if (alert.buttons[i].keyEquivalent == QStringLiteral("\x1b")) box.setEscapeButton(buttons[i]);
    }
    ++tracking;
    box.exec();
    --tracking;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return kAlertFirstButtonReturn + int(i);
    return kModalResponseAbort;
}

std::optional<int> QtWindowing::popUpMenu(const std::vector<MenuItem>& items, platform::ScreenPoint location,
                                          Qt::LayoutDirection direction)
{
    PopUpMenu menu;
    menu.setStyle(&MenuItemStyle::shared());
    menu.setLayoutDirection(direction);
    std::vector<QAction*> actions;
    for (const MenuItem& m : items) {
        QAction* action = m.isSeparator ? menu.addSeparator() : menu.addAction(m.title);
        action->setEnabled(m.isEnabled);
        if (m.isDestructive && !m.isSeparator) menu.destructive.push_back(action);
        actions.push_back(action);
    }
    const platform::ServerPoint p = toServer(location);
    const QPoint origin = serverOrigin();
    ++tracking;
    QAction* chosen = menu.exec(QPoint(origin.x() + int(p.x), origin.y() + int(p.y)));
    --tracking;
    for (size_t i = 0; i < actions.size(); ++i)
        if (chosen && actions[i] == chosen) return int(i);
    return std::nullopt;
}

} // namespace velmor::screens
