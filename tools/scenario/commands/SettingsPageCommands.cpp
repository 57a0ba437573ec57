// The settings page and its cards seen from outside: `settings open|close` opens and closes the
// main view's settings page, `settings scroll` scrolls it, `settings card NAME|none` hosts one card
// alone at the column width (379 pt) over the page's backdrop, `settings click|toggle|choose|slide|
// help ID` (and `segment|record|clear-record`, SettingsKeyControls; `step|color`,
// SettingsLookControls) work the controls of the open page (else of the hosted card) as a user
// does, `dump settings-page` shows what they show, and `snapshot settings …` renders the page, a
// card or the open popover. A control is named by the user-defaults key its row binds. The update
// row's and the QR tile's state changes stream as {"kind":"settings",…} lines.

#include "app/AppDelegate.h"
#include "app/MainWindowController.h"
#include "main-window/AppRouter.h"
#include "main-window/MainView.h"
#include "main-window/MainViewLayer.h"
#include "main-window/RouterIgnoredAppsPicker.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/WidgetClick.h"
#include "scenario/commands/SettingsCardState.h"
#include "scenario/commands/SettingsKeyControls.h"
#include "scenario/commands/SettingsLookControls.h"
#include "scenario/commands/SettingsSheetControls.h"
#include "scenario/commands/SnapshotKinds.h"
#include "scenario/ValueJson.h"
#include "settings/AboutAppInfoBlock.h"
#include "settings/IgnoredAppsPickerFlag.h"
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
#include "settings/SettingsPageTrace.h"
#include "settings/SettingsToggleRow.h"
#include "settings/SettingsView.h"
#include "ui-kit/PreferenceCard.h"
#include "ui-kit/PreferencePageBackground.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/ViewTransaction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace velmor::scenario {

