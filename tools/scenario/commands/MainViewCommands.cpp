// The main view as a user meets it: `main click …` and `main hover …` move the pointer to a place
// of the main window as laid out now and click there through the platform's pointer path; `menu
// answer=` chooses in the next pop-up menu; `dump mainview`, `trace mainview on|off` and `snapshot
// mainwindow` show its state, its events and its picture.

#include "app/AppDelegate.h"
#include "app/MainWindowController.h"
#include "launcher/DockAppStore.h"
#include "main-window/AddAppDialog.h"
#include "main-window/AppPickerView.h"
#include "main-window/AppRouter.h"
#include "main-window/BatchAddAppsDialog.h"
#include "main-window/DockAppTile.h"
#include "main-window/IgnoredAppsPickerDialog.h"
#include "main-window/LauncherDock.h"
#include "main-window/MainLoadingOverlay.h"
#include "main-window/MainView.h"
#include "main-window/MainViewTrace.h"
#include "main-window/PermissionStickyBar.h"
#include "main-window/SearchTextField.h"
#include "platform/events/KeyChord.h"
#include "platform/events/KeySymbols.h"
#include "platform/screens/Screens.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/EventsBackend.h"
#include "platform/sim/WindowingBackend.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"
#include "scenario/commands/SnapshotKinds.h"
#include "ui-kit/HotkeyRecordField.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

#include <cmath>
#include <functional>

