// The interface kit's views for `snapshot kit=NAME` (see KitViews.h): each built as the system's
// own views build it, with the options a script can vary.

#include "scenario/commands/KitViews.h"

#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "services/AppServices.h"
#include "services/Localization.h"
#include "settings/SettingsColorRow.h"
#include "ui-kit/AppIconView.h"
#include "ui-kit/AuroraBlobs.h"
#include "ui-kit/ClipboardCategoryColorPopover.h"
#include "ui-kit/Color.h"
#include "ui-kit/DialogButton.h"
#include "ui-kit/FrostedGlassBackground.h"
#include "ui-kit/HotkeyRecordField.h"
#include "ui-kit/PanelThemeGradient.h"
#include "ui-kit/PreferenceCard.h"
#include "ui-kit/PreferenceDottedLine.h"
#include "ui-kit/PreferenceEdgeFeather.h"
#include "ui-kit/PreferencePageBackground.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace velmor::scenario {

namespace {

// `dialog-buttons [disabled] [pressed]`: a dialog's foot, the secondary action before the primary.
std::unique_ptr<QWidget> dialogButtons(ScenarioContext&, const ScriptLine& line)
{
    auto row = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(row.get());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    const std::pair<const char*, DialogButtonRole> buttons[] = {{"取消", DialogButtonRole::secondary},
                                                                {"确定", DialogButtonRole::primary}};
    for (const auto& [label, role] : buttons) {
        auto* button = new DialogButton(L(QString::fromUtf8(label)), DialogButtonStyle{role}, row.get());
        button->setEnabled(!line.hasWord(key("disabled")));
        button->setDown(line.hasWord(key("pressed")));
        layout->addWidget(button);
    }
    return row;
}

// `theme-gradient`: the stored theme's gradient alone.
std::unique_ptr<QWidget> themeGradient(ScenarioContext&, const ScriptLine&) { return std::make_unique<PanelThemeGradient>(); }

// A glass's sample content: a caption in the label colour of the appearance it draws in.
struct GlassSample {
    void paint(QPainter& painter, QSizeF size) const
    {
        painter.setPen(QColor(128, 128, 128));
        painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, QStringLiteral("Aa"));
    }
    QSizeF idealSize() const { return {240, 120}; }
    bool operator==(const GlassSample&) const = default;
};

// `frosted-glass [tint=#RRGGBB[AA]] [radius=R]`: the HUD glass over a sample caption.
std::unique_ptr<QWidget> frostedGlass(ScenarioContext&, const ScriptLine& line)
{
    FrostedGlassBackground<GlassSample> glass;
    if (auto raw = line.value(key("tint"))) {
        const std::optional<Color> tint = Color::fromHex(*raw);
        if (!tint) throw ScriptError(QStringLiteral("snapshot: tint=%1 is no hexadecimal colour").arg(*raw));
        glass.tint = DynamicColor(tint->qColor());
    }
    if (auto radius = line.optionalNumber(key("radius"))) {
        if (*radius < 0) throw ScriptError(QStringLiteral("snapshot: radius= must not be negative"));
        glass.cornerRadius = *radius;
    }
    return std::unique_ptr<QWidget>(glass.makeView());
}

// `preference-card [rows=N] [footer=TEXT]`: a card with N labelled rows (3 by default).
std::unique_ptr<QWidget> preferenceCard(ScenarioContext&, const ScriptLine& line)
{
    const int64_t rows = line.optionalInteger(key("rows")).value_or(3);
    if (rows < 0 || rows > 50) throw ScriptError(QStringLiteral("snapshot: rows= must lie in 0…50"));
    auto card = std::make_unique<PreferenceCard>(L(QStringLiteral("面板")), QStringLiteral("gearshape.fill"),
                                                 QColor(0, 122, 255), line.value(key("footer")));
    for (int64_t i = 0; i < rows; ++i) {
        auto* label = new QLabel(QStringLiteral("%1").arg(i + 1));
        label->setFixedHeight(32);
        card->addRow(label);
    }
    card->setFixedWidth(360);
    return card;
}

// A view that asks for a size it has no preference about.
template <class View>
class Sized : public View {
public:
    template <class... Args>
    explicit Sized(QSize ideal, Args&&... args) : View(std::forward<Args>(args)...), ideal(ideal)
    {
    }
    QSize sizeHint() const override { return ideal; }

private:
    QSize ideal;
};

// `dotted-line`: the card's dotted hairline, 200 points wide.
std::unique_ptr<QWidget> dottedLine(ScenarioContext&, const ScriptLine&)
{
    return std::make_unique<Sized<PreferenceDottedLine>>(QSize(200, 1));
}

// `page-background`: the settings page's backdrop (a view that fills: 320 × 200 unless sized).
std::unique_ptr<QWidget> pageBackground(ScenarioContext&, const ScriptLine&)
{
    return std::make_unique<PreferencePageBackground>();
}

// `edge-feather`: the page's two 50-point edge bands.
std::unique_ptr<QWidget> edgeFeather(ScenarioContext&, const ScriptLine&)
{
    return std::make_unique<PreferenceEdgeFeather>(50);
}

