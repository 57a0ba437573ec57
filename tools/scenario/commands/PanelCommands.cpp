// The switcher panel on screen: `dump panel` prints the panel, its overlays, page dots, floating
// title and the panels still fading out, as the window model shows them at this virtual moment, with
// the last value given to the hosted grid view; `snapshot panel` renders it; `panel click` clicks a
// card or an overlay through the platform's pointer path.

#include "model/AXWindowInfo.h"
#include "platform/events/Events.h"
#include "platform/screens/Panel.h"
#include "platform/screens/Screen.h"
#include "platform/screens/Screens.h"
#include "platform/screens/VisualEffectView.h"
#include "platform/screens/Windowing.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowingBackend.h"
#include "scenario/CardJson.h"
#include "scenario/GridJson.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "scenario/commands/SnapshotKinds.h"
#include "scenario/commands/ViewPicture.h"
#include "split/RadialSplitSelection.h"
#include "switcher-views/FloatTooltipState.h"
#include "switcher-views/LiveThumbnailFrameStore.h"
#include "switcher-views/SwitcherFloatTooltipView.h"
#include "switcher-views/SwitcherGridEvent.h"
#include "switcher-views/SwitcherOverlayWindow.h"
#include "switcher-views/SwitcherPageDotsView.h"
#include "switcher-views/SwitcherPanel.h"
#include "switcher-views/WindowSwitcherHostingView.h"
#include "switcher-views/WindowSwitcherView.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"
#include "switcher/CloseBatch.h"
#include "switcher/PanelContent.h"
#include "switcher/PanelWindows.h"
#include "switcher/SplitController.h"
#include "switcher/WindowCloser.h"
#include "ui-kit/HostingView.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <map>
#include <set>