namespace velmor::scenario {

namespace {

// Turns script lines into pointer and key events at places read from the current layout, so the
// app's own input handling does the work. A command finds the controller and its view, takes a
// point from a frame in the view or in a dialog's card, and serverPointOf converts it for the
// events backend; settling after a press lets the next step read the updated state. Dialog
// commands act on the top layer only. The dump and the snapshot read the same view and send no
// input. The trace keeps its sink's token in this state, whose destructor removes the sink.
struct MainViewTraceState {
    // Zero stands for no sink, so a registered sink's token must not be zero.
    int token = 0;
    ~MainViewTraceState()
    {
        if (token) removeMainViewTraceSink(token);
    }
};

// Looked up anew for every command and not stored, because the reference is good only while the
// delegate keeps its controller. The command's name is passed in just for the error text.
MainWindowController& controllerFor(const QString& command)
{
    AppDelegate* d = AppDelegate::shared();
    if (!d || !d->mainWindowController())
        throw ScriptError(QStringLiteral("%1: the main window does not exist (use start first)").arg(command));
    return *d->mainWindowController();
}

MainView& viewFor(const QString& command) { return *controllerFor(command).contentView(); }

// The order is x, y, width, height, in whatever coordinates the caller measured the frame.
QJsonArray frameJson(const QRectF& r) { return QJsonArray{r.x(), r.y(), r.width(), r.height()}; }

QString tileKindName(LauncherTileContainer::Kind kind)
{
    switch (kind) {
    case LauncherTileContainer::Kind::app: return key("app");
    case LauncherTileContainer::Kind::add: return key("add");
    case LauncherTileContainer::Kind::action: return key("action");
    }
    return {};
}

// A point of the main view (y down, in the window) where the platform's pointer lands.
platform::ServerPoint serverPointOf(MainWindowController& controller, QPointF inView)
{
    // Screen points count y upwards, so the window's top edge is at frame.y + frame.height and the
    // view's y is taken off it. With a frame at 100,200 and a height of 500, the view point 4,4
    // becomes 104,696 on the screen, which toServer then converts.
    const platform::ScreenRect frame = controller.window()->panel().frame();
    return screens::toServer(platform::ScreenPoint{frame.x + inView.x(), frame.y + frame.height - inView.y()});
}

// The centre of the place a `main click|hover` line names, in the view.
QPointF placeOf(MainWindowController& controller, const ScriptLine& line, bool hover)
{
    const QString command = key("main ") + line.words.value(0);
    MainView& view = *controller.contentView();
    // A hidden window can still report a frame, and a click sent there would miss the view, so it
    // is refused first.
    if (!controller.window()->panel().state().isVisible) throw ScriptError(QStringLiteral("%1: the main window is not on screen").arg(command));
    const LauncherDock& dock = view.dock();
    auto tileCentre = [&](size_t index) {
        // No content width means that the row has not been laid out, and the tile frames would
        // give no usable point.
        if (dock.contentWidth() <= 0) throw ScriptError(QStringLiteral("%1: the dock is not on screen yet").arg(command));
        // A tile out of view is scrolled to first, as a person scrolls the row to reach it.
        view.dock().scrollTileIntoView(index);
        // The frame is read after the scroll, which moves it. Cutting it to the dock's frame keeps
        // the point on the visible part: a tile from x 380 to 440 in a dock that ends at 400 is
        // hit at 390.
        return dock.tileFrame(index).intersected(dock.frame()).center();
    };
    if (const std::optional<QString> tile = line.value(key("tile"))) {
        // The last two tiles are the add tile and the settings tile, in that order. With 5 tiles
        // the apps are 0 to 2, add is 3 and settings is 4. The dock must hold at least those two,
        // or the unsigned subtraction wraps.
        const size_t apps = dock.tiles().size() - 2;
        if (*tile == key("add")) return tileCentre(apps);
        if (*tile == key("settings")) return tileCentre(apps + 1);
        // Read as a signed number so that a negative index is caught before the cast to size_t.
        const int64_t index = ScriptLine::toInteger(*tile, key("tile"));
        if (index < 0 || size_t(index) >= apps)
            throw ScriptError(QStringLiteral("%1: no app tile %2 (the dock holds %3)").arg(command).arg(index).arg(apps));
        return tileCentre(size_t(index));
    }
    if (hover) return {4, 4}; // `none`: a corner of the window, off the dock
    if (const std::optional<QString> p = line.value(key("permission"))) {
        // Only a missing permission has a button, and the loop runs over just those, which is why
        // the button's frame is dereferenced without a test.
        for (AppPermission permission : view.permissionBar().missing())
            if (caseName(permission) == *p) return view.permissionBar().buttonFrame(permission)->center();
        throw ScriptError(QStringLiteral("%1: the permission bar shows no %2 button").arg(command, *p));
    }
    if (line.hasWord(key("empty"))) {
        // `empty` and `backdrop` aim at the same corner; what lies there depends on whether a
        // layer is open. Each therefore checks the layers first, so a script cannot hit the one
        // while meaning the other.
        if (!view.openLayers().empty())
            throw ScriptError(QStringLiteral("%1: a layer covers the empty area (click its backdrop)").arg(command));
        return {4, 4};
    }
    if (line.hasWord(key("backdrop"))) {
        if (view.openLayers().empty()) throw ScriptError(QStringLiteral("%1: no layer is open").arg(command));
        return {4, 4};
    }
    throw ScriptError(QStringLiteral("%1: expected tile=…, permission=…, empty or backdrop").arg(command));
}

const CommandRegistrar mainCommand("main", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({key("click"), key("hover")});
    const bool hover = sub == key("hover");
    MainWindowController& controller = controllerFor(key("main ") + sub);
    if (hover) {
        line.allowOnly({key("tile")}, {key("none")}, 1);
        if (!line.has(key("tile")) && !line.hasWord(key("none")))
            throw ScriptError(QStringLiteral("main hover: expected tile=N|add|settings or none"));
    } else {
        // A click that names no place passes this check and gets its error at the end of placeOf.
        // If several places are named, placeOf takes the first in its own order: tile, permission,
        // empty, backdrop.
        line.allowOnly({key("tile"), key("permission")}, {key("empty"), key("backdrop")}, 1);
    }
    // The place is worked out before any pointer event, so an error leaves the pointer where it
    // was.
    const platform::ServerPoint at = serverPointOf(controller, placeOf(controller, line, hover));
    if (hover) ctx.desktop().events().moveMouse(at);
    else ctx.desktop().events().click(at);
    ctx.settle();
});

const CommandRegistrar menuCommand("menu", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({key("answer")});
    const QString answer = line.required(key("answer"));
    // The choice is queued, so this line has to come before the click that opens the menu. `none`
    // queues an answer without a choice, which is different from queueing nothing.
    if (answer == key("none")) return ctx.desktop().windowing().queueMenuChoice(std::nullopt);
    ctx.desktop().windowing().queueMenuChoice(int(ScriptLine::toInteger(answer, key("answer"))));
});