// `aurora-blobs`: the blobs alone, at the page backdrop's side and blur, over nothing.
std::unique_ptr<QWidget> auroraBlobs(ScenarioContext&, const ScriptLine&)
{
    return std::make_unique<AuroraBlobs>(PreferencePageBackground::kBlobSide, PreferencePageBackground::kBlurRadius);
}

// `record-field [mode=standard|modifierOnly|singleKey] [display=TEXT] [state=idle|recording|invalid|conflict]`:
// the record box at rest, recording, refusing a press with too few keys, or telling of a key taken.
// A recording field records for real (it suspends the hot keys while the picture is taken), so
// every state but `idle` needs the system started.
std::unique_ptr<QWidget> kitRecordField(ScenarioContext&, const ScriptLine& line)
{
    HotkeyRecordField::Inputs inputs;
    inputs.displayText = line.value(key("display")).value_or(QString());
    const QString mode =
        line.optionalChoice(key("mode"), {key("standard"), key("modifierOnly"), key("singleKey")}).value_or(key("standard"));
    inputs.mode = mode == u"modifierOnly" ? KeyRecorder::Mode::modifierOnly
                  : mode == u"singleKey"  ? KeyRecorder::Mode::singleKey
                                          : KeyRecorder::Mode::standard;
    const QString state =
        line.optionalChoice(key("state"), {key("idle"), key("recording"), key("invalid"), key("conflict")}).value_or(key("idle"));
    if (state != u"idle" && !AppServices::exists())
        throw ScriptError(QStringLiteral("snapshot: kit=record-field state=%1 needs `start` first").arg(state));
    auto field = std::make_unique<HotkeyRecordField>(std::move(inputs));
    if (state == u"recording") field->toggle();
    else if (state == u"invalid") field->recorderInvalid(KeyRecorder::InvalidReason::missingModifier);
    else if (state == u"conflict") field->recorderConflict();
    return field;
}

// A colour argument of the colour popover.
std::optional<Color> kitColorArgument(const ScriptLine& line, const char* name)
{
    const std::optional<QString> raw = line.value(key(name));
    if (!raw) return std::nullopt;
    const std::optional<Color> color = Color::fromHex(*raw);
    if (!color) throw ScriptError(QStringLiteral("snapshot: %1=%2 is no hexadecimal colour").arg(key(name), *raw));
    return color;
}

// `color-popover [current=#RRGGBB[AA]] [default=#RRGGBB[AA]]`: the colour popover as the settings'
// colour rows open it (title "颜色", the eight presets red … black), with the favourites stored now.
// Without `default=` the default is system grey #8E8E93.
std::unique_ptr<QWidget> kitColorPopover(ScenarioContext&, const ScriptLine& line)
{
    ClipboardCategoryColorPopover::Inputs inputs;
    inputs.currentColor = kitColorArgument(line, "current");
    inputs.defaultColor = kitColorArgument(line, "default").value_or(*Color::fromHex(QStringLiteral("#8E8E93")));
    inputs.onApply = [](std::optional<Color>) {};
    inputs.title = L(QStringLiteral("颜色"));
    inputs.dismiss = [] {};
    inputs.presets = SettingsColorRow::presetColors();
    return std::make_unique<ClipboardCategoryColorPopover>(std::move(inputs));
}

// `icon app=PATH`: an application's icon as an AppIconView draws it (the placeholder until the icon
// has loaded; the picture is taken once the load has run), 52 points square or the side `size=`
// leaves. `app=`, because `path=` names the picture's file.
std::unique_ptr<QWidget> kitAppIcon(ScenarioContext&, const ScriptLine& line)
{
    double side = AppIconView::kRenderedPoints;
    if (line.has(key("size"))) {
        const std::vector<int64_t> wh = line.integerList(key("size"));
        if (wh.size() == 2) side = double(std::min(wh[0], wh[1]));
    }
    return std::make_unique<AppIconView>(line.required(key("app")), side);
}

const KitViewRegistrar themeGradientView(key("theme-gradient"), {{}, {}, themeGradient});
const KitViewRegistrar frostedGlassView(key("frosted-glass"), {{key("tint"), key("radius")}, {}, frostedGlass});
const KitViewRegistrar preferenceCardView(key("preference-card"), {{key("rows"), key("footer")}, {}, preferenceCard});
const KitViewRegistrar dottedLineView(key("dotted-line"), {{}, {}, dottedLine});
const KitViewRegistrar pageBackgroundView(key("page-background"), {{}, {}, pageBackground});
const KitViewRegistrar edgeFeatherView(key("edge-feather"), {{}, {}, edgeFeather});
const KitViewRegistrar auroraBlobsView(key("aurora-blobs"), {{}, {}, auroraBlobs});
const KitViewRegistrar dialogButtonsView(key("dialog-buttons"), {{}, {key("disabled"), key("pressed")}, dialogButtons});
const KitViewRegistrar recordFieldView(key("record-field"), {{key("mode"), key("display"), key("state")}, {}, kitRecordField});
const KitViewRegistrar colorPopoverView(key("color-popover"), {{key("current"), key("default")}, {}, kitColorPopover});
const KitViewRegistrar appIconView(key("icon"), {{key("app")}, {}, kitAppIcon});

} // namespace

} // namespace velmor::scenario
