// The settings cards seen from outside: `settings card NAME|none` hosts one card alone at the
// column width (379 pt) over the page's backdrop, `settings click|toggle|choose|slide|help ID` (and
// `segment|record|clear-record`, SettingsKeyControls) work its controls as a user does, `dump settings-page` shows what the cards show, and
// `snapshot settings card=NAME …` / `snapshot settings popover …` render them. A control is named by
// the user-defaults key its row binds.

#include "app/AppDelegate.h"
#include "app/MainWindowController.h"
#include "main-window/MainView.h"
#include "main-window/RouterIgnoredAppsPicker.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/WidgetClick.h"
#include "scenario/commands/SettingsCardState.h"
#include "scenario/commands/SettingsKeyControls.h"
#include "scenario/commands/SettingsSheetControls.h"
#include "scenario/commands/SnapshotKinds.h"
#include "settings/ActionKeySection.h"
#include "settings/AdvancedSection.h"
#include "settings/AnimationSection.h"
#include "settings/GeneralSection.h"
#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/IgnoredAppsPickerFlag.h"
#include "settings/LanguageSection.h"
#include "settings/PermissionManagementSection.h"
#include "settings/SettingsChoiceRow.h"
#include "settings/SettingsHelpButton.h"
#include "settings/SettingsHelpPopover.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/SettingsPushButton.h"
#include "settings/SettingsRowTitle.h"
#include "settings/SettingsSheetFrame.h"
#include "settings/SettingsSlider.h"
#include "settings/SettingsSliderRow.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsToggleRow.h"
#include "settings/SplitQuickKeySection.h"
#include "settings/ThumbnailSection.h"
#include "settings/WindowExclusionRulesSection.h"
#include "ui-kit/PreferencePageBackground.h"
#include "ui-kit/ViewAppearance.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace velmor::scenario {

