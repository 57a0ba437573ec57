#include "switcher-views/SwitcherPanel.h"

#include "platform/graphics/DisplayList.h"
#include "platform/screens/DrawnOutline.h"
#include "platform/screens/QtWindowing.h"
#include "platform/screens/Screens.h"
#include "platform/screens/VisualEffectView.h"
#include "platform/screens/Windowing.h"
#include "platform/system/System.h"
#include "services/AppServices.h"
#include "switcher-views/SwitcherRadialRouting.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "ui-kit/RoundedCornerCut.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace velmor {

namespace {

// The window server's compositor: it turns the panels' recorded drawing into pixels off main, one
// composition at a time. One per composition root, so that no test waits on another's.
struct PanelCompositor {
    dispatch::Queue queue =
        dispatch::queue(QStringLiteral("com.velmor.window-server.compose"), dispatch::QoS::userInteractive);
};

// How many operations the last panel recorded: the next panel, most often of as many cards, takes
// room for as many at once instead of growing its list step by step.
struct PanelRecordingSize {
    size_t operations = 0;
};

// The panels' containers whose native windows exist, hidden between sessions: showing a native
// window that exists costs the window server a map, making one costs it far more, and the panel's
// first paint into a new backing store more again. At most a session's and a fading panel's.
struct SpareContainers {
    std::vector<std::unique_ptr<QWidget>> containers;
};
constexpr size_t kMaxSpareContainers = 2;

// Showing a view asks Qt for a later repaint of the whole view, and of each view in it, besides the
// paint that shows it; a display exposes the panel, and it is painted whole, before the main loop
// comes to those, which would then paint every view again for the same pixels (the glass, the
// shadows and every card: a frame of work between the panel's first paint and its pictures). A
// paint of the whole panel covers every repaint asked for before it; one asked for while it paints
// comes after it and stays. A drawing of the panel made off the screen is no such paint.
bool drawingOffScreen = false;

class RepaintsCoveredByWholePaint final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || drawingOffScreen || !watched->isWidgetType()) return false;
        auto* panel = static_cast<QWidget*>(watched);
        if (!QRegion(panel->rect()).subtracted(static_cast<QPaintEvent*>(event)->region()).isEmpty()) return false;
        screens::dropQueuedRepaints(*panel);
        return false;
    }
};

std::unique_ptr<QWidget> newContainer()
{
    auto container = std::make_unique<QWidget>();
    container->setAttribute(Qt::WA_TranslucentBackground);
    container->installEventFilter(new RepaintsCoveredByWholePaint(container.get()));
    // The panel's rounded outline: what a display that composites nothing shows of it.
    screens::setDrawnOutline(*container, [content = container.get()] {
        return screens::roundedOutline(QRectF(content->rect()), SwitcherPanel::kCornerRadius);
    });
    return container;
}

std::unique_ptr<QWidget> takeContainer()
{
    std::vector<std::unique_ptr<QWidget>>& spare = AppServices::current().shared<SpareContainers>().containers;
    if (spare.empty()) return newContainer();
    std::unique_ptr<QWidget> container = std::move(spare.back());
    spare.pop_back();
    return container;
}

// Keeps an emptied container whose native window exists for a later panel, else lets it go.
void keepContainer(std::unique_ptr<QWidget> container)
{
    if (!container->testAttribute(Qt::WA_WState_Created) || !screens::windowing().showsContent()) return;
    SpareContainers* spare = AppServices::current().existing<SpareContainers>();
    if (!spare || spare->containers.size() >= kMaxSpareContainers) return;
    container->hide();
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    spare->containers.push_back(std::move(container));
}

} // namespace

// A display on its way through the compositor. A newer display supersedes it: if it has not started
// by then, it is never drawn.
struct SwitcherPanel::Composition {
    std::atomic<bool> superseded = false;
    QImage picture; // written on the compositor's queue, read once that queue is past it
};

SwitcherPanel::SwitcherPanel(const platform::ScreenRect& contentRect)
    : panel(QStringLiteral("switcherPanel"), [&] {
          screens::WindowState initial;
          initial.frame = contentRect;
          initial.styleMask = screens::kStyleNonactivatingPanel;
          return initial;
      }()),
      container(takeContainer()),
      compositor(AppServices::current().shared<PanelCompositor>().queue)
{
    container->resize(int(contentRect.width), int(contentRect.height));
    panel.setContentView(container.get());
    panel.setEventReceiver(this);
}

SwitcherPanel::~SwitcherPanel()
{
    if (composing) composing->superseded = true;
    panel.setEventReceiver(nullptr);
    panel.setContentView(nullptr);
    keepContainer(std::move(container));
}

void SwitcherPanel::prepareWindow(const screens::WindowState& state)
{
    if (!screens::windowing().showsContent()) return;
    std::vector<std::unique_ptr<QWidget>>& spare = AppServices::current().shared<SpareContainers>().containers;
    if (!spare.empty()) return;
    std::unique_ptr<QWidget> container = newContainer();
    container->resize(int(state.frame.width), int(state.frame.height));
    screens::windowing().prepareContent(container.get(), state);
    spare.push_back(std::move(container));
}

void SwitcherPanel::setContent(WindowSwitcherHostingView* hostingView, std::optional<screens::VisualEffectView*> background)
{
    hosting = hostingView;
    visualEffect = background.value_or(nullptr);
    if (visualEffect) {
        visualEffect->setParent(container.get());
        hosting->setParent(visualEffect.data());
    } else {
        hosting->setParent(container.get());
    }
    const platform::ScreenRect frame = panel.frame();
    sizeContent(QSize(int(std::lround(frame.width)), int(std::lround(frame.height))));
    displayed.reset();
}