// An absent number becomes JSON null, so the key stays in the dump.
QJsonValue optionalNumber(std::optional<double> v) { return v ? QJsonValue(*v) : QJsonValue(); }

QJsonObject dockJson(const LauncherDock& dock)
{
    QJsonArray tiles;
    for (size_t i = 0; i < dock.tiles().size(); ++i) {
        const LauncherTileContainer& tile = *dock.tiles()[i];
        // Null for the add and settings tiles, which are no app tiles. Their showAutoBadge is then
        // null and not false, and keyDisplay is null both for them and for an app without a
        // hotkey.
        const auto* app = dynamic_cast<const DockAppTile*>(&tile);
        tiles.append(QJsonObject{{"kind", tileKindName(tile.kind())},
                                 {"title", tile.title()},
                                 {"frame", frameJson(dock.tileFrame(i))},
                                 {"hovered", tile.hovered()},
                                 {"showAutoBadge", app ? QJsonValue(app->showAutoBadge()) : QJsonValue()},
                                 {"keyDisplay", app && app->app().hasHotkey() ? QJsonValue(app->app().keyDisplay) : QJsonValue()}});
    }
    const auto label = dock.hoveredLabel();
    return QJsonObject{{"maxWidth", dock.maxWidth()},
                       {"tileScale", dock.currentTileScale()},
                       {"contentWidth", dock.contentWidth()},
                       {"frame", frameJson(dock.frame())},
                       {"scrollOffset", dock.scrollOffset()},
                       {"tiles", tiles},
                       {"hoveredLabel", label ? QJsonValue(QJsonObject{{"title", label->title}, {"frame", frameJson(label->frame)}})
                                              : QJsonValue()}};
}