namespace {

// The page's column width: (820 − 2 × 22 − 18) / 2.
constexpr int kColumnWidth = 379;

struct CardKind {
    QString column; // where the page places it: "left" or "right"
    std::function<PreferenceCard*()> make;
};

// Holds the picker flag a hosted ignored-apps card presents, for the card's life.
class HostedPickerOwner : public QObject {
public:
    std::unique_ptr<IgnoredAppsPicker> picker;
};

// The ignored-apps card presents the main window's picker once the system runs; before, a flag of
// its own.
PreferenceCard* makeIgnoredAppsCard()
{
    auto* owner = new HostedPickerOwner;
    AppDelegate* delegate = AppDelegate::shared();
    if (delegate && delegate->mainWindowController())
        owner->picker = std::make_unique<RouterIgnoredAppsPicker>(delegate->mainWindowController()->contentView()->router());
    else owner->picker = std::make_unique<IgnoredAppsPickerFlag>();
    auto* card = new GlobalIgnoredAppsSection(*owner->picker);
    owner->setParent(card);
    return card;
}

const std::map<QString, CardKind>& cardKinds()
{
    static const std::map<QString, CardKind> kinds = {
        {QStringLiteral("ActionKeySection"), {QStringLiteral("right"), [] { return new ActionKeySection; }}},
        {QStringLiteral("LanguageSection"), {QStringLiteral("left"), [] { return new LanguageSection; }}},
        {QStringLiteral("PermissionManagementSection"), {QStringLiteral("left"), [] { return new PermissionManagementSection; }}},
        {QStringLiteral("GeneralSection"), {QStringLiteral("left"), [] { return new GeneralSection; }}},
        {QStringLiteral("AdvancedSection"), {QStringLiteral("left"), [] { return new AdvancedSection; }}},
        {QStringLiteral("GlobalIgnoredAppsSection"), {QStringLiteral("right"), makeIgnoredAppsCard}},
        {QStringLiteral("AnimationSection"), {QStringLiteral("left"), [] { return new AnimationSection; }}},
        {QStringLiteral("SplitQuickKeySection"), {QStringLiteral("right"), [] { return new SplitQuickKeySection; }}},
        {QStringLiteral("ThumbnailSection"), {QStringLiteral("right"), [] { return new ThumbnailSection; }}},
        {QStringLiteral("WindowExclusionRulesSection"),
         {QStringLiteral("right"), [] { return new WindowExclusionRulesSection(&scenarioSheetPresenter()); }}},
    };
    return kinds;
}

// A window of ours holding one card at the column width over the page's backdrop; it takes the
// card's height as rows come and go.
class CardHost : public QWidget {
public:
    CardHost(const QString& name, PreferenceCard* made) : cardName(name), hosted(made)
    {
        setAttribute(Qt::WA_DontShowOnScreen);
        backdrop = new PreferencePageBackground(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSizeConstraint(QLayout::SetFixedSize);
        made->setParent(this);
        made->setFixedWidth(kColumnWidth);
        column->addWidget(made);
        move(200, 200);
    }

    const QString& name() const { return cardName; }
    PreferenceCard& card() const { return *hosted; }

    // Lays out what is pending (rows shown or hidden since).
    void settleLayout()
    {
        // A row shown or hidden asks its group for a new layout, which asks the card, and so on up:
        // one round of posted layout requests per level.
        for (int level = 0; level < 6; ++level) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layout()->activate();
        backdrop->setGeometry(rect());
        backdrop->lower();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        backdrop->setGeometry(rect());
    }

private:
    QString cardName;
    PreferenceCard* hosted;
    PreferencePageBackground* backdrop;
};

struct SettingsPageState {
    std::unique_ptr<CardHost> host;
};

CardHost& openHost(ScenarioContext& ctx, const QString& command)
{
    CardHost* host = ctx.state<SettingsPageState>().host.get();
    if (!host) throw ScriptError(QStringLiteral("%1: no settings card is open (settings card NAME)").arg(command));
    host->settleLayout();
    return *host;
}

QStringList presentIds(const PreferenceCard& card)
{
    QStringList ids;
    for (const SettingsRow* row : SettingsRow::presentRows(*card.rowGroup())) ids << row->objectName();
    return ids;
}

[[noreturn]] void noSuchControl(const PreferenceCard& card, const QString& command, const QString& id)
{
    throw ScriptError(QStringLiteral("%1: no control %2 is shown (%3)")
                          .arg(command, id, (presentIds(card) + specialIds(card)).join(QLatin1Char('|'))));
}

SettingsRow* findRow(const PreferenceCard& card, const QString& id)
{
    for (SettingsRow* row : SettingsRow::presentRows(*card.rowGroup()))
        if (row->objectName() == id) return row;
    return nullptr;
}

SettingsRow& rowOf(ScenarioContext& ctx, const QString& command, const QString& id)
{
    const PreferenceCard& card = openHost(ctx, command).card();
    if (SettingsRow* row = findRow(card, id)) return *row;
    noSuchControl(card, command, id);
}

// The row's control as the kind of control a command works.
template <class Control>
Control& controlAs(ScenarioContext& ctx, const QString& command, const QString& id, const char* kind)
{
    auto* typed = dynamic_cast<Control*>(rowOf(ctx, command, id).control());
    if (!typed) throw ScriptError(QStringLiteral("%1: %2 is no %3").arg(command, id, QLatin1String(kind)));
    return *typed;
}

// --- The dump ---

QString controlKind(const SettingsRow& row)
{
    if (dynamic_cast<const SettingsSwitch*>(row.control())) return QStringLiteral("toggle");
    if (dynamic_cast<const SettingsPopUpButton*>(row.control())) return QStringLiteral("choice");
    if (dynamic_cast<const SettingsSliderRow*>(&row)) return QStringLiteral("slider");
    if (dynamic_cast<const SettingsPushButton*>(row.control())) return QStringLiteral("button");
    return QStringLiteral("label");
}

QJsonValue shownValue(const SettingsRow& row)
{
    if (auto* toggle = dynamic_cast<const SettingsSwitch*>(row.control())) return toggle->isChecked();
    if (auto* picker = dynamic_cast<const SettingsPopUpButton*>(row.control())) {
        const std::optional<QString> value = picker->shownValue();
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    }
    if (auto* slider = dynamic_cast<const SettingsSliderRow*>(&row)) return slider->shownValue();
    if (auto* button = dynamic_cast<const SettingsPushButton*>(row.control())) return button->text();
    return QJsonValue::Null;
}

QJsonObject rowJson(const SettingsRow& row)
{
    QJsonObject json{{"id", row.objectName()},
                     {"title", row.title()},
                     {"control", controlKind(row)},
                     {"value", shownValue(row)},
                     {"enabled", row.control() && row.control()->isEnabled()},
                     {"showHelp", row.rowTitle()->helpButton()->showHelp()}};
    describeKeyControl(row, json);
    return json;
}

// What a hosted card shows beyond its rows: the key fields' texts and the card's own state.
QJsonObject hostedCardState(const PreferenceCard& card)
{
    QJsonObject state = cardStateJson(card);
    const QJsonObject keys = keyControlState(card);
    for (auto it = keys.begin(); it != keys.end(); ++it) state.insert(it.key(), it.value());
    return state;
}

QJsonObject hostedCardJson(const CardHost& host)
{
    const PreferenceCard& card = host.card();
    QJsonArray rows;
    for (const SettingsRow* row : SettingsRow::presentRows(*card.rowGroup())) rows.append(rowJson(*row));
    for (const QJsonValue& row : specialRowsJson(card)) rows.append(row);
    const QRect frame = card.geometry();
    return QJsonObject{{"card", host.name()},
                       {"title", card.titleLabel()->text()},
                       {"frame", QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()}},
                       {"footer", card.footerLabel() ? QJsonValue(card.footerLabel()->text()) : QJsonValue(QJsonValue::Null)},
                       {"rows", rows},
                       {"state", hostedCardState(card)}};
}

// The open help bubble of the hosted card, if any.
SettingsHelpButton* openHelp(const CardHost& host)
{
    // The views have no meta-object of their own, so they are told apart by their C++ type.
    for (QAbstractButton* candidate : host.findChildren<QAbstractButton*>())
        if (auto* button = dynamic_cast<SettingsHelpButton*>(candidate); button && button->showHelp()) return button;
    return nullptr;
}

QString rowIdOf(const QWidget* view)
{
    for (; view; view = view->parentWidget())
        if (auto* row = dynamic_cast<const SettingsRow*>(view)) return row->objectName();
    return {};
}

const DumpRegistrar settingsPageDump("settings-page", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    CardHost* host = ctx.state<SettingsPageState>().host.get();
    QJsonObject columns{{"left", QJsonArray{}}, {"right", QJsonArray{}}};
    QJsonValue popover = QJsonValue::Null;
    if (host) {
        host->settleLayout();
        const QString column = cardKinds().at(host->name()).column;
        columns.insert(column, QJsonArray{hostedCardJson(*host)});
        if (SettingsHelpButton* help = openHelp(*host))
            popover = QJsonObject{{"kind", "help"}, {"id", rowIdOf(help)}, {"text", help->helpText()}};
    }
    out.add(QStringLiteral("columns"), columns);
    out.add(QStringLiteral("sheet"), sheetJson());
    out.add(QStringLiteral("popover"), popover);
});