void SwitcherPanel::sizeContent(QSize size)
{
    container->resize(size);
    if (visualEffect) visualEffect->setGeometry(QRect(QPoint(), size));
    if (hosting) hosting->setGeometry(QRect(QPoint(), size));
}

void SwitcherPanel::layoutContent()
{
    const platform::ScreenRect frame = panel.frame();
    sizeContent(QSize(int(std::lround(frame.width)), int(std::lround(frame.height))));
    if (hosting) hosting->layoutNow();
}

void SwitcherPanel::display()
{
    if (container->isVisible()) {
        // What changed marked itself for painting: only that is painted now, and a display after a
        // rebuild that changed nothing paints nothing (a whole repaint of the glass, the shadows and
        // every card costs a frame).
        QEvent paintPending(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(container.get(), &paintPending);
        return;
    }
    // Where the platform shows the window itself, it paints the content as it shows it: a drawing
    // made off the screen here would never be read.
    if (screens::windowing().showsContent()) return;
    const std::optional<screens::Screen> screen = panel.screen();
    const double scale = screen ? screen->backingScaleFactor : 2.0;
    if (displayed && displayed == drawnNow(scale)) return;
    std::shared_ptr<graphics::DisplayList> drawing = record(scale);
    if (composing) composing->superseded = true;
    composing.reset();
    if (!drawing) {
        displayed.reset();
        lastDisplay = QImage();
        return;
    }
    // Drawing delivers what the views had pending, so what it drew from is taken after it.
    displayed = drawnNow(scale);
    auto composition = std::make_shared<Composition>();
    composing = composition;
    compositor.async([composition, drawing = std::move(drawing)] {
        if (!composition->superseded) composition->picture = drawing->rasterize();
    });
}

const QImage& SwitcherPanel::backingStore()
{
    if (composing) {
        compositor.sync([] {});
        lastDisplay = std::move(composing->picture);
        composing.reset();
    }
    return lastDisplay;
}

std::optional<SwitcherPanel::Drawn> SwitcherPanel::drawnNow(double scale) const
{
    // A resize still to be delivered lays the cards out again when they are drawn.
    if (!hosting || container->testAttribute(Qt::WA_PendingResizeEvent) ||
        hosting->testAttribute(Qt::WA_PendingResizeEvent) ||
        (visualEffect && visualEffect->testAttribute(Qt::WA_PendingResizeEvent)))
        return std::nullopt;
    const platform::ScreenRect frame = panel.frame();
    return Drawn{QSize(int(std::lround(frame.width)), int(std::lround(frame.height))),
                 scale,
                 dispatch::uptime(),
                 hosting->drawnMark(),
                 screens::effectiveAppearance(),
                 system::supports(system::Capability::systemGlass),
                 hosting->layoutDirection()};
}

QImage SwitcherPanel::render(double scale)
{
    const std::shared_ptr<graphics::DisplayList> drawing = record(scale);
    return drawing ? drawing->rasterize() : QImage();
}

std::shared_ptr<graphics::DisplayList> SwitcherPanel::record(double scale)
{
    // The content follows the frame of the moment, also in the middle of a resize.
    const platform::ScreenRect frame = panel.frame();
    const QSize size(int(std::lround(frame.width)), int(std::lround(frame.height)));
    if (size.isEmpty()) return nullptr;
    if (container->size() != size) sizeContent(size);
    auto drawing = std::make_shared<graphics::DisplayList>(
        QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))), scale);
    size_t& recordedOperations = AppServices::current().shared<PanelRecordingSize>().operations;
    drawing->reserve(recordedOperations);
    QPainter painter(drawing.get());
    painter.setRenderHint(QPainter::Antialiasing);
    drawingOffScreen = true;
    container->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    drawingOffScreen = false;
    // Only the four corners lie outside the rounded outline: clipping the whole drawing to it would
    // send every layer of the panel through the painter's slow masked path.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(), QSizeF(size)), kCornerRadius, kCornerRadius);
    cutToRoundedCorners(painter, outline, QRectF(QPointF(), QSizeF(size)), kCornerRadius);
    painter.end();
    recordedOperations = drawing->operationCount();
    return drawing;
}

void SwitcherPanel::flagsChanged(const events::AppEvent& event)
{
    EventReceiver::flagsChanged(event);
    if (SwitcherInputTarget* s = target()) s->handlePanelFlagsChanged(event.modifierFlags);
}

void SwitcherPanel::keyDown(const events::AppEvent& event)
{
    if (SwitcherInputTarget* s = target()) (void)s->handlePanelKeyDown(event);
}

QPointF SwitcherPanel::contentPoint(const events::AppEvent& event) const
{
    return QPointF(event.locationInWindow.x, panel.frame().height - event.locationInWindow.y);
}

void SwitcherPanel::mouseDown(const events::AppEvent& event)
{
    cardIsPressed = hosting && hosting->cardIndexAt(contentPoint(event)).has_value();
    if (cardIsPressed) return;
    if (SwitcherInputTarget* s = target()) routeRadialLeftDown(*s);
}

void SwitcherPanel::mouseDragged(const events::AppEvent&)
{
    if (cardIsPressed) return;
    if (SwitcherInputTarget* s = target()) routeRadialLeftDragged(*s);
}

void SwitcherPanel::mouseUp(const events::AppEvent& event)
{
    if (std::exchange(cardIsPressed, false)) {
        if (hosting) hosting->tap(contentPoint(event));
        return;
    }
    if (SwitcherInputTarget* s = target()) routeRadialLeftUp(*s);
}

void SwitcherPanel::rightMouseDown(const events::AppEvent&)
{
    if (SwitcherInputTarget* s = target()) routeRadialRightDown(*s);
}

} // namespace velmor