const DumpRegistrar mainViewDump("mainview", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    MainView& view = viewFor(key("dump mainview"));
    AppRouter& r = view.router();
    // Null means that no overlay or route is set. The callback itself cannot be shown, so
    // onAppPicked tells only whether there is one.
    out.add(key("router"),
            QJsonObject{{"overlay", r.overlay() ? QJsonValue(rawValue(*r.overlay())) : QJsonValue()},
                        {"addAppRoute", r.addAppRoute() ? QJsonValue(r.addAppRoute()->identifier()) : QJsonValue()},
                        {"batchAddPresented", r.batchAddPresented()},
                        {"appPickerPresented", r.appPickerPresented()},
                        {"ignoredAppsPickerPresented", r.ignoredAppsPickerPresented()},
                        {"onAppPicked", bool(r.onAppPicked)}});
    out.add(key("isLoading"), view.isLoading());
    out.add(key("lastLoadingAt"), optionalNumber(view.lastLoadingAt()));
    out.add(key("loadingHideWorkItem"), optionalNumber(view.loadingHideDue()));
    out.add(key("layers"), QJsonArray::fromStringList(view.shownLayerNames()));
    out.add(key("layoutDirection"), view.layoutDirection() == Qt::RightToLeft ? key("rightToLeft") : key("leftToRight"));
    out.add(key("dock"), dockJson(view.dock()));
    QJsonArray permissions, missing;
    for (AppPermission p : view.permissionBar().permissions()) permissions.append(caseName(p));
    QJsonArray texts; // as shown: each missing permission's line, then its button
    // One pass fills both lists, so they stay in step: the permission at missing[i] has its line
    // at texts[2i] and its button at texts[2i + 1].
    for (AppPermission p : view.permissionBar().missing()) {
        missing.append(caseName(p));
        texts.append(PermissionStickyBar::lineText(p));
        texts.append(PermissionStickyBar::buttonTitle(p));
    }
    out.add(key("permissionBar"), QJsonObject{{"permissions", permissions},
                                              {"missing", missing},
                                              {"texts", texts},
                                              {"frame", frameJson(view.permissionBar().frame())}});
    // Reported only while the view is loading; an overlay object that still exists afterwards is
    // shown as null.
    const MainLoadingOverlay* overlay = view.isLoading() ? view.loadingOverlay() : nullptr;
    out.add(key("loadingOverlay"), overlay ? QJsonValue(QJsonObject{{"iconPulsing", overlay->iconPulsing()},
                                                                    {"dotsBouncing", overlay->dotsBouncing()}})
                                           : QJsonValue());
    QJsonArray dialogs;
    // The layers are taken in the order of openLayers, whose last entry is the one that
    // topDialogOf treats as the top. The content's type decides which fields are written.
    for (MainViewLayer* layer : view.openLayers()) {
        if (auto* add = dynamic_cast<AddAppDialog*>(layer->content())) {
            dialogs.append(QJsonObject{{"kind", key("addApp")},
                                       {"route", add->route().identifier()},
                                       {"appName", add->appName()},
                                       {"bundleID", add->bundleID()},
                                       {"appPath", add->appPath()},
                                       {"hotkeyCode", add->hotkeyCode()},
                                       {"hotkeyModifiers", double(add->hotkeyModifiers())},
                                       {"hotkeyDisplay", add->hotkeyDisplay()},
                                       {"isDuplicate", add->isDuplicate()},
                                       {"canSave", add->canSave()},
                                       {"isRecording", add->recordField().isRecording()}});
            continue;
        }
        if (auto* batch = dynamic_cast<BatchAddAppsDialog*>(layer->content())) {
            QJsonArray ids, badges;
            for (const DockBarApp& app : batch->dockApps()) ids.append(app.bundleID);
            // Badges are asked for by index, so badges[i] belongs to dockApps[i].
            for (size_t i = 0; i < batch->dockApps().size(); ++i) badges.append(batch->badge(i));
            dialogs.append(QJsonObject{{"kind", key("batchAdd")},
                                       {"isLoading", batch->isLoading()},
                                       {"dockApps", ids},
                                       {"modifier", double(batch->modifier())},
                                       {"modifierDisplay", batch->modifierDisplay()},
                                       {"alreadyAddedCount", batch->alreadyAddedCount()},
                                       {"hintText", batch->hintText()},
                                       {"badges", badges},
                                       {"canSave", batch->canSave()}});
            continue;
        }
        if (auto* picker = dynamic_cast<AppPickerView*>(layer->content())) {
            QJsonArray filtered;
            for (const InstalledApp& app : picker->filteredApps()) filtered.append(app.bundleID);
            // The list's frame is measured inside the card and is moved by the card's corner, so
            // that both frames are in the same coordinates: a list at 0,60 in a card at 100,80 is
            // given as 100,140.
            dialogs.append(QJsonObject{{"kind", key("appPicker")},
                                       {"isLoading", picker->isLoading()},
                                       {"searchText", picker->searchText()},
                                       {"allApps", double(picker->allApps().size())},
                                       {"filteredApps", filtered},
                                       {"frame", frameJson(layer->cardFrame())},
                                       {"listFrame", frameJson(picker->listFrame().translated(layer->cardFrame().topLeft()))},
                                       {"scrollOffset", picker->scrollOffset()}});
            continue;
        }
        auto* ignored = dynamic_cast<IgnoredAppsPickerDialog*>(layer->content());
        // A layer with any other content adds nothing here, so this array can be shorter than the
        // list of open layers.
        if (!ignored) continue;
        QJsonArray selected, retained, filtered;
        for (const QString& id : ignored->selectedBundleIDs()) selected.append(id);
        for (const GlobalIgnoredApp& app : ignored->retainedApps()) retained.append(app.bundleID);
        for (const InstalledApp& app : ignored->filteredApps()) filtered.append(app.bundleID);
        dialogs.append(QJsonObject{{"kind", key("ignoredApps")},
                                   {"isLoading", ignored->isLoading()},
                                   {"searchText", ignored->searchText()},
                                   {"selectedBundleIDs", selected},
                                   {"retainedApps", retained},
                                   {"filteredApps", filtered},
                                   {"frame", frameJson(layer->cardFrame())},
                                   {"listFrame", frameJson(ignored->listFrame().translated(layer->cardFrame().topLeft()))},
                                   {"scrollOffset", ignored->scrollOffset()}});
    }
    out.add(key("dialogs"), dialogs);
});