namespace velmor::scenario {

namespace {

// The commands here read the shared AppWindowSwitcher when their line runs, so nothing about the
// panel is cached between lines. The dump turns window states and the hosted grid view into JSON,
// with null standing for most missing parts. Snapshots paint the same windows into an image,
// turning the screen's upward y into the image's downward y. Clicks go the other way, from a card
// or display corner to a screen point, then to server coordinates and the simulated event backend.
// `panel set` and `panel radial` put state straight into the switcher's controllers; like the
// clicks, they need an open panel, except for closing the ring.
QJsonArray frameJson(const platform::ScreenRect& r) { return QJsonArray{r.x, r.y, r.width, r.height}; }

// An empty optional becomes JSON null, so its key stays in the output. T must be a type QJsonValue
// can be built from directly, such as int or double; unsigned window numbers need a cast first.
template <class T>
QJsonValue optionalJson(const std::optional<T>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// Null has two causes here: no custom colour is set, or the colour has no hex form.
QJsonValue colorJson(const std::optional<Color>& color)
{
    if (!color) return QJsonValue();
    const std::optional<QString> hex = color->hexString();
    return hex ? QJsonValue(*hex) : QJsonValue();
}

// --- dump panel ---

// The roles our switcher windows carry in the window model, as the dump names them.
const std::map<QString, QString>& switcherRoles()
{
    // Built once, on the first call. The dump uses the table as a filter as well as for names: a
    // role that is not listed, such as the ring's radialSplitPopup, is left out of
    // fadingOutPanels.
    static const std::map<QString, QString> roles{{key("switcherPanel"), key("switcher")},
                                                  {key("switcherPageDots"), key("pageDots")},
                                                  {key("switcherFloatTooltip"), key("tooltip")},
                                                  {key("switcherOverlay"), key("overlay")}};
    return roles;
}

// The common part for the switcher panel and the radial ring; both callers add their own keys to
// the object returned. The casts pick an integer type that QJsonValue accepts.
QJsonObject windowJson(const screens::WindowState& w)
{
    return QJsonObject{{"windowNumber", static_cast<qint64>(w.windowNumber)},
                       {"frame", frameJson(w.frame)},
                       {"alpha", w.alphaValue},
                       {"level", w.level},
                       {"hasShadow", w.hasShadow},
                       {"isKey", w.isKey},
                       {"isVisible", w.isVisible},
                       {"ignoresMouseEvents", w.ignoresMouseEvents},
                       {"styleMask", static_cast<qint64>(w.styleMask)},
                       {"collectionBehavior", static_cast<qint64>(w.collectionBehavior)}};
}

// Adds the corner radius and the effect view to the plain window state. The caller checks that a
// panel exists, so this takes a reference.
QJsonValue switcherWindowJson(SwitcherPanel& panel)
{
    QJsonObject o = windowJson(panel.window().state());
    o.insert("cornerRadius", SwitcherPanel::kCornerRadius);
    if (const screens::VisualEffectView* effect = panel.visualEffectView()) {
        o.insert("visualEffect", QJsonObject{{"material", screens::caseName(effect->material)},
                                             {"blending", screens::caseName(effect->blendingMode)},
                                             {"state", screens::caseName(effect->state)},
                                             {"emphasized", effect->isEmphasized}});
    } else {
        // Written as null so that the key is there whether or not the panel has an effect view.
        o.insert("visualEffect", QJsonValue());
    }
    return o;
}

QJsonValue pageDotsJson(const AppWindowSwitcher& s)
{
    if (!s.panelWindows().pageDotsWindow()) return QJsonValue();
    const screens::WindowState w = s.panelWindows().pageDotsWindow()->state();
    // The dots window can exist without its hosting view. A default-constructed view then supplies
    // the page values, so the keys below are still printed.
    const SwitcherPageDotsView dots = s.panelWindows().pageDotsHostingView() ? s.panelWindows().pageDotsHostingView()->rootView() : SwitcherPageDotsView{};
    return QJsonObject{{"windowNumber", static_cast<qint64>(w.windowNumber)},
                       {"frame", frameJson(w.frame)},
                       {"alpha", w.alphaValue},
                       {"isVisible", w.isVisible},
                       {"pageCount", dots.pageCount},
                       {"currentPage", dots.currentPage},
                       {"currentDotColor", colorText(dots.currentDotColor())},
                       {"level", w.level},
                       {"ignoresMouseEvents", w.ignoresMouseEvents},
                       {"hasShadow", w.hasShadow}};
}

// Prints [x, y] in the coordinates the point is held in, without converting them, or null when
// there is no point.
QJsonValue pointJson(const std::optional<platform::ScreenPoint>& p)
{
    return p ? QJsonValue(QJsonArray{p->x, p->y}) : QJsonValue();
}

// The radial popup's panel and the ring state its pointer input works on.
QJsonValue radialPopupJson(const AppWindowSwitcher& s)
{
    if (!s.split().ringPanel()) return QJsonValue();
    QJsonObject o = windowJson(s.split().ringPanel()->state());
    o.insert("radialCenter", pointJson(s.split().ringCenter()));
    o.insert("radialDragOffset", pointJson(s.split().ringDragOffset()));
    o.insert("radialScaleWidth", s.split().ringScaleWidth());
    o.insert("radialScaleHeight", s.split().ringScaleHeight());
    // The selection can be missing, or be there with no size or axis chosen yet; both cases print
    // null for that key. The ring's own window is what decides whether this object is printed at
    // all.
    const RadialSplitSelection* selection = s.split().ringSelection();
    o.insert("size", selection && selection->size() ? QJsonValue(rawValue(*selection->size())) : QJsonValue());
    o.insert("axis", selection && selection->axis() ? QJsonValue(rawValue(*selection->axis())) : QJsonValue());
    return o;
}

// The floating title's state fields by name, its panel's frame, alpha and level, and the card frame
// it points at.
QJsonValue floatTooltipJson(const AppWindowSwitcher& s)
{
    if (!s.panelWindows().floatTooltipWindow()) return QJsonValue();
    const screens::WindowState w = s.panelWindows().floatTooltipWindow()->state();
    QJsonObject o{{"windowNumber", static_cast<qint64>(w.windowNumber)},
                  {"frame", frameJson(w.frame)},
                  {"alpha", w.alphaValue},
                  {"level", w.level},
                  {"isVisible", w.isVisible},
                  {"ignoresMouseEvents", w.ignoresMouseEvents}};
    // Without a state object these keys are absent, not null, so a reader of the dump has to tell
    // a missing `title` from an empty one.
    if (const FloatTooltipState* state = s.panelWindows().floatTooltipState().get()) {
        o.insert("visible", state->visible());
        o.insert("title", state->title());
        o.insert("dimmed", state->dimmed());
        o.insert("windowFrame", frameJson(state->windowFrame()));
        o.insert("bubbleWidth", state->bubbleWidth());
        o.insert("arrowCenterX", state->arrowCenterX());
        o.insert("fontSize", state->fontSize);
        o.insert("liquidGlass", state->liquidGlass);
        o.insert("highTransparency", state->highTransparency);
        o.insert("opacity", state->opacity);
        o.insert("viewOpacity", state->viewOpacity());
    }
    // The anchor is kept apart from the state object, so it is printed even when the state keys
    // above are missing.
    const std::optional<QRectF>& anchor = s.panelWindows().floatTooltipAnchorCard();
    o.insert("floatTooltipAnchorCard",
             anchor ? QJsonValue(QJsonArray{anchor->x(), anchor->y(), anchor->width(), anchor->height()}) : QJsonValue());
    return o;
}

// A missing thumbnail takes up its place as null, so positions in the list are kept: a 320 by 200
// picture followed by a missing one prints [[320,200],null].
QJsonValue thumbnailsJson(const std::vector<std::optional<QImage>>& thumbnails)
{
    QJsonArray out;
    for (const auto& t : thumbnails) out.append(t ? QJsonValue(QJsonArray{t->width(), t->height()}) : QJsonValue());
    return out;
}

// The 43 inputs of the hosted view by name: callbacks as whether they are set, colours as hex text,
// thumbnails as their pixel sizes, the live frame store as its number of boxes.
QJsonObject viewJson(const WindowSwitcherView& v)
{
    // Cards go through cardJson in the view's own order. The keys below are typed by hand and not
    // gathered from the type, so an input added to WindowSwitcherView stays out of the dump until
    // it gets a line here.
    QJsonArray windows;
    for (const AXWindowInfo& w : v.windows) windows.append(cardJson(w));
    QJsonObject o;
    o.insert("windows", windows);
    o.insert("thumbnails", thumbnailsJson(v.thumbnails));
    o.insert("liveThumbnailFrames", v.liveThumbnailFrames ? QJsonValue(static_cast<qint64>(v.liveThumbnailFrames->boxCount()))
                                                          : QJsonValue());
    o.insert("selectedIndex", v.selectedIndex);
    o.insert("thumbWidth", v.thumbWidth);
    o.insert("thumbHeight", v.thumbHeight);
    o.insert("titleHeight", v.titleHeight);
    o.insert("titleSideInset", v.titleSideInset);
    o.insert("pad", v.pad);
    o.insert("glassEnabled", v.glassEnabled);
    o.insert("glassHighTransparency", v.glassHighTransparency);
    o.insert("panelTopInset", v.panelTopInset);
    o.insert("panelBottomInset", v.panelBottomInset);
    o.insert("floatCardTopInset", v.floatCardTopInset);
    o.insert("hiddenThumbnailWindowIDs", numbers(v.hiddenThumbnailWindowIDs));
    o.insert("hiddenSelectionWindowIDs", numbers(v.hiddenSelectionWindowIDs));
    o.insert("pinSelectionScroll", v.pinSelectionScroll);
    o.insert("selectionFollowsLayout", v.selectionFollowsLayout);
    o.insert("suppressSelectionSlide", v.suppressSelectionSlide);
    o.insert("frozenColumnLayoutWidth", optionalJson(v.frozenColumnLayoutWidth));
    o.insert("frozenContentHeight", optionalJson(v.frozenContentHeight));
    // Null and an empty list mean different things here: null is an optional that is not set, []
    // one that is set but holds no window.
    o.insert("shrinkStartWindowIDs", v.shrinkStartWindowIDs ? QJsonValue(numbers(*v.shrinkStartWindowIDs)) : QJsonValue());
    o.insert("panelShrinkDuration", v.panelShrinkDuration);
    o.insert("cascadeStep", optionalJson(v.cascadeStep));
    o.insert("maxColumns", v.maxColumns);
    o.insert("pageAnimation", v.pageAnimation);
    o.insert("initialPage", v.initialPage);
    o.insert("forcedTopRow", optionalJson(v.forcedTopRow));
    o.insert("closePageTurnRequestID", optionalJson(v.closePageTurnRequestID));
    o.insert("landingPruneTopRow", optionalJson(v.landingPruneTopRow));
    o.insert("manualNavForward", v.manualNavForward);
    o.insert("onWindowTap", bool(v.onWindowTap));
    o.insert("onSelectedThumbFrame", bool(v.onSelectedThumbFrame));
    o.insert("onCardFrames", bool(v.onCardFrames));
    o.insert("onPinnedPageTurnStarted", bool(v.onPinnedPageTurnStarted));
    o.insert("onPinnedPageTurnLanded", bool(v.onPinnedPageTurnLanded));
    o.insert("customTitleColor", colorJson(v.customTitleColor));
    o.insert("customSelectionColor", colorJson(v.customSelectionColor));
    o.insert("showStatusIcons", v.showStatusIcons);
    o.insert("titleStyle", v.titleStyle);
    o.insert("titleFontSize", v.titleFontSize);
    o.insert("titleScrollSpeed", v.titleScrollSpeed);
    o.insert("imageFit", v.imageFit);
    return o;
}

const DumpRegistrar panelDump("panel", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    // Null when no panel is open. The dump carries on in that case, because panels that are still
    // fading out can be on screen after the switcher has let go of its window.
    out.add(key("switcherWindow"), s.switcherWindow() ? switcherWindowJson(*s.switcherWindow()) : QJsonValue());
    QJsonArray overlays;
    for (const SwitcherOverlayWindow& overlay : s.panelWindows().overlayWindows()) {
        const screens::WindowState w = overlay.panel->state();
        overlays.append(QJsonObject{{"windowNumber", static_cast<qint64>(w.windowNumber)},
                                    {"frame", frameJson(w.frame)},
                                    {"level", w.level},
                                    {"alpha", w.alphaValue},
                                    {"isVisible", w.isVisible}});
    }
    out.add(key("overlays"), overlays);
    out.add(key("pageDots"), pageDotsJson(s));
    out.add(key("floatTooltip"), floatTooltipJson(s));
    out.add(key("radialPopupPanel"), radialPopupJson(s));

    // Our switcher windows still on screen that the switcher no longer holds as its own.
    std::set<uint32_t> held;
    // Collects the window numbers the switcher still owns: the panel, its overlays, the dots and
    // the floating title. These are the four kinds in the role table, so a new kind has to be
    // added in both places or its live window would be listed as fading.
    if (s.switcherWindow()) held.insert(s.switcherWindow()->window().windowNumber());
    for (const SwitcherOverlayWindow& overlay : s.panelWindows().overlayWindows()) held.insert(overlay.panel->windowNumber());
    if (s.panelWindows().pageDotsWindow()) held.insert(s.panelWindows().pageDotsWindow()->windowNumber());
    if (s.panelWindows().floatTooltipWindow()) held.insert(s.panelWindows().floatTooltipWindow()->windowNumber());
    QJsonArray fading;
    for (const screens::WindowState& w : screens::windowing().windows()) {
        auto role = switcherRoles().find(w.role);
        // A window counts as fading when it is visible, has one of our roles and is not held. With
        // panel 7 held and windows 7 and 5 both in the switcher role and visible, only 5 is
        // listed.
        if (!w.isVisible || role == switcherRoles().end() || held.count(w.windowNumber)) continue;
        fading.append(QJsonObject{{"windowNumber", static_cast<qint64>(w.windowNumber)},
                                  {"role", role->second},
                                  {"alpha", w.alphaValue}});
    }
    out.add(key("fadingOutPanels"), fading);
    // Without a hosted grid the same four keys are still written, as null or an empty array, so
    // the dump keeps one shape whether the panel is open or closed.
    if (!s.panelWindows().switcherHostingView()) {
        out.add(key("view"), QJsonValue());
        out.add(key("cards"), QJsonArray());
        out.add(key("selectionOverlay"), QJsonValue());
        out.add(key("animations"), QJsonArray());
        return;
    }
    const WindowSwitcherHostingView& grid = *s.panelWindows().switcherHostingView();
    QJsonObject view = viewJson(grid.rootView());
    // Adds its keys to the object that already holds the view's inputs. It has to run before the
    // object is handed to the output below, which would otherwise print without them.
    addGridStateJson(view, grid);
    out.add(key("view"), view);
    out.add(key("cards"), gridCardsJson(grid));
    out.add(key("selectionOverlay"), selectionOverlayJson(grid));
    out.add(key("animations"), gridAnimationsJson(grid));
});

// --- trace panel ---

struct GridTrace {
    // Zero means that no observer is registered; the trace and the destructor both test for it
    // before they remove anything.
    int observer = 0;
    GridTrace() = default;
    // Copying is ruled out because two copies would hold the same observer number and both would
    // remove it.
    GridTrace(const GridTrace&) = delete;
    GridTrace& operator=(const GridTrace&) = delete;
    // The run ends: its lines stop with it.
    ~GridTrace()
    {
        // The observer's callback refers to the context, so it must not stay registered once the
        // context that keeps this state is gone.
        if (observer) removeGridObserver(observer);
    }
};

const TraceRegistrar panelTrace("panel", [](ScenarioContext& ctx, bool on) {
    GridTrace& trace = ctx.state<GridTrace>();
    // Runs for on as well as off, so a second `on` replaces the observer and does not print each
    // event twice. The exchange sets the number back to 0, which keeps the destructor from
    // removing the same observer again.
    if (trace.observer) removeGridObserver(std::exchange(trace.observer, 0));
    if (!on) return;
    trace.observer = addGridObserver([&ctx](const SwitcherGridEvent& e) {
        OutputLine out(key("panel"));
        out.add(key("event"), e.event);
        for (const auto& [k, v] : e.fields) out.add(k, valueToJson(v));
        ctx.write(out);
    });
});

// --- snapshot panel ---

// A rectangle of the screen inside an image that covers `area`, in pixels at a scale.
QRectF imageRect(const platform::ScreenRect& r, const platform::ScreenRect& area)
{
    // Screen y grows upwards and image y downwards, so the top is the distance between the two
    // upper edges. In an area reaching up to y 500, a window whose top is at 470 starts 30 below
    // the image's top. The result is in points; the image's device pixel ratio turns it into
    // pixels when painting.
    return QRectF(r.x - area.x, area.maxY() - r.maxY(), r.width, r.height);
}

// The smallest rectangle holding both. A panel at {0, 50, 400, 300} and dots at {150, 20, 100, 16}
// give {0, 20, 400, 330}: the lower edge comes from the dots and the upper one from the panel.
platform::ScreenRect unite(const platform::ScreenRect& a, const platform::ScreenRect& b)
{
    const double x = std::min(a.minX(), b.minX()), y = std::min(a.minY(), b.minY());
    return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

// Paints the panel, and the dots on request, at their current alpha, so a snapshot taken during a
// fade comes out partly transparent.
QImage renderPanel(ScenarioContext&, const ScriptLine& line)
{
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    if (!s.switcherWindow()) throw ScriptError(key("snapshot panel: no switcher panel is open"));
    SwitcherPanel& panel = *s.switcherWindow();
    const std::optional<screens::Screen> screen = panel.window().screen();
    const std::optional<QString> scaleText = line.optionalChoice(key("scale"), {key("1"), key("2")});
    // A scale given on the line wins, then that of the screen the panel is on, then 2 when the
    // panel is on no screen.
    const double scale = scaleText ? scaleText->toDouble() : (screen ? screen->backingScaleFactor : 2.0);

    const screens::WindowState shown = panel.window().state();
    platform::ScreenRect area = shown.frame;
    // Asking for dots when there is no dots window or hosting view is not an error; the picture
    // then shows the panel alone.
    const bool withDots = line.hasWord(key("dots")) && s.panelWindows().pageDotsWindow() && s.panelWindows().pageDotsHostingView();
    if (withDots) area = unite(area, s.panelWindows().pageDotsWindow()->frame());

    // Rounded up so that a fraction of a point is not cut off: 300.5 points at scale 1 need 301
    // pixels.
    QImage image(QSize(int(std::ceil(area.width * scale)), int(std::ceil(area.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that drawing coordinates are points and imageRect's
    // result can be used at either scale.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(shown.alphaValue);
    painter.drawImage(imageRect(shown.frame, area), panel.render(scale));
    if (withDots) {
        const screens::WindowState dots = s.panelWindows().pageDotsWindow()->state();
        HostingView<SwitcherPageDotsView>& view = *s.panelWindows().pageDotsHostingView();
        painter.setOpacity(dots.alphaValue);
        // Moves the origin to the top left corner of the dots window, because the view paints
        // itself from 0,0.
        painter.translate(imageRect(dots.frame, area).topLeft());
        // With DrawChildren alone the widget's own window background is not painted, which leaves
        // the image transparent around the dots.
        view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // Painting has to be finished before the image is changed and returned.
    painter.end();
    // Leaves the pixels alone but makes the picture count as one point per pixel, so its size
    // means the same at any scale.
    image.setDevicePixelRatio(1);
    return image;
}

// The first list names words that take a value and the second bare words, matching the `scale=`
// and `dots` that renderPanel asks for. A word the renderer reads has to be listed here too.
const SnapshotRegistrar panelSnapshot(key("panel"), {{key("scale")}, {key("dots")}, renderPanel});

// --- snapshot tooltip, snapshot screen ---

// One window of ours drawn into a picture of `area` as the window model shows it now: the switcher
// panel through its own rendering (rounded, at the scale), any other through its content view.
void drawWindow(QPainter& painter, const screens::WindowState& w, QWidget* content, const platform::ScreenRect& area,
                double scale)
{
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    // Paired with the restore at the end. Without it, the alpha and translation of one window
    // would carry over to the next one drawn with the same painter.
    painter.save();
    painter.setOpacity(w.alphaValue);
    // Told apart by window number and not by role, so a former switcher panel that is still fading
    // out is drawn through its content view like any other window.
    if (s.switcherWindow() && s.switcherWindow()->window().windowNumber() == w.windowNumber) {
        painter.drawImage(imageRect(w.frame, area), s.switcherWindow()->render(scale));
    } else if (content) {
        // A window with no content widget draws nothing and is no error, so a caller can pass on
        // whatever its lookup returned.
        painter.translate(imageRect(w.frame, area).topLeft());
        content->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    painter.restore();
}

QImage renderTooltip(ScenarioContext&, const ScriptLine&)
{
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    if (!s.panelWindows().floatTooltipWindow()) throw ScriptError(key("snapshot tooltip: there is no floating title"));
    const screens::WindowState w = s.panelWindows().floatTooltipWindow()->state();
    // The canvas is made for this window and brings its own device pixel ratio, which is passed on
    // below as the drawing scale.
    QImage image = windowCanvas(*s.panelWindows().floatTooltipWindow());
    QPainter painter(&image);
    // The window's own frame serves as the area, so imageRect puts it at 0,0 and the title fills
    // the picture.
    drawWindow(painter, w, s.panelWindows().floatTooltipHostingView().get(), w.frame, image.devicePixelRatio());
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
}

QImage renderScreen(ScenarioContext& ctx, const ScriptLine& line)
{
    const std::vector<screens::Screen> all = screens::screens();
    std::optional<screens::Screen> screen;
    // A display that is named must exist, or the line fails. Only when none is named does the
    // first one in the list stand in.
    if (auto id = line.optionalInteger(key("display"))) {
        for (const screens::Screen& candidate : all)
            if (candidate.displayID == uint32_t(*id)) screen = candidate;
        if (!screen) throw ScriptError(QStringLiteral("snapshot screen: no display %1").arg(*id));
    } else if (!all.empty()) {
        screen = all.front();
    }
    if (!screen) throw ScriptError(key("snapshot screen: there is no display"));
    const platform::ScreenRect area = screen->frame;
    const double scale = screen->backingScaleFactor;
    QImage image(QSize(int(std::ceil(area.width * scale)), int(std::ceil(area.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(128, 128, 128)); // a neutral backdrop
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Front to back as the window model lists them; drawn back to front.
    std::vector<screens::WindowState> windows = screens::windowing().windows();
    // The list starts with the frontmost window, so walking it in reverse paints that one last and
    // on top.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const screens::WindowState& w = *it;
        // The comparisons are strict, so a window that merely touches the edge is skipped: on a
        // display ending at x 1440, a window that starts at 1440 does not overlap.
        const bool overlaps = w.frame.maxX() > area.minX() && w.frame.minX() < area.maxX() &&
                              w.frame.maxY() > area.minY() && w.frame.minY() < area.maxY();
        // The content widget is looked up by window number in the simulated windowing backend,
        // since a WindowState only describes the window.
        if (w.isVisible && overlaps) drawWindow(painter, w, ctx.desktop().windowing().content(w.windowNumber), area, scale);
    }
    painter.end();
    image.setDevicePixelRatio(1);
    return image;
}

const SnapshotRegistrar tooltipSnapshot(key("tooltip"), {{}, {}, renderTooltip});
const SnapshotRegistrar screenSnapshot(key("screen"), {{key("display")}, {}, renderScreen});

// --- panel click ---

void clickCard(ScenarioContext& ctx, const ScriptLine& line, AppWindowSwitcher& s)
{
    const int card = int(line.integer(key("card")));
    // Only cards with a frame in the session can be clicked. One on another page has no place to
    // aim at, so it is reported as an error and no click is sent.
    auto it = s.session().cardFrames().find(card);
    if (it == s.session().cardFrames().end())
        throw ScriptError(QStringLiteral("panel click: card %1 has no frame on the page shown").arg(card));
    const platform::ScreenRect panel = s.switcherWindow()->window().frame();
    const QPointF centre = it->second.center();
    // Card frames are measured from the panel's top left corner with y going down, so the centre
    // is taken off the panel's upper edge. With the panel's left at 100 and its top at 700, a card
    // centred on 80,60 is clicked at 180,640.
    const platform::ScreenPoint point{panel.minX() + centre.x(), panel.maxY() - centre.y()};
    // The point is still in screen coordinates and has to be converted, because the simulated
    // pointer takes server coordinates.
    ctx.desktop().events().click(screens::toServer(point));
}

void clickOutside(ScenarioContext& ctx, const ScriptLine& line, AppWindowSwitcher& s)
{
    const std::vector<screens::Screen> all = screens::screens();
    std::optional<screens::Screen> screen;
    if (auto id = line.optionalInteger(key("display"))) {
        for (const screens::Screen& candidate : all)
            if (candidate.displayID == uint32_t(*id)) screen = candidate;
        if (!screen) throw ScriptError(QStringLiteral("panel click outside: no display %1").arg(*id));
    } else if (!all.empty()) {
        screen = all.front();
    }
    if (!screen) throw ScriptError(key("panel click outside: there is no display"));
    // A corner of the display, 10 points in, that neither the panel nor its dots cover.
    std::vector<platform::ScreenRect> covered{s.switcherWindow()->window().frame()};
    // The dots are a window of their own below or beside the panel's frame, so a corner lying
    // under them has to be ruled out separately.
    if (s.panelWindows().pageDotsWindow()) covered.push_back(s.panelWindows().pageDotsWindow()->frame());
    const platform::ScreenRect f = screen->frame;
    // Tried in the order top left, top right, bottom left, bottom right. On a display at 0,0 of
    // 1440 by 900 the first try is 10,890.
    const platform::ScreenPoint corners[] = {{f.minX() + 10, f.maxY() - 10}, {f.maxX() - 10, f.maxY() - 10},
                                             {f.minX() + 10, f.minY() + 10}, {f.maxX() - 10, f.minY() + 10}};
    for (const platform::ScreenPoint& p : corners) {
        if (std::any_of(covered.begin(), covered.end(), [&](const auto& r) { return r.contains(p); })) continue;
        // The first corner that is free gets the single click. Other windows are not considered,
        // so the click lands on whatever lies at that point.
        ctx.desktop().events().click(screens::toServer(p));
        return;
    }
    throw ScriptError(key("panel click outside: the panel covers the display"));
}

// --- panel set ---

// A close-path field's value: a number, true/false, a comma list of numbers, or nil.
std::optional<std::vector<uint32_t>> idList(const QString& text, const QString& what)
{
    // `nil` and an empty text differ: nil gives no list, an empty text gives a list with no ids.
    // Callers whose field is not optional turn nil into an empty list with value_or. Empty parts
    // are dropped, so `5,,7` gives 5 and 7.
    if (text == u"nil") return std::nullopt;
    std::vector<uint32_t> ids;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.push_back(static_cast<uint32_t>(ScriptLine::toInteger(part, what)));
    return ids;
}

// Only the exact word `nil` clears the value; any other text goes to toNumber together with the
// field's name.
std::optional<double> optionalNumber(const QString& text, const QString& what)
{
    if (text == u"nil") return std::nullopt;
    return ScriptLine::toNumber(text, what);
}

// Serves the page-turn request ids as well as the rows, since both are optional integers.
std::optional<int> optionalRow(const QString& text, const QString& what)
{
    if (text == u"nil") return std::nullopt;
    return static_cast<int>(ScriptLine::toInteger(text, what));
}

// Writes the given fields into the state of the reflow, the close batch and the window closer,
// then reloads the content once. The single reload comes after the loop so that it sees the fields
// together, not a half-changed mix.
void panelSet(const ScriptLine& line, AppWindowSwitcher& s)
{
    // The list serves both as the words allowed and as the order of work. A new field needs its
    // name here and a branch below; with the name alone it would be accepted and change nothing.
    const QStringList fields{key("shrinkStartWindowIDs"), key("activeShrinkDuration"), key("activeCascadeStep"),
                             key("selectionFollowsLayout"), key("frozenColumnLayoutWidth"), key("forcedCloseTopRow"),
                             key("pendingClosePageTurnRequestID"), key("activeClosePageTurnRequestID"),
                             key("landingPruneTopRow"), key("closeQueue"), key("pendingCloseWindowIDs"),
                             key("revealedCloseWindowIDs"), key("isClosePageTurnInFlight"), key("closeGhostInfo"),
                             key("playingCloseEffectIDs")};
    line.allowOnly(fields, {key("animated")}, 1);
    // Goes through the list and not the line, so the order in which a script writes its fields
    // makes no difference.
    for (const QString& field : fields) {
        const std::optional<QString> text = line.value(field);
        // A field not on the line keeps its current value; clearing one takes an explicit `nil` or
        // an empty list.
        if (!text) continue;
        const QString what = QStringLiteral("panel set ") + field;
        // Stored as it comes, so nil and an empty list stay distinct in this field, as they do in
        // the dump of the view.
        if (field == u"shrinkStartWindowIDs") s.panelReflow().stateForTesting().shrinkStartWindowIDs = idList(*text, what);
        else if (field == u"activeShrinkDuration") s.panelReflow().stateForTesting().activeShrinkDuration = optionalNumber(*text, what);
        else if (field == u"activeCascadeStep") s.panelReflow().stateForTesting().activeCascadeStep = optionalNumber(*text, what);
        else if (field == u"selectionFollowsLayout") s.panelReflow().stateForTesting().selectionFollowsLayout = ScriptLine::toBool(*text, what);
        else if (field == u"frozenColumnLayoutWidth") s.panelReflow().stateForTesting().frozenColumnLayoutWidth = optionalNumber(*text, what);
        else if (field == u"forcedCloseTopRow") s.closeBatch().stateForTesting().forcedCloseTopRow = optionalRow(*text, what);
        else if (field == u"pendingClosePageTurnRequestID") s.closeBatch().stateForTesting().pendingClosePageTurnRequestID = optionalRow(*text, what);
        else if (field == u"activeClosePageTurnRequestID") s.closeBatch().stateForTesting().activeClosePageTurnRequestID = optionalRow(*text, what);
        else if (field == u"landingPruneTopRow") s.closeBatch().stateForTesting().landingPruneTopRow = optionalRow(*text, what);
        else if (field == u"closeQueue") s.closeBatch().stateForTesting().closeQueue = idList(*text, what).value_or(std::vector<uint32_t>{});
        else if (field == u"pendingCloseWindowIDs") s.windowCloser().stateForTesting().pendingCloseWindowIDs = idList(*text, what).value_or(std::vector<uint32_t>{});
        else if (field == u"isClosePageTurnInFlight") s.closeBatch().stateForTesting().isClosePageTurnInFlight = ScriptLine::toBool(*text, what);
        else if (field == u"revealedCloseWindowIDs" || field == u"playingCloseEffectIDs") {
            // Both fields are sets, so the order is lost and duplicates merge: `4,2,4` stores 2
            // and 4.
            const std::vector<uint32_t> ids = idList(*text, what).value_or(std::vector<uint32_t>{});
            (field == u"revealedCloseWindowIDs" ? s.closeBatch().stateForTesting().revealedCloseWindowIDs : s.closeBatch().stateForTesting().playingCloseEffectIDs) =
                std::set<uint32_t>(ids.begin(), ids.end());
        } else if (field == u"closeGhostInfo") {
            // The ghosts are taken from the current cards.
            s.closeBatch().stateForTesting().closeGhostInfo.clear();
            // The old ghosts are already gone at this point, so nil or an empty list just clears
            // them. An id with no card in the session adds no ghost and raises no error.
            for (uint32_t wid : idList(*text, what).value_or(std::vector<uint32_t>{}))
                for (const AXWindowInfo& card : s.session().cards())
                    if (card.windowID == wid) s.closeBatch().stateForTesting().closeGhostInfo[wid] = card;
        }
    }
    // Nothing else runs until the next line: two `panel set` lines in a row fall in one main turn.
    s.panelContent().reloadSwitcherContent(line.hasWord(key("animated")));
}

// --- panel radial ---

// A stand-in for the radial split popup until the split layouts draw it: the ring's panel (taking no
// mouse events, so they reach the switcher panel and the overlays under it) centred on the point,
// with a fresh selection.
void openRadialStandIn(const ScriptLine& line, AppWindowSwitcher& s)
{
    line.allowOnly({key("center")}, {}, 2);
    // The pointer's current place is the default, used when the line gives no `center=`.
    platform::ScreenPoint centre = events::mouseLocation();
    if (const std::optional<QString> text = line.value(key("center"))) {
        const QStringList parts = text->split(QLatin1Char(','));
        // Exactly two parts are needed: `400,300` passes, while `400` or `400,300,1` fails before
        // the popup already open is touched.
        if (parts.size() != 2) throw ScriptError(key("panel radial open: center=x,y"));
        centre = {ScriptLine::toNumber(parts[0], key("center x")), ScriptLine::toNumber(parts[1], key("center y"))};
    }
    // Any popup still open is closed first, so the controller does not hold an earlier ring when
    // it is given the new one.
    s.split().closeSplitLayoutPopup(true);
    const double half = SplitController::kRadialPopupSize / 2;
    screens::WindowState initial;
    // A frame starts at its lower left corner, so half the size is taken off each coordinate to
    // centre it. If the size were 200, a centre of 400,300 would put the origin at 300,200.
    initial.frame = {centre.x - half, centre.y - half, SplitController::kRadialPopupSize,
                     SplitController::kRadialPopupSize};
    initial.styleMask = screens::kStyleNonactivatingPanel;
    initial.isOpaque = false;
    initial.level = 103;
    initial.ignoresMouseEvents = true;
    auto ring = std::make_unique<screens::Panel>(QStringLiteral("radialSplitPopup"), initial);
    ring->orderFrontRegardless();
    // Ownership of the panel passes to the split controller, and `ring` is empty afterwards, which
    // is why it is ordered front before this. The same centre goes along, so the ring's state
    // agrees with the frame on screen.
    s.split().setRadialPopupForTesting(std::move(ring), centre, std::make_shared<RadialSplitSelection>());
}

void panelRadial(ScenarioContext& ctx, const ScriptLine& line, AppWindowSwitcher& s)
{
    const QString what = line.word(1, key("open or close"));
    if (what == u"open") {
        // Only opening needs the switcher panel. Closing is allowed without one, so a script can
        // clear a leftover ring.
        if (!s.switcherWindow()) throw ScriptError(key("panel radial open: no switcher panel is open"));
        openRadialStandIn(line, s);
    } else if (what == u"close") {
        // Checked per action because the words differ: `open` may take a `center=`, `close` takes
        // nothing more.
        line.allowOnly({}, {}, 2);
        s.split().closeSplitLayoutPopup(true);
    } else {
        throw ScriptError(key("panel radial: open or close"));
    }
    // Runs after either action, so the next script line meets the settled result.
    ctx.settle();
}

const CommandRegistrar panelCommand("panel", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({key("click"), key("set"), key("radial")});
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    if (sub == u"set") {
        if (!s.switcherWindow()) throw ScriptError(key("panel set: no switcher panel is open"));
        panelSet(line, s);
        // Returns without settling, unlike the radial and click branches, which is what lets two
        // `panel set` lines fall in one main turn.
        return;
    }
    if (sub == u"radial") {
        panelRadial(ctx, line, s);
        return;
    }
    // The word `outside` picks the form of the line: with it only `display=` may follow, without
    // it only `card=`. Mixing the two, as in `panel click outside card=2`, does not match the
    // allowed words.
    const bool outside = line.hasWord(key("outside"));
    if (outside) line.allowOnly({key("display")}, {key("outside")}, 1);
    else line.allowOnly({key("card")}, {}, 1);
    // Both click helpers dereference the switcher window without asking, so this check has to come
    // before them.
    if (!s.switcherWindow()) throw ScriptError(key("panel click: no switcher panel is open"));
    if (outside) clickOutside(ctx, line, s);
    else clickCard(ctx, line, s);
    // The click has only been handed to the event backend so far. Settling here lets its effects
    // play out before the next line looks at the panel.
    ctx.settle();
});

} // namespace

} // namespace velmor::scenario
