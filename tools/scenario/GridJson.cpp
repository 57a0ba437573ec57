/*
 * Renders the state of a WindowSwitcherHostingView as JSON: view state and layout go into the
 * caller's object, while cards, the selection overlay and running animations each get a value of
 * their own. The grid is only read, through a const reference, and the small converters at the top
 * keep rectangles, points, ids and curves in one format throughout. Unset optionals print as null
 * instead of losing their key, but a placeholder cell stops after its geometry. Animated card
 * values are sampled at a single time per call, so the cards of one dump belong to the same
 * instant.
 */
#include "scenario/GridJson.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/graphics/Fingerprint.h"
#include "platform/screens/Screens.h"
#include "platform/system/System.h"
#include "switcher-views/SwitcherGlassBackground.h"
#include "switcher-views/SwitcherPanelTiming.h"
#include "switcher-views/WindowSwitcherHostingView.h"

namespace velmor::scenario {

namespace {

// The order is x, y, width, height, not two corners.
QJsonArray rectJson(const QRectF& r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; }
QJsonArray pointJson(const QPointF& p) { return QJsonArray{p.x(), p.y()}; }

// Works only for types QJsonValue can be built from directly; unsigned ids go through idsJson
// instead.
template <class T>
QJsonValue optionalJson(const std::optional<T>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

QJsonArray idsJson(const std::vector<uint32_t>& ids)
{
    QJsonArray out;
    // Widened to a signed 64-bit value, so an id such as 3000000000 stays positive.
    for (uint32_t id : ids) out.append(static_cast<qint64>(id));
    return out;
}

// Gives a name when the curve equals a known one, and otherwise its control points as x1, y1, x2,
// y2. Readers of the output have to accept both a string and an array.
QJsonValue curveJson(const screens::TimingCurve& curve)
{
    if (curve == screens::TimingCurve::linear()) return QStringLiteral("linear");
    if (curve == SwitcherPanelTiming::kEaseOut) return QStringLiteral("easeOut");
    if (curve == SwitcherPanelTiming::kEaseInOut) return QStringLiteral("easeInOut");
    if (curve == screens::TimingCurve{0.42, 0, 1, 1}) return QStringLiteral("easeIn");
    return QJsonArray{curve.x1, curve.y1, curve.x2, curve.y2};
}

QString markName(SwitcherCardContent::Light::Mark mark)
{
    // There is no default case, so a compiler that checks enum switches can point out a mark added
    // later. Until it is handled here it prints as none.
    switch (mark) {
    case SwitcherCardContent::Light::Mark::number: return QStringLiteral("number");
    case SwitcherCardContent::Light::Mark::bar: return QStringLiteral("bar");
    case SwitcherCardContent::Light::Mark::symbol: return QStringLiteral("symbol");
    case SwitcherCardContent::Light::Mark::none: break;
    }
    return QStringLiteral("none");
}

} // namespace

// Alpha comes first: opaque red prints as #FFFF0000.
QString colorText(const QColor& c) { return c.name(QColor::HexArgb).toUpper(); }

// Adds to what the caller has already put in o; a key of the same name is replaced, the others are
// kept.
void addGridStateJson(QJsonObject& o, const WindowSwitcherHostingView& grid)
{
    const WindowSwitcherViewState& s = grid.state;
    const WindowSwitcherView& v = grid.rootView();
    QJsonObject frames;
    // JSON keys are strings, so the card index 3 becomes "3".
    for (const auto& [index, frame] : s.globalCardFrames) frames[QString::number(index)] = rectJson(frame);
    o.insert("globalCardFrames", frames);
    // Null means no shrink is pending, which differs from an empty array, a pending one with no
    // ids.
    o.insert("pendingShrinkFromIDs", s.pendingShrinkFromIDs ? QJsonValue(idsJson(*s.pendingShrinkFromIDs)) : QJsonValue());
    o.insert("shrinkTransitionGeneration", s.shrinkTransitionGeneration);
    o.insert("displayPage", s.displayPage);
    o.insert("hasAppeared", s.hasAppeared);
    o.insert("scrollTopRow", s.scrollTopRow);
    o.insert("incomingPage", optionalJson(s.incomingPage));
    o.insert("trackForward", s.trackForward);
    o.insert("trackCommitted", s.trackCommitted);
    // The key differs from the field behind it, trackLandingDue; renaming either does not carry
    // over to the other.
    o.insert("trackLandingWork", optionalJson(s.trackLandingDue));
    o.insert("pinnedAnimatedRow", optionalJson(s.pinnedAnimatedRow));
    o.insert("isPinnedPageTurning", s.isPinnedPageTurning);
    o.insert("columns", grid.columns());
    o.insert("rows", grid.rows());
    o.insert("pageCount", grid.pageCount());
    o.insert("selectionPage", optionalJson(grid.selectionPage()));
    o.insert("cardWidth", v.cardWidth());
    o.insert("cardHeight", v.cardHeight());
    o.insert("rowPitch", v.rowPitch());
    o.insert("layoutWindowIDs", idsJson(grid.layoutWindowIDs()));
    o.insert("trackOffset", pointJson(grid.trackOffset()));
    o.insert("clipsPageArea", grid.clipsPageArea());
    // Asked from the screens layer at the time of the dump, not taken from the grid.
    const screens::Appearance scheme = screens::effectiveAppearance();
    o.insert("theme", scheme == screens::Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // Depends on the two glass settings and also on whether the system offers its own glass, so
    // the same settings can print differently on another system.
    o.insert("glassForm", rawValue(SwitcherGlassBackground::grid(v.glassEnabled, v.glassHighTransparency).form(system::supports(system::Capability::systemGlass))));
}

QJsonArray gridCardsJson(const WindowSwitcherHostingView& grid)
{
    const WindowSwitcherView& v = grid.rootView();
    // Read once, before the loop, so title offsets and fades of different cards can be compared
    // with each other.
    const double now = dispatch::uptime();
    const screens::Appearance scheme = screens::effectiveAppearance();
    QJsonArray out;
    for (const WindowSwitcherHostingView::ShownCell& cell : grid.shownCells()) {
        // A negative layer prints as a null page; layer 0 and up print as they are.
        QJsonObject o{{"slot", cell.slot},
                      {"wid", static_cast<qint64>(cell.wid)},
                      {"index", optionalJson(cell.index)},
                      {"page", cell.layer < 0 ? QJsonValue() : QJsonValue(cell.layer)},
                      {"frame", rectJson(cell.frame)},
                      {"offset", pointJson(cell.offset)},
                      {"opacity", cell.opacity},
                      {"cardShadowReduced", cell.cardShadowReduced}};
        // Without an index there is no card to describe, and the code below dereferences it, so
        // the entry ends here. Readers should test for placeholder before looking for keys such as
        // title.
        if (!cell.index) {
            o.insert("placeholder", true);
            out.append(o);
            continue;
        }
        // A cell may have no card view. Its content is then worked out from the root view, and the
        // animated values fall back to fixed ones: title offset 0, incoming opacity 1 and
        // generation 0.
        const SwitcherCardView* view = grid.cardView(cell.wid);
        SwitcherCardContent content = view ? view->content() : v.cardContent(*cell.index, scheme);
        o.insert("selected", *cell.index == v.selectedIndex);
        o.insert("isGhost", content.isGhost);
        std::optional<QImage> image = view ? view->shownImage() : content.image;
        // A ghost prints a null image even if its view or content still holds one.
        if (content.isGhost) image.reset();
        // Live means the fade coordinator has an image at this moment; a coordinator without one
        // still counts as static.
        const bool live = content.fadeCoordinator && content.fadeCoordinator->image().has_value();
        // The digest lets two dumps be compared for the same picture without carrying its pixels.
        o.insert("image", image ? QJsonValue(QJsonObject{{"source", live ? "live" : "static"},
                                                         {"size", QJsonArray{image->width(), image->height()}},
                                                         {"digest", QString::fromLatin1(graphics::greyFingerprint(*image).toHex())}})
                                : QJsonValue());
        o.insert("title", content.title);
        o.insert("titleScrolling", content.titleScrolling);
        o.insert("titleOffset", view ? content.marqueeTitle().offset(now, view->titleState()) : 0.0);
        o.insert("titleOpacity", content.titleOpacity());
        QJsonObject lights;
        const auto all = content.lights();
        // Matched to lights() by position, so that has to return them in this order and no more
        // than three.
        const char* names[] = {"red", "yellow", "green"};
        for (size_t i = 0; i < all.size(); ++i)
            lights.insert(QString::fromLatin1(names[i]),
                          QJsonObject{{"greyed", all[i].greyed},
                                      {"mark", markName(all[i].mark)},
                                      {"text", all[i].text.isEmpty() ? QJsonValue() : QJsonValue(all[i].text)}});
        o.insert("lights", lights);
        o.insert("showsCardPlate", content.showsCardPlate);
        o.insert("cardOpacity", content.cardOpacity());
        o.insert("incomingOpacity", view ? view->thumbnailState().incomingOpacityAt(now) : 1.0);
        o.insert("transitionGeneration", view ? view->thumbnailState().transitionGeneration : 0);
        out.append(o);
    }
    return out;
}

QJsonValue selectionOverlayJson(const WindowSwitcherHostingView& grid)
{
    // No overlay gives null for the whole value, while an overlay that is not animating gives an
    // object whose animation is null.
    const std::optional<WindowSwitcherHostingView::SelectionOverlay> overlay = grid.selectionOverlay();
    if (!overlay) return QJsonValue();
    return QJsonObject{{"frame", rectJson(overlay->frame)},
                       {"fill", colorText(overlay->look.fillColor)},
                       {"stroke", colorText(overlay->look.strokeColor)},
                       {"glow", colorText(overlay->look.glowColor)},
                       {"showsGlow", overlay->look.showsGlow},
                       {"animation", overlay->animation ? QJsonValue(QJsonObject{{"curve", curveJson(overlay->animation->curve)},
                                                                                 {"duration", overlay->animation->duration}})
                                                        : QJsonValue()}};
}

QJsonArray gridAnimationsJson(const WindowSwitcherHostingView& grid)
{
    QJsonArray out;
    for (const SwitcherGridAnimation& a : grid.runningAnimations()) {
        // Scalar animations keep their number in x of the from and to points. With from (0, 0) and
        // to (1, 0), pageFade prints 0 and 1, while a movement prints [0, 0] and [1, 0]. The
        // suffix test is case-sensitive, so a new scalar has to end in lowercase opacity or be
        // added here.
        const bool scalar = a.what.endsWith(QStringLiteral("opacity")) || a.what == u"pageFade";
        out.append(QJsonObject{{"what", a.what},
                               {"from", scalar ? QJsonValue(a.from.x()) : QJsonValue(pointJson(a.from))},
                               {"to", scalar ? QJsonValue(a.to.x()) : QJsonValue(pointJson(a.to))},
                               {"start", a.start},
                               {"duration", a.duration},
                               {"delay", a.delay},
                               {"curve", curveJson(a.curve)}});
    }
    return out;
}

} // namespace velmor::scenario