// The dialog on top, as `dialog WHICH …` drives it.
template <class Dialog>
Dialog& topDialogOf(MainView& view, const QString& which, const char* what)
{
    const std::vector<MainViewLayer*> open = view.openLayers();
    // The empty case is tested first because back() on an empty vector is undefined. A layer of
    // another type gives null from the cast and ends in the same error. The reference returned is
    // good only while the dialog is open, so callers make a click that may close it their last
    // step.
    auto* dialog = open.empty() ? nullptr : dynamic_cast<Dialog*>(open.back()->content());
    if (!dialog) throw ScriptError(QStringLiteral("dialog %1: the %2 is not the open dialog").arg(which, QLatin1String(what)));
    return *dialog;
}

void clickInCard(ScenarioContext& ctx, MainWindowController& controller, MainViewLayer& layer, QPointF inCard)
{
    // inCard counts from the card's top left corner, and the card's frame is read at the moment of
    // the click: 30,10 in a card at 200,120 is 230,130 in the view.
    ctx.desktop().events().click(serverPointOf(controller, layer.cardFrame().topLeft() + inCard));
    ctx.settle();
}

// The field's own press: a click on it starts recording, a chord pressed then is recorded as the
// user's key press is; `clear` clicks the clear button beside the prompt.
void recordInAddDialog(ScenarioContext& ctx, MainWindowController& controller, MainViewLayer& layer, AddAppDialog& dialog,
                       const ScriptLine& line)
{
    line.allowOnly({key("chord")}, {key("clear")}, 2);
    HotkeyRecordField& field = dialog.recordField();
    // Kept relative to the card, so the same origin serves both clicks below.
    const QPointF fieldOrigin = dialog.recordFieldFrame().topLeft();
    // A field that is already recording is not clicked again. The click settles before it returns,
    // so the checks that follow see the field as it is after the click.
    if (!field.isRecording()) clickInCard(ctx, controller, layer, fieldOrigin + field.geometry().textLabel.center());
    if (line.hasWord(key("clear"))) {
        // The clear button is there only when the field shows its split box, so without it there
        // is nothing to aim at.
        if (!field.showsSplitBox()) throw ScriptError(QStringLiteral("dialog add record clear: no key is recorded"));
        return clickInCard(ctx, controller, layer, fieldOrigin + field.geometry().clearLabel.center());
    }
    QString error;
    // The chord is read after the click, so an error in it is raised with the field already
    // recording. Unlike chordOf in the launcher commands, a chord without a key code is accepted
    // and sent to the field as it is.
    const auto chord = events::parseKeyChord(line.required(key("chord")), &error);
    if (!chord) throw ScriptError(QStringLiteral("dialog add record: %1").arg(error));
    ctx.desktop().events().pressKey(*chord);
    ctx.settle();
}