// --- Commands ---

void hostCard(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({}, {}, 2);
    const QString name = line.word(1, QStringLiteral("card name or none"));
    SettingsPageState& state = ctx.state<SettingsPageState>();
    if (name == QLatin1String("none")) {
        state.host.reset();
        ctx.settle();
        return;
    }
    auto it = cardKinds().find(name);
    if (it == cardKinds().end()) {
        QStringList names;
        for (const auto& [n, kind] : cardKinds()) names << n;
        throw ScriptError(QStringLiteral("settings card: %1 is no card (%2|none)").arg(name, names.join(QLatin1Char('|'))));
    }
    state.host.reset();
    state.host = std::make_unique<CardHost>(name, it->second.make());
    state.host->show();
    state.host->settleLayout();
    ctx.settle();
}

// A click through the pointer: while a sheet covers the card's window, it lands on the sheet's
// backdrop instead, which takes it and does nothing.
void clickThroughSheet(QWidget& control)
{
    SettingsSheetFrame* sheet = presentedSheet();
    QWidget* layer = sheet ? sheet->parentWidget() : nullptr;
    if (layer && layer->window() == control.window()) {
        clickWidget(*layer, layer->mapFrom(control.window(), control.mapTo(control.window(), control.rect().center())));
        return;
    }
    clickWidget(control);
}

