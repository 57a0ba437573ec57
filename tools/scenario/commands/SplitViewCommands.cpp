// The split popups' pictures: `snapshot split [what=popup|preview]` (the open popup or the preview
// as its panel shows now), `snapshot ring` and `snapshot classic-popup` (the views alone, with the
// selection asked for).

#include "scenario/commands/SnapshotKinds.h"
#include "scenario/commands/StoredThemeOverride.h"
#include "scenario/commands/ViewPicture.h"

#include "platform/screens/Panel.h"
#include "platform/screens/Screens.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "split/RadialSplitSelection.h"
#include "split/RadialSplitSize.h"
#include "split/SplitLayoutKind.h"
#include "split/SplitLayoutPopupPlacement.h"
#include "split/SplitLayoutSelection.h"
#include "split/SplitPopupTiming.h"
#include "split/SplitPanels.h"
#include "split/SwitcherRadialSplitPopup.h"
#include "split/SwitcherSplitLayoutPopup.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/SplitController.h"

#include <QPainter>

namespace velmor::scenario {

namespace {

// The thumbnail height the classic popup's picture is sized for unless height= is given.
constexpr double kSnapshotThumbHeight = 165;

// Turns appearance= into an enum value. A missing argument stays empty, so the caller decides what
// that means: renderRing passes the empty value on, while renderClassicPopup first fills in the
// effective appearance for its view.
std::optional<screens::Appearance> appearanceOf(const ScriptLine& line)
{
    const std::optional<QString> raw = line.optionalChoice(key("appearance"), {key("light"), key("dark")});
    return raw ? screens::fromRaw<screens::Appearance>(*raw) : std::nullopt;
}

// A split panel's content as the panel shows it now: at its frame of the moment, its alpha and its
// screen's scale.
QImage splitPanelPicture(const screens::Panel& panel, QWidget* content)
{
    // The content comes apart from its panel and is drawn by reference below, so a null pointer
    // has to stop here.
    if (!content) throw ScriptError(key("snapshot split: the panel has no content"));
    QImage image = windowCanvas(panel);
    QPainter painter(&image);
    SplitPanels::drawContent(painter, panel, *content);
    // The painter has to let go of the image before the image's ratio and format are changed.
    painter.end();
    // A ratio of 1 makes the picture's logical size equal its pixel count; the pixels drawn at the
    // panel's scale stay as they are.
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Draws a live panel, so it fails when the wanted panel is not open. For a popup the ring is tried
// before the classic layout, the same order splitPopupJson uses in the switcher dump, so both
// report the same popup.
QImage renderSplit(ScenarioContext&, const ScriptLine& line)
{
    AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const QString what = line.optionalChoice(key("what"), {key("popup"), key("preview")}).value_or(key("popup"));
    if (what == QLatin1String("preview")) {
        if (!s.split().previewPanel()) throw ScriptError(key("snapshot split: there is no split preview"));
        return splitPanelPicture(*s.split().previewPanel(), s.split().previewView());
    }
    if (s.split().ringPanel()) return splitPanelPicture(*s.split().ringPanel(), s.split().ringView());
    if (s.split().layoutPopupPanel()) return splitPanelPicture(*s.split().layoutPopupPanel(), s.split().layoutPopupView());
    throw ScriptError(key("snapshot split: no split popup is open"));
}

// Keeps a missing argument apart from a mistyped one: no text gives an empty result, which the
// caller may accept, while text that is no raw value of E throws with the argument's name.
template <class E>
std::optional<E> rawArgument(const ScriptLine& line, const char* name)
{
    const std::optional<QString> text = line.value(key(name));
    if (!text) return std::nullopt;
    const std::optional<E> value = fromRaw<E>(*text);
    if (!value) throw ScriptError(QStringLiteral("snapshot: unknown %1 \"%2\"").arg(key(name), *text));
    return value;
}

QImage renderRing(ScenarioContext& ctx, const ScriptLine& line)
{
    auto selection = std::make_shared<RadialSplitSelection>(rawArgument<RadialSplitSize>(line, "size"),
                                                            rawArgument<RadialSplitAxis>(line, "axis"));
    // Has to live until renderViewAlone has returned. The picture is finished before this local is
    // destroyed, and a throw while the remaining arguments are read also restores the stored
    // theme.
    const StoredThemeOverride theme(ctx, line.value(key("theme")));
    const double side = SwitcherRadialSplitPopup::kSide;
    return renderViewAlone(ctx, std::make_unique<SwitcherRadialSplitPopup>(std::move(selection)), snapshotScale(line),
                           appearanceOf(line), [side](const QWidget&) { return QSize(int(side), int(side)); });
}

QImage renderClassicPopup(ScenarioContext& ctx, const ScriptLine& line)
{
    // Absence passes rawArgument, so the check for a required layout is made here, before kind is
    // dereferenced for the selection.
    const std::optional<SplitLayoutKind> kind = rawArgument<SplitLayoutKind>(line, "layout");
    if (!kind) throw ScriptError(key("snapshot classic-popup: layout= is required"));
    // height= is the popup's own height, not a thumbnail's; the default is worked out from the 165
    // thumbnail height by the popup's placement rule.
    const double height = line.optionalNumber(key("height")).value_or(SplitLayoutPopupPlacement::height(kSnapshotThumbHeight, false));
    // Written as a negated range so that NaN, which fails both comparisons, is refused too; 0 is
    // refused and 2000 is accepted.
    if (!(height > 0 && height <= 2000)) throw ScriptError(key("snapshot classic-popup: height= must lie in (0, 2000]"));
    const std::optional<screens::Appearance> appearance = appearanceOf(line);
    // Set before the view is built, so that its constructor and its drawing run under the same
    // stored theme.
    const StoredThemeOverride theme(ctx, line.value(key("theme")));
    const QSizeF size(SwitcherSplitLayoutPopup::kWidth, height);
    auto view = std::make_unique<SwitcherSplitLayoutPopup>(
        true, false, appearance.value_or(screens::effectiveAppearance()), size, std::make_shared<SplitLayoutSelection>(*kind),
        SwitcherSplitLayoutPopup::SelectionAnimation{SplitPopupTiming::kMoveDuration, SplitPopupTiming::kMoveCurve});
    // toSize rounds to the nearest whole number, so a height of 219.6 gives a view 220 high.
    return renderViewAlone(ctx, std::move(view), snapshotScale(line), appearance,
                           [size](const QWidget&) { return size.toSize(); });
}

// No scale, theme or appearance is listed here, because the picture is taken from a live panel at
// that panel's own scale; the two snapshots below build their views and accept all three.
const SnapshotRegistrar splitSnapshot(key("split"), {{key("what")}, {}, renderSplit});
const SnapshotRegistrar ringSnapshot(key("ring"), {{key("size"), key("axis"), key("scale"), key("appearance"), key("theme")}, {}, renderRing});
const SnapshotRegistrar classicPopupSnapshot(key("classic-popup"),
                                             {{key("layout"), key("height"), key("scale"), key("appearance"), key("theme")},
                                              {},
                                              renderClassicPopup});

} // namespace

} // namespace velmor::scenario