void driveAddDialog(ScenarioContext& ctx, MainWindowController& controller, const ScriptLine& line)
{
    MainView& view = *controller.contentView();
    AddAppDialog& dialog = topDialogOf<AddAppDialog>(view, key("add"), "add dialog");
    // The top layer exists at this point, since topDialogOf has thrown if none was open. The other
    // drivers rely on the same order.
    MainViewLayer& layer = *view.openLayers().back();
    // `record` has options of its own, so it branches off before allowOnly would refuse them.
    if (line.words.value(1) == key("record")) return recordInAddDialog(ctx, controller, layer, dialog, line);
    line.allowOnly({}, {key("choose-app"), key("save"), key("cancel")}, 1);
    if (line.hasWord(key("choose-app"))) return clickInCard(ctx, controller, layer, dialog.chooseButtonFrame().center());
    if (line.hasWord(key("save"))) return clickInCard(ctx, controller, layer, dialog.saveButtonFrame().center());
    if (line.hasWord(key("cancel"))) return clickInCard(ctx, controller, layer, dialog.cancelButtonFrame().center());
    throw ScriptError(QStringLiteral("dialog add: expected choose-app, save, cancel or record chord=CHORD|clear"));
}

// The key that types a character on the simulated keyboard (a US layout), Shift included; none for
// a character no key types.
std::optional<events::KeyChord> chordTyping(char32_t character)
{
    // Tries key codes from 0 to 127, each without Shift first, and returns the first match. On
    // this layout `a` is found without Shift and `A` on the same key with it.
    for (events::KeyCode code = 0; code < 128; ++code)
        for (const bool shift : {false, true})
            if (events::characterOfKey(code, shift) == character)
                return events::KeyChord{code, shift ? events::kShiftFlag : events::ModifierFlags(0)};
    return std::nullopt;
}

// Typed as a person does into the focused field: what it holds is selected (⌘A) and typed over,
// one key press per character; a character no key types (Chinese) arrives as an input method's
// commit. An empty text selects all and deletes it.
void typeSearch(ScenarioContext& ctx, const ScriptLine& line, const SearchTextField& field)
{
    line.allowOnly({key("search")}, {}, 1);
    const QString text = line.required(key("search"));
    sim::EventsBackend& keyboard = ctx.desktop().events();
    // Settles after each key, so the field and whatever follows from its text have caught up
    // before the next one.
    auto press = [&](const events::KeyChord& chord) {
        keyboard.pressKey(chord);
        ctx.settle();
    };
    // With `abc` in the field and search=de, ⌘A selects the old text, d replaces it and e is
    // added. An empty field skips this step, as there is nothing to select.
    if (!field.text().isEmpty()) press(events::KeyChord{events::key::kA, events::kCommandFlag});
    // Needed only for an empty text, as no character will follow to replace the selection. It is
    // read after ⌘A has settled; without a selection, delete would not clear the whole field.
    if (text.isEmpty() && field.hasSelectedText()) press(events::KeyChord{events::key::kDelete, 0});
    // Going by code points keeps a character beyond the 16-bit range whole, where QChar steps
    // would split it into two surrogates.
    for (const char32_t character : text.toUcs4()) {
        if (const std::optional<events::KeyChord> chord = chordTyping(character)) {
            press(*chord);
            continue;
        }
        ctx.desktop().windowing().insertText(QString::fromUcs4(&character, 1));
        ctx.settle();
    }
}

// A row out of view is first scrolled to, as a person scrolls to it before clicking.
template <class Picker>
QPointF rowPoint(Picker& picker, size_t index)
{
    picker.scrollRowIntoView(index);
    // Read after the scroll, because scrolling changes where the row is. The point is 4 inside the
    // right edge, so a row that ends at 300 is clicked at 296.
    const QRectF row = picker.rowFrame(index);
    // The row's empty right end: the whole row is the hit area.
    return {row.right() - 4, row.center().y()};
}