const CommandRegistrar settingsCommand("settings", [](ScenarioContext& ctx, const ScriptLine& line) {
    static const QStringList later = {"open", "close", "step", "color", "scroll"};
    static const QStringList keyControls = {"segment", "record", "clear-record"};
    const QString sub =
        line.subcommand(QStringList{"card", "click", "toggle", "choose", "slide", "help", "sheet"} + keyControls + later);
    if (later.contains(sub))
        throw ScriptError(QStringLiteral("settings %1: comes with the settings panes (settings)").arg(sub));
    if (sub == QLatin1String("card")) return hostCard(ctx, line);
    if (sub == QLatin1String("sheet")) return driveSheet(ctx, line);

    const QString command = QStringLiteral("settings ") + sub;
    const QString id = line.word(1, QStringLiteral("control id"));
    if (keyControls.contains(sub)) return driveKeyControl(ctx, line, sub, rowOf(ctx, command, id));
    if (sub == QLatin1String("click")) {
        line.allowOnly({}, {}, 2);
        const PreferenceCard& card = openHost(ctx, command).card();
        if (SettingsRow* row = findRow(card, id)) {
            if (row->control()) clickThroughSheet(*row->control());
        } else if (QWidget* control = specialControl(card, id)) {
            clickThroughSheet(*control);
        } else {
            noSuchControl(card, command, id);
        }
    } else if (sub == QLatin1String("help")) {
        line.allowOnly({}, {}, 2);
        clickThroughSheet(*rowOf(ctx, command, id).rowTitle()->helpButton());
    } else if (sub == QLatin1String("toggle")) {
        line.allowOnly({}, {}, 3);
        const QString state = line.word(2, QStringLiteral("on or off"));
        if (state != QLatin1String("on") && state != QLatin1String("off"))
            throw ScriptError(QStringLiteral("%1: expected on or off, got %2").arg(command, state));
        const PreferenceCard& card = openHost(ctx, command).card();
        auto* special = findRow(card, id) ? nullptr : dynamic_cast<SettingsSwitch*>(specialControl(card, id));
        SettingsSwitch& toggle = special ? *special : controlAs<SettingsSwitch>(ctx, command, id, "switch");
        if (toggle.isChecked() != (state == QLatin1String("on"))) clickThroughSheet(toggle);
    } else if (sub == QLatin1String("choose")) {
        line.allowOnly({}, {}, 3);
        const QString value = line.word(2, QStringLiteral("stored value"));
        SettingsPopUpButton& picker = controlAs<SettingsPopUpButton>(ctx, command, id, "choice");
        if (!picker.values().contains(value))
            throw ScriptError(QStringLiteral("%1: %2 offers no %3 (%4)").arg(command, id, value, picker.values().join(QLatin1Char('|'))));
        if (picker.isEnabled()) picker.choose(value);
    } else if (sub == QLatin1String("slide")) {
        line.allowOnly({}, {}, 3);
        const double value = ScriptLine::toNumber(line.word(2, QStringLiteral("value")), QStringLiteral("value"));
        auto* sliderRow = dynamic_cast<SettingsSliderRow*>(&rowOf(ctx, command, id));
        if (!sliderRow) throw ScriptError(QStringLiteral("%1: %2 is no slider").arg(command, id));
        SettingsSlider& slider = *sliderRow->slider();
        if (slider.isEnabled()) slider.dragTo(value);
    }
    ctx.settle();
});

// --- Pictures ---

QImage renderAt(QWidget& view, double scale)
{
    QImage image(QSize(int(std::lround(view.width() * scale)), int(std::lround(view.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage renderSettings(ScenarioContext& ctx, const ScriptLine& line)
{
    const double scale = line.optionalNumber(QStringLiteral("scale")).value_or(1);
    if (!(scale > 0 && scale <= 4)) throw ScriptError(QStringLiteral("snapshot settings: scale= must lie in (0, 4]"));
    if (line.hasWord(QStringLiteral("sheet"))) {
        line.allowOnly({QStringLiteral("path"), QStringLiteral("probe"), QStringLiteral("scale")}, {}, 2);
        SettingsSheetFrame* sheet = presentedSheet();
        if (!sheet) throw ScriptError(QStringLiteral("snapshot settings sheet: no sheet is open"));
        return renderAt(*sheet, scale);
    }
    if (line.hasWord(QStringLiteral("popover"))) {
        line.allowOnly({QStringLiteral("path"), QStringLiteral("probe"), QStringLiteral("scale")}, {}, 2);
        CardHost* host = ctx.state<SettingsPageState>().host.get();
        SettingsHelpButton* help = host ? openHelp(*host) : nullptr;
        if (!help || !help->popover()) throw ScriptError(QStringLiteral("snapshot settings popover: no popover is open"));
        return renderAt(*help->popover(), scale);
    }
    line.allowOnly({QStringLiteral("card"), QStringLiteral("path"), QStringLiteral("probe"), QStringLiteral("scale"),
                    QStringLiteral("appearance")},
                   {}, 1);
    const QString name = line.required(QStringLiteral("card"));
    if (!cardKinds().count(name)) throw ScriptError(QStringLiteral("snapshot settings: card=%1 is no card").arg(name));
    std::optional<screens::Appearance> appearance;
    if (auto raw = line.optionalChoice(QStringLiteral("appearance"), {QStringLiteral("light"), QStringLiteral("dark")}))
        appearance = screens::fromRaw<screens::Appearance>(*raw);

    // The hosted card as it is now when it is the one named, else a fresh one built for the picture.
    SettingsPageState& state = ctx.state<SettingsPageState>();
    std::unique_ptr<CardHost> fresh;
    CardHost* host = state.host && state.host->name() == name ? state.host.get() : nullptr;
    if (!host) {
        fresh = std::make_unique<CardHost>(name, cardKinds().at(name).make());
        fresh->show();
        host = fresh.get();
    }
    const std::optional<screens::Appearance> before = forcedAppearance(*host);
    if (appearance) setForcedAppearance(*host, appearance);
    host->settleLayout();
    ctx.settle();
    QImage image = renderAt(*host, scale);
    setForcedAppearance(*host, before);
    return image;
}

const SnapshotRegistrar settingsSnapshot(QStringLiteral("settings"), SnapshotKind{{}, {}, renderSettings, true});

} // namespace

} // namespace velmor::scenario