namespace {

// The page's column width: (820 − 2 × 22 − 18) / 2.
constexpr int kColumnWidth = SettingsView::columnWidth(SettingsView::kHostWidth);

// `make` builds a new card on every call, and whoever calls it must give the card a parent or
// delete it.
struct CardKind {
    QString column; // where the page places it: "left" or "right"
    std::function<PreferenceCard*()> make;
};

// Holds the picker flag a hosted ignored-apps card presents, for the card's life.
class HostedPickerOwner : public QObject {
public:
    std::unique_ptr<IgnoredAppsPicker> picker;
};

// A card of the page made alone. The ignored-apps card presents the main window's picker once the
// system runs; before, a flag of its own.
PreferenceCard* makeHostedCard(const SettingsView::CardEntry& entry)
{
    // The picker must exist before the card, since the factory is handed a reference to it. The
    // owner therefore starts without a parent and is attached to the card once that is made.
    auto* owner = new HostedPickerOwner;
    AppDelegate* delegate = AppDelegate::shared();
    if (delegate && delegate->mainWindowController())
        owner->picker = std::make_unique<RouterIgnoredAppsPicker>(delegate->mainWindowController()->contentView()->router());
    else owner->picker = std::make_unique<IgnoredAppsPickerFlag>();
    SettingsView::CardContext context{*owner->picker, &scenarioSheetPresenter()};
    PreferenceCard* card = entry.make(context);
    // From here the card deletes the owner, and with it the picker, so the reference given to the
    // factory lasts as long as the card needs it.
    owner->setParent(card);
    return card;
}

// The page's cards by type name, as the page's own table lists them.
const std::map<QString, CardKind>& cardKinds()
{
    // Built once, on first use. Each `make` holds a reference to its entry in the page's table, so
    // those entries must stay in place for as long as the map is used.
    static const std::map<QString, CardKind> kinds = [] {
        std::map<QString, CardKind> made;
        for (const SettingsView::CardEntry& entry : SettingsView::cardTable())
            made[entry.typeName] = {SettingsView::columnName(entry.column), [&entry] { return makeHostedCard(entry); }};
        return made;
    }();
    return kinds;
}

// A window of ours holding one card at the column width over the page's backdrop; it takes the
// card's height as rows come and go.
class CardHost : public QWidget {
public:
    CardHost(const QString& name, PreferenceCard* made) : cardName(name), hosted(made)
    {
        // The widget counts as shown to Qt, so it is laid out and gets events, but no window
        // appears on the screen.
        setAttribute(Qt::WA_DontShowOnScreen);
        backdrop = new PreferencePageBackground(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The window takes the layout's size hint as its fixed size, which makes it grow and
        // shrink with the card.
        column->setSizeConstraint(QLayout::SetFixedSize);
        // Makes the host the card's owner: deleting the host deletes the card.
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
        // Applies what the rounds above left pending, so rect() is final before the backdrop
        // copies it.
        layout()->activate();
        backdrop->setGeometry(rect());
        // The backdrop is a sibling of the card and must stay beneath it, or it would cover the
        // rows.
        backdrop->lower();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The backdrop is not in the layout, so nothing else resizes it along with the window.
        QWidget::resizeEvent(event);
        backdrop->setGeometry(rect());
    }

private:
    QString cardName;
    // Not owning: the card, like the backdrop, is a child widget and is deleted with this window.
    PreferenceCard* hosted;
    PreferencePageBackground* backdrop;
};

// `host` is null while no card is hosted. Resetting it destroys the window together with its card.
struct SettingsPageState {
    std::unique_ptr<CardHost> host;
};

// The main view's settings page while its overlay shows it; null otherwise.
SettingsView* openPage()
{
    // Each step may be missing: the delegate, its window controller, the settings layer or the
    // content in it. All give null rather than an error, so callers can fall back to the hosted
    // card.
    AppDelegate* delegate = AppDelegate::shared();
    if (!delegate || !delegate->mainWindowController()) return nullptr;
    MainViewLayer* layer = delegate->mainWindowController()->contentView()->layer(MainViewLayer::Kind::settings);
    return layer ? dynamic_cast<SettingsView*>(layer->content()) : nullptr;
}

// `card` points into the open page or the hosted window and must not be kept after either is
// closed or replaced.
struct ShownCard {
    QString name;
    QString column;
    PreferenceCard* card;
};

// The cards the commands work on, laid out as they are now: the open page's, else the hosted one.
std::vector<ShownCard> shownCards(ScenarioContext& ctx, const QString& command)
{
    // An open page wins: a card hosted at the same time stays alive but is not reached by the
    // commands until the page closes.
    if (SettingsView* page = openPage()) {
        page->layOut();
        std::vector<ShownCard> cards;
        for (const SettingsView::PlacedCard& placed : page->cards())
            cards.push_back({placed.typeName, SettingsView::columnName(placed.column), placed.card});
        return cards;
    }
    CardHost* host = ctx.state<SettingsPageState>().host.get();
    // With neither a page nor a hosted card the function throws, so callers that must cope with
    // nothing being open have to check first.
    if (!host)
        throw ScriptError(QStringLiteral("%1: no settings page or card is open (settings open, settings card NAME)").arg(command));
    host->settleLayout();
    // The lookup cannot miss, because hosts are made only with names already found in cardKinds().
    return {{host->name(), cardKinds().at(host->name()).column, &host->card()}};
}

QStringList presentIds(const std::vector<ShownCard>& cards)
{
    // A row holding steppers is listed by their ids instead of its own: one with two steppers adds
    // two names.
    QStringList ids;
    for (const ShownCard& shown : cards) {
        for (const SettingsRow* row : SettingsRow::presentRows(*shown.card->rowGroup())) {
            const QStringList steppers = stepperIds(*row);
            ids << (steppers.isEmpty() ? QStringList{row->objectName()} : steppers);
        }
        ids << specialIds(*shown.card);
    }
    return ids;
}

[[noreturn]] void noSuchControl(const std::vector<ShownCard>& cards, const QString& command, const QString& id)
{
    // The message lists what could have been named, for example `settings click: no control x is
    // shown (a|b)`.
    throw ScriptError(QStringLiteral("%1: no control %2 is shown (%3)").arg(command, id, presentIds(cards).join(QLatin1Char('|'))));
}

SettingsRow* findRow(const std::vector<ShownCard>& cards, const QString& id)
{
    // Compares row names only; the ids of steppers and special controls need their own lookups.
    // The first match in card order is returned.
    for (const ShownCard& shown : cards)
        for (SettingsRow* row : SettingsRow::presentRows(*shown.card->rowGroup()))
            if (row->objectName() == id) return row;
    return nullptr;
}

// On the page a control is scrolled into view before it is worked.
void revealOnPage(const QWidget& control)
{
    // Does nothing for a hosted card, which has no scroll area around it.
    if (SettingsView* page = openPage()) page->scrollToVisible(control);
}

// The shown card whose rows hold the control ID (a row, or one of a row's steppers), scrolled into
// view on the page; else the first card shown, which tells what it lacks.
const PreferenceCard& cardHolding(ScenarioContext& ctx, const QString& command, const QString& id)
{
    // Returns a card rather than a row, because a stepper's id belongs to a field inside a row.
    // The look controls then search that card by id themselves.
    const std::vector<ShownCard> cards = shownCards(ctx, command);
    for (const ShownCard& shown : cards)
        for (SettingsRow* row : SettingsRow::presentRows(*shown.card->rowGroup()))
            if (row->objectName() == id || stepperIds(*row).contains(id)) {
                revealOnPage(*row);
                return *shown.card;
            }
    // Reached when no row matches. The look control searches this card in vain and throws its own
    // message, such as `settings step: x is no stepper shown`. There must be at least one card for
    // front() to be valid.
    return *cards.front().card;
}

SettingsRow& rowOf(ScenarioContext& ctx, const QString& command, const QString& id)
{
    // Lists the cards afresh, which also lays them out, so the row is scrolled to where it is now.
    const std::vector<ShownCard> cards = shownCards(ctx, command);
    if (SettingsRow* row = findRow(cards, id)) {
        revealOnPage(*row);
        return *row;
    }
    // Needs no return after it, since noSuchControl throws on every path.
    noSuchControl(cards, command, id);
}

// The row's control as the kind of control a command works.
template <class Control>
Control& controlAs(ScenarioContext& ctx, const QString& command, const QString& id, const char* kind)
{
    // A row without a control gives a null pointer, which the cast passes on, so it ends in the
    // same error as a control of the wrong type.
    auto* typed = dynamic_cast<Control*>(rowOf(ctx, command, id).control());
    if (!typed) throw ScriptError(QStringLiteral("%1: %2 is no %3").arg(command, id, QLatin1String(kind)));
    return *typed;
}

// --- The dump ---

QString controlKind(const SettingsRow& row)
{
    // A slider is recognised by its row type, the others by the type of their control. A row that
    // matches none of them, including one without a control, is a label.
    if (dynamic_cast<const SettingsSwitch*>(row.control())) return QStringLiteral("toggle");
    if (dynamic_cast<const SettingsPopUpButton*>(row.control())) return QStringLiteral("choice");
    if (dynamic_cast<const SettingsSliderRow*>(&row)) return QStringLiteral("slider");
    if (dynamic_cast<const SettingsPushButton*>(row.control())) return QStringLiteral("button");
    return QStringLiteral("label");
}

QJsonValue shownValue(const SettingsRow& row)
{
    // Tests the same types in the same order as controlKind, so `control` and `value` describe the
    // same thing; a new kind has to be added to both. A button's value is its text, and a label
    // has null.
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
    // These are the general answers. `enabled` is false for a row without a control.
    QJsonObject json{{"id", row.objectName()},
                     {"title", row.title()},
                     {"control", controlKind(row)},
                     {"value", shownValue(row)},
                     {"enabled", row.control() && row.control()->isEnabled()},
                     {"showHelp", row.rowTitle()->helpButton()->showHelp()}};
    // insert() replaces an existing key, so a recorded-key, segmented or colour row overwrites the
    // `control` and `value` set above. The colour test runs only if the key test refuses the row,
    // and a refusal by both leaves the general answers.
    if (!describeKeyControl(row, json)) describeColorRow(row, json);
    return json;
}

// What a hosted card shows beyond its rows: the key fields' texts and the card's own state.
QJsonObject hostedCardState(const PreferenceCard& card)
{
    // The three sources share one flat object. On an equal key the later insert wins: the key
    // fields replace the card's own state, and the colour rows replace both.
    QJsonObject state = cardStateJson(card);
    const QJsonObject keys = keyControlState(card);
    for (auto it = keys.begin(); it != keys.end(); ++it) state.insert(it.key(), it.value());
    const QJsonObject colors = colorRowState(card);
    for (auto it = colors.begin(); it != colors.end(); ++it) state.insert(it.key(), it.value());
    return state;
}

QJsonArray pageRectJson(const QRectF& r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; }

// A card as the dump shows it; `frame` in the host (the page's content, or the card's own host).
QJsonObject hostedCardJson(const QString& name, const PreferenceCard& card, const QRectF& frame)
{
    // A row with steppers is replaced by one entry per stepper and gets none of its own. The
    // special controls come after all ordinary rows.
    QJsonArray rows;
    for (const SettingsRow* row : SettingsRow::presentRows(*card.rowGroup()))
        if (!appendStepperRows(*row, rows)) rows.append(rowJson(*row));
    for (const QJsonValue& row : specialRowsJson(card)) rows.append(row);
    return QJsonObject{{"card", name},
                       {"title", card.titleLabel()->text()},
                       {"frame", pageRectJson(frame)},
                       {"footer", card.footerLabel() ? QJsonValue(card.footerLabel()->text()) : QJsonValue(QJsonValue::Null)},
                       {"rows", rows},
                       {"state", hostedCardState(card)}};
}

// The open help bubble of the page or the hosted card, if any.
SettingsHelpButton* openHelp(const QWidget& host)
{
    // The views have no meta-object of their own, so they are told apart by their C++ type.
    for (QAbstractButton* candidate : host.findChildren<QAbstractButton*>())
        if (auto* button = dynamic_cast<SettingsHelpButton*>(candidate); button && button->showHelp()) return button;
    return nullptr;
}

QString rowIdOf(const QWidget* view)
{
    // Starts at the view itself and climbs through its parents. The id is empty when no settings
    // row encloses the view.
    for (; view; view = view->parentWidget())
        if (auto* row = dynamic_cast<const SettingsRow*>(view)) return row->objectName();
    return {};
}

// Succeeds with nothing open too: the columns are then empty and `scroll`, `header` and `popover`
// are null. An open page is dumped in full, otherwise the hosted card fills the one column the
// page would place it in.
const DumpRegistrar settingsPageDump("settings-page", [](ScenarioContext& ctx, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    SettingsView* page = openPage();
    CardHost* host = ctx.state<SettingsPageState>().host.get();
    // Both columns are present from the start, so a reader finds two arrays even when one has no
    // card.
    QJsonObject columns{{"left", QJsonArray{}}, {"right", QJsonArray{}}};
    QJsonValue popover = QJsonValue::Null;
    // The cast gives both branches a common type; the page and the host are unrelated widget
    // classes.
    QWidget* root = page ? static_cast<QWidget*>(page) : host;
    if (page) {
        page->layOut();
        for (const SettingsView::PlacedCard& placed : page->cards()) {
            const QString column = SettingsView::columnName(placed.column);
            // toArray() returns a copy, so the list must be put back after the append or the new
            // card would be lost.
            QJsonArray list = columns.value(column).toArray();
            list.append(hostedCardJson(placed.typeName, *placed.card, page->contentFrameOf(*placed.card)));
            columns.insert(column, list);
        }
    } else if (host) {
        host->settleLayout();
        const QString column = cardKinds().at(host->name()).column;
        // The frame is the card's geometry inside its host window, whereas a card on the page gets
        // its frame within the page's content.
        columns.insert(column, QJsonArray{hostedCardJson(host->name(), host->card(), QRectF(host->card().geometry()))});
    }
    if (root) {
        // A help bubble is looked for first, and a colour popover is reported only when no bubble
        // is open.
        if (SettingsHelpButton* help = openHelp(*root)) {
            popover = QJsonObject{{"kind", "help"}, {"id", rowIdOf(help)}, {"text", help->helpText()}};
        } else {
            // shownCards throws when nothing is open, so this call relies on the `root` check
            // above.
            for (const ShownCard& shown : shownCards(ctx, QStringLiteral("dump settings-page")))
                if (const std::optional<QJsonObject> color = colorPopoverJson(*shown.card)) popover = *color;
        }
    }
    // Tells of the page alone: with only a hosted card it is false, and `scroll` and `header` are
    // null.
    out.add(QStringLiteral("open"), page != nullptr);
    out.add(QStringLiteral("layoutDirection"),
            page ? QJsonValue(page->layoutDirection() == Qt::RightToLeft ? QStringLiteral("rightToLeft") : QStringLiteral("leftToRight"))
                 : QJsonValue(QJsonValue::Null));
    // isVisibleTo asks whether the bar would show if the page did, so the answer does not depend
    // on the window being on screen.
    out.add(QStringLiteral("scroll"), page ? QJsonValue(QJsonObject{{"offset", page->scrollOffset()},
                                                                    {"contentHeight", page->contentHeight()},
                                                                    {"viewportHeight", page->scrollArea()->viewport()->height()},
                                                                    {"indicatorsVisible", page->scrollArea()->verticalScrollBar()->isVisibleTo(page) ||
                                                                                              page->scrollArea()->horizontalScrollBar()->isVisibleTo(page)}})
                                           : QJsonValue(QJsonValue::Null));
    out.add(QStringLiteral("header"), page ? QJsonValue(QJsonObject{{"displayName", page->header()->nameLabel()->text()},
                                                                    {"description", page->header()->descriptionLabel()->text()},
                                                                    {"frame", pageRectJson(page->contentFrameOf(*page->header()))}})
                                           : QJsonValue(QJsonValue::Null));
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
        // Also fine when no card is hosted: resetting an empty pointer does nothing.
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
    // The old window and its card are destroyed before the factory runs, so the new card is not
    // built beside the old one.
    state.host.reset();
    // The host adopts the new card in its constructor, which settles who deletes it.
    state.host = std::make_unique<CardHost>(name, it->second.make());
    state.host->show();
    state.host->settleLayout();
    // No page surrounds the card here, so its appearance is announced by hand, after it has been
    // shown and laid out.
    SettingsView::cardDidAppear(state.host->card());
    ctx.settle();
}

// Unlike openPage, which answers null, this throws when the window does not exist, since its
// callers cannot go on without it.
MainView& mainViewFor(const QString& command)
{
    AppDelegate* delegate = AppDelegate::shared();
    if (!delegate || !delegate->mainWindowController())
        throw ScriptError(QStringLiteral("%1: the main window does not exist (use start first)").arg(command));
    return *delegate->mainWindowController()->contentView();
}

// `settings open`: the main window comes forward and the dock's settings button's action runs;
// `settings close`: the backdrop's and Esc's.
void openOrClosePage(ScenarioContext& ctx, const ScriptLine& line, bool open)
{
    line.allowOnly({}, {}, 1);
    MainView& view = mainViewFor(open ? QStringLiteral("settings open") : QStringLiteral("settings close"));
    AppRouter& router = view.router();
    if (open) {
        // The window is brought forward before the router is asked for the page. The delegate is
        // known to exist, as mainViewFor has just checked it.
        AppDelegate::shared()->showMainWindow();
        ViewTransaction::withAnimation({}, [&router] { router.showSettings(); });
    } else {
        ViewTransaction::withAnimation({}, [&router] { router.closeOverlay(); });
    }
    ctx.settle();
}

SettingsView& pageFor(const QString& command)
{
    SettingsView* page = openPage();
    if (!page) throw ScriptError(QStringLiteral("%1: the settings page is not open (settings open)").arg(command));
    // Laid out before it is handed on, so scroll offsets and frames read by the caller are
    // current.
    page->layOut();
    return *page;
}

// Scrolls the page to its top, its bottom, or a control or card (by id or type name) into view.
void scrollPageTo(ScenarioContext& ctx, SettingsView& page, const QString& to, const QString& command)
{
    // The words top and bottom are taken before any lookup. After them a row id wins over a
    // special control, and both win over a card's type name.
    if (to == QLatin1String("top")) return page.scrollTo(0);
    if (to == QLatin1String("bottom")) return page.scrollTo(page.maxScrollOffset());
    const std::vector<ShownCard> cards = shownCards(ctx, command);
    QWidget* target = findRow(cards, to);
    // Once a target is found the remaining cards are passed over, so the first card that has the
    // control decides.
    for (const ShownCard& shown : cards)
        if (!target) target = specialControl(*shown.card, to);
    for (const ShownCard& shown : cards)
        if (!target && shown.name == to) target = shown.card;
    if (!target) noSuchControl(cards, command, to);
    page.scrollToVisible(*target);
}

void scrollPage(ScenarioContext& ctx, const ScriptLine& line)
{
    // Takes no further word: the target comes from to=, which is required.
    line.allowOnly({QStringLiteral("to")}, {}, 1);
    scrollPageTo(ctx, pageFor(QStringLiteral("settings scroll")), line.required(QStringLiteral("to")), QStringLiteral("settings scroll"));
    ctx.settle();
}

// A click through the pointer: while a sheet covers the card's window, it lands on the sheet's
// backdrop instead, which takes it and does nothing.
void clickThroughSheet(QWidget& control)
{
    // The control gets its click directly when no sheet is presented or when the sheet is in
    // another window, as with a card hosted apart from it.
    SettingsSheetFrame* sheet = presentedSheet();
    QWidget* layer = sheet ? sheet->parentWidget() : nullptr;
    if (layer && layer->window() == control.window()) {
        // The centre of the control is taken in window coordinates and then in those of the layer.
        // A control of 40 × 20 at (100, 50) has its centre at (119, 59); on a layer placed at (10,
        // 20) the click lands at (109, 39).
        clickWidget(*layer, layer->mapFrom(control.window(), control.mapTo(control.window(), control.rect().center())));
        return;
    }
    clickWidget(control);
}

// The first word picks the branch. card, open, close, scroll and sheet read their own words and
// return early; all others take a control id as the next word. Key controls are handed the row,
// look controls the card, and the remaining five are worked here and share the final settle.
const CommandRegistrar settingsCommand("settings", [](ScenarioContext& ctx, const ScriptLine& line) {
    static const QStringList keyControls = {"segment", "record", "clear-record"};
    static const QStringList lookControls = {"step", "color"};
    const QString sub = line.subcommand(QStringList{"card", "open", "close", "scroll", "click", "toggle", "choose", "slide", "help", "sheet"} +
                                        keyControls + lookControls);
    if (sub == QLatin1String("card")) return hostCard(ctx, line);
    if (sub == QLatin1String("open") || sub == QLatin1String("close")) return openOrClosePage(ctx, line, sub == QLatin1String("open"));
    if (sub == QLatin1String("scroll")) return scrollPage(ctx, line);
    if (sub == QLatin1String("sheet")) return driveSheet(ctx, line);

    // Prefixes the error messages, so a failure in a shared lookup still names the command that
    // was given.
    const QString command = QStringLiteral("settings ") + sub;
    const QString id = line.word(1, QStringLiteral("control id"));
    if (keyControls.contains(sub)) return driveKeyControl(ctx, line, sub, rowOf(ctx, command, id));
    if (lookControls.contains(sub)) return driveLookControl(ctx, line, sub, cardHolding(ctx, command, id), id);
    if (sub == QLatin1String("click")) {
        line.allowOnly({}, {}, 2);
        const std::vector<ShownCard> cards = shownCards(ctx, command);
        QWidget* control = nullptr;
        // The row's own control comes first; special controls are asked only when that gives
        // nothing.
        if (SettingsRow* row = findRow(cards, id)) control = row->control();
        for (const ShownCard& shown : cards)
            if (!control) control = specialControl(*shown.card, id);
        // An error only if no row has the id either. A row that merely shows text has no control
        // to press: the command then succeeds without clicking.
        if (!control && !findRow(cards, id)) noSuchControl(cards, command, id);
        if (control) {
            revealOnPage(*control);
            clickThroughSheet(*control);
        }
    } else if (sub == QLatin1String("help")) {
        line.allowOnly({}, {}, 2);
        // The button goes through the same path as other clicks, so a sheet over the window takes
        // the press.
        clickThroughSheet(*rowOf(ctx, command, id).rowTitle()->helpButton());
    } else if (sub == QLatin1String("toggle")) {
        line.allowOnly({}, {}, 3);
        const QString state = line.word(2, QStringLiteral("on or off"));
        if (state != QLatin1String("on") && state != QLatin1String("off"))
            throw ScriptError(QStringLiteral("%1: expected on or off, got %2").arg(command, state));
        const std::vector<ShownCard> cards = shownCards(ctx, command);
        // Special controls are switches outside the rows. They are searched only when no row has
        // the id, so a row is preferred on an equal name.
        SettingsSwitch* special = nullptr;
        if (!findRow(cards, id))
            for (const ShownCard& shown : cards)
                if (!special) special = dynamic_cast<SettingsSwitch*>(specialControl(*shown.card, id));
        // controlAs scrolls to its row by itself, but a special switch has not passed through it.
        if (special) revealOnPage(*special);
        SettingsSwitch& toggle = special ? *special : controlAs<SettingsSwitch>(ctx, command, id, "switch");
        // A click flips the switch, so it is sent only when the state differs: `on` for a switch
        // that is already on does nothing, and repeating the command is harmless.
        if (toggle.isChecked() != (state == QLatin1String("on"))) clickThroughSheet(toggle);
    } else if (sub == QLatin1String("choose")) {
        line.allowOnly({}, {}, 3);
        const QString value = line.word(2, QStringLiteral("stored value"));
        SettingsPopUpButton& picker = controlAs<SettingsPopUpButton>(ctx, command, id, "choice");
        // Checked before the enabled state, so a value the picker does not offer is an error even
        // when the picker is disabled.
        if (!picker.values().contains(value))
            throw ScriptError(QStringLiteral("%1: %2 offers no %3 (%4)").arg(command, id, value, picker.values().join(QLatin1Char('|'))));
        // choose() is called directly, not through the pointer, so the disabled state a user would
        // meet has to be tested here. A disabled picker is left alone without an error.
        if (picker.isEnabled()) picker.choose(value);
    } else if (sub == QLatin1String("slide")) {
        line.allowOnly({}, {}, 3);
        // The number is read before the row is looked up, so a malformed value is reported first.
        const double value = ScriptLine::toNumber(line.word(2, QStringLiteral("value")), QStringLiteral("value"));
        auto* sliderRow = dynamic_cast<SettingsSliderRow*>(&rowOf(ctx, command, id));
        if (!sliderRow) throw ScriptError(QStringLiteral("%1: %2 is no slider").arg(command, id));
        SettingsSlider& slider = *sliderRow->slider();
        // As with choose, the value is set without the pointer, and a disabled slider is passed
        // over silently.
        if (slider.isEnabled()) slider.dragTo(value);
    }
    ctx.settle();
});

// --- Pictures ---

QImage renderAt(QWidget& view, double scale)
{
    // The image is sized in real pixels, rounded to the nearest: a width of 379 at scale 1.5 is
    // 568.5 and becomes 569.
    QImage image(QSize(int(std::lround(view.width() * scale)), int(std::lround(view.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the view paints in its own units and is enlarged while drawing, so text
    // and lines are rendered at the target size instead of being stretched afterwards.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    // DrawWindowBackground is left out, so places that no widget paints stay transparent.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The ratio returns to 1 so that later users of the image count plain pixels. The conversion
    // then undoes the premultiplied alpha needed for painting.
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage renderSettings(ScenarioContext& ctx, const ScriptLine& line)
{
    const double scale = line.optionalNumber(QStringLiteral("scale")).value_or(1);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(scale > 0 && scale <= 4)) throw ScriptError(QStringLiteral("snapshot settings: scale= must lie in (0, 4]"));
    // The forms are tried in order: sheet, popover, the page when no card= is given, and last a
    // single card. Each lists the words it allows, so scroll= works only for the page and
    // appearance= only for a card.
    if (line.hasWord(QStringLiteral("sheet"))) {
        line.allowOnly({QStringLiteral("path"), QStringLiteral("probe"), QStringLiteral("scale")}, {}, 2);
        SettingsSheetFrame* sheet = presentedSheet();
        if (!sheet) throw ScriptError(QStringLiteral("snapshot settings sheet: no sheet is open"));
        return renderAt(*sheet, scale);
    }
    if (line.hasWord(QStringLiteral("popover"))) {
        line.allowOnly({QStringLiteral("path"), QStringLiteral("probe"), QStringLiteral("scale")}, {}, 2);
        // The same preference as in the commands: the open page, else the hosted card.
        QWidget* root = openPage();
        if (!root) root = ctx.state<SettingsPageState>().host.get();
        SettingsHelpButton* help = root ? openHelp(*root) : nullptr;
        // The help bubble goes before a colour popover, in the order the dump uses.
        if (help && help->popover()) return renderAt(*help->popover(), scale);
        // Without a page or a hosted card shownCards would throw its own message; skipping it
        // leads to the one below.
        if (root)
            for (const ShownCard& shown : shownCards(ctx, QStringLiteral("snapshot settings popover")))
                if (QWidget* color = openColorPopover(*shown.card)) return renderAt(*color, scale);
        throw ScriptError(QStringLiteral("snapshot settings popover: no popover is open"));
    }
    if (!line.value(QStringLiteral("card"))) {
        // The page's host card as the main view shows it, scrolled as asked.
        line.allowOnly({QStringLiteral("path"), QStringLiteral("probe"), QStringLiteral("scale"), QStringLiteral("scroll")}, {}, 1);
        const QString command = QStringLiteral("snapshot settings");
        // Throws when the page is closed, before anything is scrolled or drawn.
        SettingsView& page = pageFor(command);
        if (const std::optional<QString> to = line.value(QStringLiteral("scroll"))) scrollPageTo(ctx, page, *to, command);
        // Scrolling may leave work pending, so it is settled before the frame is read and the
        // picture taken.
        ctx.settle();
        MainView& view = mainViewFor(command);
        const QRect card = view.layer(MainViewLayer::Kind::settings)->cardFrame().toRect();
        QImage image(QSize(int(std::lround(card.width() * scale)), int(std::lround(card.height() * scale))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        // Renders the main view but only the region of the card, whose top left corner lands at
        // the image's origin. The window background is drawn here, unlike in renderAt, so what
        // lies behind the card is part of the picture.
        view.render(&image, QPoint(), QRegion(card), QWidget::DrawChildren | QWidget::DrawWindowBackground);
        image.setDevicePixelRatio(1);
        return image.convertToFormat(QImage::Format_ARGB32);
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
    // Owns a card built only for this picture. It is destroyed on return, and the hosted card in
    // the state is left as it was.
    std::unique_ptr<CardHost> fresh;
    // Reusing the hosted card keeps what earlier commands did to it, such as flipped switches; a
    // card of another name is not touched.
    CardHost* host = state.host && state.host->name() == name ? state.host.get() : nullptr;
    if (!host) {
        fresh = std::make_unique<CardHost>(name, cardKinds().at(name).make());
        fresh->show();
        host = fresh.get();
    }
    // Remembered because the hosted card lives on after the picture and must not keep the
    // appearance forced for it.
    const std::optional<screens::Appearance> before = forcedAppearance(*host);
    if (appearance) setForcedAppearance(*host, appearance);
    // Done after the appearance is set, so the picture shows the card laid out and settled in that
    // appearance.
    host->settleLayout();
    ctx.settle();
    QImage image = renderAt(*host, scale);
    // An empty `before` is put back as well, which leaves a card that had no forced appearance
    // without one.
    setForcedAppearance(*host, before);
    return image;
}

const SnapshotRegistrar settingsSnapshot(QStringLiteral("settings"), SnapshotKind{{}, {}, renderSettings, true});

// The update row's and the QR tile's state changes: {"kind":"settings","event":"updateState"|"qr",…}.
const StreamRegistrar settingsPageStream("settings-page", [](ScenarioContext& ctx) -> std::function<void()> {
    // The sink holds a reference to the context, so it has to be removed before the context goes
    // away.
    const int token = addSettingsPageTraceSink([&ctx](const QString& event, const platform::ValueDict& fields) {
        OutputLine out(QStringLiteral("settings"));
        out.add(QStringLiteral("event"), event);
        for (const auto& [name, value] : fields) out.add(name, valueToJson(value));
        ctx.write(out);
    });
    // The stream is ended by calling this function. The token is captured by value, as the local
    // is gone by then.
    return [token] { removeSettingsPageTraceSink(token); };
});

} // namespace

} // namespace velmor::scenario