void drivePicker(ScenarioContext& ctx, MainWindowController& controller, const ScriptLine& line)
{
    MainView& view = *controller.contentView();
    AppPickerView& picker = topDialogOf<AppPickerView>(view, key("picker"), "app picker");
    MainViewLayer& layer = *view.openLayers().back();
    // A search has its own allowOnly inside typeSearch and must return before the one for pick=.
    if (line.has(key("search"))) return typeSearch(ctx, line, picker.searchField());
    line.allowOnly({key("pick")}, {}, 1);
    const int64_t index = ScriptLine::toInteger(line.required(key("pick")), key("pick"));
    // While the list is loading it counts as having no rows, so a pick then fails with a list of 0
    // and does not click into the loading state. Otherwise valid rows run from 0 to the filtered
    // count less one.
    const size_t shown = picker.isLoading() ? 0 : picker.filteredApps().size();
    if (index < 0 || size_t(index) >= shown)
        throw ScriptError(QStringLiteral("dialog picker pick: no row %1 (the list shows %2)").arg(index).arg(shown));
    // The row's frame is used as a position inside the card, which is what clickInCard expects.
    clickInCard(ctx, controller, layer, rowPoint(picker, size_t(index)));
}

// The modifier as the user records it: the field clicked, the modifier pressed alone.
void driveBatchDialog(ScenarioContext& ctx, MainWindowController& controller, const ScriptLine& line)
{
    MainView& view = *controller.contentView();
    BatchAddAppsDialog& dialog = topDialogOf<BatchAddAppsDialog>(view, key("batch"), "batch dialog");
    MainViewLayer& layer = *view.openLayers().back();
    if (line.words.value(1) == key("record")) {
        line.allowOnly({key("modifier")}, {}, 2);
        const std::optional<QString> which = line.optionalChoice(key("modifier"), {key("cmd"), key("opt"), key("ctrl"), key("shift"), key("clear")});
        // The option is read as optional so that leaving it out gives this message with the
        // choices.
        if (!which) throw ScriptError(QStringLiteral("dialog batch record: expected modifier=cmd|opt|ctrl|shift|clear"));
        HotkeyRecordField& field = dialog.recordField();
        // The position is relative to the field's parent widget, so this takes that parent's
        // corner to be the card's; a container placed between them would shift both clicks.
        const QPointF fieldOrigin = QPointF(field.pos());
        if (!field.isRecording()) clickInCard(ctx, controller, layer, fieldOrigin + field.geometry().textLabel.center());
        if (*which == key("clear")) {
            if (!field.showsSplitBox()) throw ScriptError(QStringLiteral("dialog batch record: no modifier is recorded"));
            return clickInCard(ctx, controller, layer, fieldOrigin + field.geometry().clearLabel.center());
        }
        // Dereferenced without a test: `clear` has returned above, so only the four modifier names
        // from the list of choices get here. A name added to that list must also be one that
        // parseKeyChord reads.
        ctx.desktop().events().pressKey(*events::parseKeyChord(*which));
        ctx.settle();
        return;
    }
    line.allowOnly({}, {key("save"), key("cancel")}, 1);
    if (line.hasWord(key("save"))) return clickInCard(ctx, controller, layer, dialog.saveButtonFrame().center());
    if (line.hasWord(key("cancel"))) return clickInCard(ctx, controller, layer, dialog.cancelButtonFrame().center());
    throw ScriptError(QStringLiteral("dialog batch: expected record modifier=cmd|opt|ctrl|shift|clear, save or cancel"));
}

void driveIgnoredDialog(ScenarioContext& ctx, MainWindowController& controller, const ScriptLine& line)
{
    MainView& view = *controller.contentView();
    IgnoredAppsPickerDialog& dialog = topDialogOf<IgnoredAppsPickerDialog>(view, key("ignored"), "ignored-apps picker");
    MainViewLayer& layer = *view.openLayers().back();
    if (line.has(key("search"))) return typeSearch(ctx, line, dialog.searchField());
    if (line.words.value(1) == key("toggle")) {
        line.allowOnly({key("bundle")}, {}, 2);
        const QString id = line.required(key("bundle"));
        // The index in the filtered list is also the row's number, so a row is found only if the
        // current search shows it. An app hidden by the search text cannot be toggled until the
        // search is changed. The list is copied before the click, which may change the dialog.
        const std::vector<InstalledApp> shown = dialog.filteredApps();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].bundleID == id) return clickInCard(ctx, controller, layer, rowPoint(dialog, i));
        throw ScriptError(QStringLiteral("dialog ignored toggle: no row of %1 is shown").arg(id));
    }
    line.allowOnly({}, {key("save"), key("cancel")}, 1);
    if (line.hasWord(key("save"))) return clickInCard(ctx, controller, layer, dialog.saveButtonFrame().center());
    if (line.hasWord(key("cancel"))) return clickInCard(ctx, controller, layer, dialog.cancelButtonFrame().center());
    throw ScriptError(QStringLiteral("dialog ignored: expected search=\"TEXT\", toggle bundle=ID, save or cancel"));
}

const CommandRegistrar dialogCommand("dialog", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString which = line.subcommand({key("add"), key("picker"), key("batch"), key("ignored")});
    MainWindowController& controller = controllerFor(key("dialog ") + which);
    if (which == key("add")) return driveAddDialog(ctx, controller, line);
    if (which == key("picker")) return drivePicker(ctx, controller, line);
    if (which == key("batch")) return driveBatchDialog(ctx, controller, line);
    // `ignored` is the one name left from the list given to subcommand, so a new dialog needs its
    // own branch above this call.
    driveIgnoredDialog(ctx, controller, line);
});

const TraceRegistrar mainViewTrace("mainview", [](ScenarioContext& ctx, bool on) {
    auto& state = ctx.state<MainViewTraceState>();
    // An earlier sink is removed even when the trace is turned on, so a second `on` does not write
    // each event twice. The token is then reset, so that after `off` the state's destructor does
    // not remove the same sink again.
    if (state.token) removeMainViewTraceSink(state.token);
    state.token = 0;
    if (!on) return;
    // The sink holds a reference to the context and so must not outlive it; keeping the token in
    // the context's own state ties the two together.
    state.token = addMainViewTraceSink([&ctx](const QString& event, const platform::ValueDict& fields) {
        OutputLine out(key("mainview"));
        out.add(key("event"), event);
        for (const auto& [name, value] : fields) out.add(name, valueToJson(value));
        ctx.write(out);
    });
});

// The window over a neutral backdrop: it is clear, and its glass only reads over something.
QImage renderMainWindow(ScenarioContext&, const ScriptLine& line)
{
    MainWindowController& controller = controllerFor(key("snapshot mainwindow"));
    MainView& view = *controller.contentView();
    const std::optional<QString> scaleText = line.optionalChoice(key("scale"), {key("1"), key("2")});
    const std::optional<screens::Screen> screen = controller.window()->panel().screen();
    // An explicit scale wins, then the scale of the screen that the window is on, then 2 if it is
    // on none. A script that compares pictures across screens should therefore name the scale.
    const double scale = scaleText ? scaleText->toDouble() : (screen ? screen->backingScaleFactor : 2.0);
    // Rounded up so that a fractional size does not lose its last pixels: a width of 333 at scale
    // 1.5 is 499.5 and gives 500.
    QImage image(QSize(int(std::ceil(view.width() * scale)), int(std::ceil(view.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is made, so that the view draws in points and each point covers scale
    // × scale pixels.
    image.setDevicePixelRatio(scale);
    image.fill(QColor(112, 128, 150));
    QPainter painter(&image);
    // DrawChildren alone leaves out the flag that paints the widget's own background, which could
    // otherwise cover the fill.
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    // The painter has to finish before the image it paints on is changed and returned.
    painter.end();
    // Back to 1, so that whoever takes the picture sees its size in pixels and not in points.
    image.setDevicePixelRatio(1);
    return image;
}

const SnapshotRegistrar mainWindowSnapshot(key("mainwindow"), {{key("scale")}, {}, renderMainWindow});

} // namespace

} // namespace velmor::scenario
