// The switcher object: `action-key save|clear|match` and `dump action-keys` drive and show the action
// keys as the settings rows and the session's key handling use them; `switcher toast KIND` shows the
// switcher's toasts (from main or from a background queue); `dump switcher` prints the switcher's
// state by its field names.

#include "actions/HideConfirmationTokens.h"
#include "model/AXWindowInfo.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/KeyChord.h"
#include "platform/screens/Panel.h"
#include "scenario/CardJson.h"
#include "scenario/ValueJson.h"
#include "scenario/OutputLine.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "split/RadialSplitSelection.h"
#include "split/RadialSplitSize.h"
#include "split/SplitLayoutSelection.h"
#include "switcher-views/SwitcherGrid.h"
#include "switcher-views/SwitcherGridMetrics.h"
#include "switcher-views/SwitcherPageLayout.h"
#include "switcher-views/SwitcherPanelPlacement.h"
#include "switcher/AllAppsAggregator.h"
#include "switcher/AppWindowSwitcher.h"
#include "switcher/LiveRefresh.h"
#include "switcher/OpenSession.h"
#include "switcher/PanelReflow.h"
#include "switcher/LiveThumbnails.h"
#include "switcher/FocusAndLaunch.h"
#include "switcher/PanelWindows.h"
#include "switcher/SplitController.h"
#include "switcher/SwitcherActionKey.h"
#include "switcher/SwitcherTitleSize.h"
#include "switcher/SwitcherToasts.h"
#include "switcher/TriggerKeys.h"
#include "switcher/WindowActions.h"
#include "switcher/WindowInventory.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

// An empty optional becomes JSON null, so the field stays in the output. The cast to qint64 gives
// differently sized integer types, such as window IDs and process IDs, one JSON form; it would cut
// off a fraction, which is why doubles have the overload below.
template <class T>
QJsonValue optionalJson(const std::optional<T>& v)
{
    return v ? QJsonValue(static_cast<qint64>(*v)) : QJsonValue();
}
// Overload resolution prefers this non-template function for an optional double, so 0.25 stays
// 0.25 where the template would give 0.
QJsonValue optionalJson(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

// The order is x, y, width, height. The numbers go through without conversion, so a result keeps
// the coordinate space of the rect it was made from.
QJsonArray rectJson(double x, double y, double w, double h) { return QJsonArray{x, y, w, h}; }

// The split popup that is open: its style, the layout (classic) or ring size (radial) chosen now, and
// its panel's frame once the popup has one (a bare popup's panel has none).
QJsonValue splitPopupJson(const AppWindowSwitcher& s)
{
    // The ring is preferred over the classic popup, and the style test below asks for the ring
    // again. The two must agree, or one popup's frame would be printed under the other's style.
    const screens::Panel* panel = s.split().ringPanel() ? s.split().ringPanel() : s.split().layoutPopupPanel();
    if (!panel) return QJsonValue();
    QJsonObject o;
    if (s.split().ringPanel()) {
        o.insert("style", key("radial"));
        // Both a ring without a selection object and a selection without a size end up as a null
        // size; the style still tells that the ring is open.
        const std::optional<RadialSplitSize> size = s.split().ringSelection() ? s.split().ringSelection()->size() : std::nullopt;
        o.insert("size", size ? QJsonValue(rawValue(*size)) : QJsonValue());
    } else {
        o.insert("style", key("classic"));
        o.insert("kind", s.split().layoutSelection() ? QJsonValue(rawValue(s.split().layoutSelection()->kind())) : QJsonValue());
    }
    const platform::ScreenRect f = panel->frame();
    // Both extents must be positive for a frame to be printed: one of 320 by 0 gives null rather
    // than a rectangle with no area.
    o.insert("frame", f.width > 0 && f.height > 0 ? QJsonValue(rectJson(f.x, f.y, f.width, f.height)) : QJsonValue());
    return o;
}

// --- Action keys ---

SwitcherActionKey actionNamed(const ScriptLine& line, int index)
{
    // The index counts the words after the command name, with the subcommand at 0, so save and
    // clear both pass 1.
    const QString name = line.word(index, key("action"));
    if (auto action = fromRaw<SwitcherActionKey>(name)) return *action;
    // The names in the message are gathered from the enum's own list, so a new action shows up
    // here without an edit.
    QStringList names;
    for (SwitcherActionKey a : allSwitcherActionKeys()) names << rawValue(a);
    throw ScriptError(QStringLiteral("action-key: unknown action %1 (one of %2)").arg(name, names.join(QStringLiteral(", "))));
}

events::KeyChord chordOf(const ScriptLine& line, const QString& command)
{
    // The parser reports its reason through this out parameter, and the message puts the calling
    // command in front of it. A chord that parses may still have no key code, modifiers alone
    // being enough, so callers check keyCode before they dereference it.
    QString error;
    auto chord = events::parseKeyChord(line.required(key("chord")), &error);
    if (!chord) throw ScriptError(QStringLiteral("%1: %2").arg(command, error));
    return *chord;
}

// No action gives null instead of leaving the field out, so a script can test for the absence of a
// match.
QJsonValue actionJson(const std::optional<SwitcherActionKey>& action)
{
    return action ? QJsonValue(rawValue(*action)) : QJsonValue();
}

// save goes through the same function for a binding with a key and for the modifier-only one,
// clear writes the defaults directly, and match changes nothing and writes one result line.
const CommandRegistrar actionKey("action-key", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString sub = line.subcommand({key("save"), key("clear"), key("match")});
    if (sub == key("save")) {
        // The 2 covers the subcommand and the action's name; match names no action and passes 1.
        line.allowOnly({key("chord")}, {}, 2);
        const SwitcherActionKey action = actionNamed(line, 1);
        const events::KeyChord chord = chordOf(line, key("action-key save"));
        // A settings row passes key code 0 for reverse, whose key is ignored.
        if (action == SwitcherActionKey::reverse) {
            // A key given for reverse is refused instead of dropped, so a script cannot believe it
            // was stored. With chord=ctrl the key code is empty and the call saves 0 together with
            // the ctrl flag.
            if (chord.keyCode) throw ScriptError(key("action-key save reverse: takes modifiers only (chord=ctrl)"));
            save(0, chord.modifierFlags, action);
            return;
        }
        // Guards the dereference in the save call below; for an action other than reverse,
        // modifiers alone are not a binding.
        if (!chord.keyCode) throw ScriptError(QStringLiteral("action-key save %1: the chord needs a key").arg(rawValue(action)));
        save(*chord.keyCode, chord.modifierFlags, action);
    } else if (sub == key("clear")) {
        line.allowOnly({}, {}, 2);
        // What a settings row's clear writes.
        const SwitcherActionKey action = actionNamed(line, 1);
        // The key code is stored as -1 and not removed, so a cleared binding differs in the
        // defaults from one that was never written. The modifiers entry has no such marker and is
        // removed.
        defaults::set(keyCodeDefaultsKey(action), platform::Value(-1));
        defaults::remove(modifiersDefaultsKey(action));
    } else {
        line.allowOnly({key("chord")}, {}, 1);
        const events::KeyChord chord = chordOf(line, key("action-key match"));
        // Both lookups below need a key code, so a chord of modifiers alone has nothing to match
        // with.
        if (!chord.keyCode) throw ScriptError(key("action-key match: the chord needs a key"));
        OutputLine out(key("result"));
        out.add(key("command"), key("action-key match"));
        out.add(key("keyCode"), *chord.keyCode);
        out.add(key("modifiers"), hexText(chord.modifierFlags));
        // The two lookups are printed side by side because they can differ: a chord with the right
        // key but other modifiers may give null here and still name an action in the next field.
        out.add(key("matchingAction"), actionJson(matchingAction(*chord.keyCode, chord.modifierFlags)));
        out.add(key("matchingActionIgnoringModifiers"), actionJson(matchingActionIgnoringModifiers(*chord.keyCode)));
        ctx.write(out);
    }
});

const DumpRegistrar actionKeysDump("action-keys", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    QJsonObject actions;
    for (SwitcherActionKey a : allSwitcherActionKeys()) {
        // Read apart from keyCode(a) because it can be empty: recordedKeyCode is then null while
        // keyCode still prints a number, which shows whether a recorded value stands behind the
        // binding.
        const auto recorded = recordedKeyCode(a);
        // Entries are found by the action's raw value. QJsonObject keeps its keys sorted, so the
        // printed order is not that of allSwitcherActionKeys.
        actions.insert(rawValue(a), QJsonObject{{"keyCode", static_cast<qint64>(keyCode(a))},
                                                {"modifiers", hexText(modifiers(a))},
                                                {"recordedKeyCode", recorded ? QJsonValue(*recorded) : QJsonValue()},
                                                {"displayText", displayText(a)},
                                                {"isModifierOnlyBinding", isModifierOnlyBinding(a)},
                                                {"title", title(a)}});
    }
    out.add(key("actions"), actions);
    out.add(key("reserved"), QJsonArray::fromStringList(reservedKeyDisplayTexts()));
});

// --- switcher … ---

void toast(const ScriptLine& line)
{
    line.allowOnly({key("count")}, {key("off-main")}, 2);
    const QString kind = line.word(1, key("toast kind"));
    const bool offMain = line.hasWord(key("off-main"));
    // The toast is chosen first and shown later. A wrong kind or a misplaced count= therefore
    // throws here, in the command itself, and not inside a queued block where the script would not
    // get the error.
    std::function<void(AppWindowSwitcher&)> show;
    if (kind == key("skippedOtherSpaceWindows")) {
        // Without count= the toast is shown for one skipped window.
        const int count = static_cast<int>(line.optionalInteger(key("count")).value_or(1));
        show = [count](AppWindowSwitcher&) { SwitcherToasts::showSkippedOtherSpaceWindowsHUD(count); };
    } else {
        // count= is refused for the other kinds instead of being ignored, so a script cannot rely
        // on a number that has no effect.
        if (line.has(key("count")))
            throw ScriptError(QStringLiteral("switcher toast %1: count= belongs to skippedOtherSpaceWindows").arg(kind));
        if (kind == key("crossSpaceBlocked")) show = [](AppWindowSwitcher&) { SwitcherToasts::showCrossSpaceBlockedHUD(); };
        else if (kind == key("noOpenWindows")) show = [](AppWindowSwitcher&) { SwitcherToasts::showNoOpenWindowsHUD(); };
        else if (kind == key("noWindowsOnCurrentSpace")) show = [](AppWindowSwitcher&) { SwitcherToasts::showNoWindowsOnCurrentSpaceHUD(); };
        else
            throw ScriptError(QStringLiteral("switcher toast: unknown kind %1 (crossSpaceBlocked, skippedOtherSpaceWindows, "
                                             "noOpenWindows, noWindowsOnCurrentSpace)")
                                  .arg(kind));
    }
    AppWindowSwitcher& switcher = AppWindowSwitcher::shared();
    if (!offMain) {
        show(switcher);
        return;
    }
    // The function is copied into the block because the local ends with this call; the switcher is
    // the shared instance, so a reference is enough. The command does not wait for the block, so
    // it can return before the toast has been asked for.
    dispatch::global(dispatch::QoS::utility).async([show, &switcher] { show(switcher); });
}

// Used by both switcher metrics and dump switcher, so a computed layout and the panel's current
// one can be compared field by field.
QJsonObject pageLayoutJson(const SwitcherPageLayout& p)
{
    return QJsonObject{{"columns", p.columns},
                       {"rowsPerPage", p.rowsPerPage},
                       {"pageCount", p.pageCount},
                       {"currentPage", p.currentPage},
                       {"cardsPerPage", p.cardsPerPage}};
}

// The grid, the panel frame and the pages for N cards now, as the switcher would compute them with
// the given title settings (default: the stored ones and this session's title size) and the main
// screen, or none.
void metrics(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({key("cards"), key("thumb"), key("title-size"), key("title-style")}, {key("no-screen")}, 1);
    const AppWindowSwitcher& s = AppWindowSwitcher::shared();
    const int count = int(line.integer(key("cards")));
    // Zero cards is a valid question and goes through the same calculation; a negative count has
    // no grid.
    if (count < 0) throw ScriptError(key("switcher metrics: cards= cannot be negative"));
    const double thumb = line.optionalNumber(key("thumb")).value_or(s.session().thumbHeight());
    // This is a copy of the placement in use. The title and screen arguments below change the
    // copy, so asking for metrics leaves an open panel as it is.
    SwitcherPanelPlacement placement = s.panelWindows().panelPlacement();
    // The three words must stay raw values of SwitcherTitleSize, since the converted value is
    // dereferenced at once. An absent argument leaves the band height from the current placement.
    if (auto size = line.optionalChoice(key("title-size"), {key("small"), key("medium"), key("large")}))
        placement.titleBandAbove = PanelWindows::titleBandAbove(*fromRaw<SwitcherTitleSize>(*size));
    // The value float turns floating titles on and other text turns them off; without the argument
    // the placement keeps its setting.
    if (auto style = line.value(key("title-style"))) placement.floatTitles = *style == u"float";
    // An empty visible frame stands for having no screen, and the width, frame and page
    // calculations below then take that case.
    if (line.hasWord(key("no-screen"))) placement.visibleFrame.reset();

    // The steps build on the same count, thumbnail height and placement: the grid needs the
    // available width, and the page layout needs the finished panel frame. An override must
    // therefore be in the placement before this point.
    const SwitcherGridMetrics grid =
        SwitcherGrid::gridMetrics(count, thumb, SwitcherGrid::availableWidth(placement), placement.floatTitles);
    const platform::ScreenRect frame = SwitcherGrid::panelFrame(count, thumb, placement);
    // The card count comes from the script but the selected index from the session, so currentPage
    // can change with the live selection even when the arguments are the same.
    const SwitcherPageLayout pages = SwitcherGrid::pageLayout(count, s.session().selectedIndex(), thumb, frame, placement.floatTitles);
    OutputLine out(key("result"));
    out.add(key("command"), key("switcher metrics"));
    out.add(key("gridMetrics"), QJsonObject{{"columns", grid.columns},
                                            {"rows", grid.rows},
                                            {"width", grid.width},
                                            {"height", grid.height},
                                            {"rowGaps", grid.rowGaps},
                                            {"gap", grid.gap}});
    out.add(key("frame"), rectJson(frame.x, frame.y, frame.width, frame.height));
    out.add(key("pageLayout"), pageLayoutJson(pages));
    ctx.write(out);
}

// The all-apps pre-open sweep over the cards an aggregation gives now.
void sweep(ScenarioContext& ctx, const ScriptLine& line)
{
    line.allowOnly({}, {}, 1);
    AllAppsAggregator& allApps = AppWindowSwitcher::shared().allApps();
    // The work runs through two nested callbacks, first the inventory and then the sweep over its
    // cards, and the result line is written in the inner one. The context is held by reference and
    // has to outlive both.
    allApps.startAllAppsInventory(0, true, [&ctx](std::optional<std::vector<AXWindowInfo>> cards) {
        // An inventory that delivers no list is swept as an empty one, so the sweep step is the
        // same in both cases.
        const std::vector<AXWindowInfo> all = cards.value_or(std::vector<AXWindowInfo>{});
        // The full list is captured by value because it is a local of the outer callback, which
        // may have returned by the time the survivors arrive.
        AllAppsAggregator::sweepDeadAllAppsCards(all, [&ctx, all](const std::vector<AXWindowInfo>& survivors) {
            // Dead cards are those in the full list whose window ID is not among the survivors:
            // with cards 11, 12 and 13 and survivors 11 and 13, alive is [11, 13] and dead is
            // [12].
            std::set<uint32_t> alive, dead;
            for (const AXWindowInfo& card : survivors) alive.insert(card.windowID);
            // The alive IDs go into an array in the survivors' own order, so the output also shows
            // whether the sweep kept the order; the sets serve for lookup and for the dead IDs.
            QJsonArray aliveJson;
            for (const AXWindowInfo& card : survivors) aliveJson.append(qint64(card.windowID));
            for (const AXWindowInfo& card : all)
                if (!alive.count(card.windowID)) dead.insert(card.windowID);
            OutputLine out(key("result"));
            out.add(key("command"), key("switcher sweep"));
            out.add(key("alive"), aliveJson);
            out.add(key("dead"), numbers(dead));
            ctx.write(out);
        });
    });
}

// What a window action calls in a global session after it changed a card.
void repullAfterAction(const ScriptLine& line)
{
    line.allowOnly({key("wid"), key("expect-minimized"), key("expect-fullscreen")}, {}, 1);
    // Gives three answers: true, false, or empty when the argument is missing. The empty one must
    // reach the aggregator as such, because expecting false is not the same as having no
    // expectation.
    auto flag = [&](const char* name) -> std::optional<bool> {
        const std::optional<QString> text = line.value(key(name));
        if (!text) return std::nullopt;
        return ScriptLine::toBool(*text, key(name));
    };
    AppWindowSwitcher::shared().allApps().scheduleAllAppsRepullAfterAction(
        uint32_t(line.integer(key("wid"))), flag("expect-minimized"), flag("expect-fullscreen"));
}

// Each branch checks its own arguments, in its handler or in place, because the subcommands accept
// different ones. A new subcommand needs both an entry in the list below and a branch that
// returns.
const CommandRegistrar switcherCommand("switcher", [](ScenarioContext& ctx, const ScriptLine& line) {
    // The session's commands come with the rest of the switcher.
    const QString sub = line.subcommand({key("toast"), key("close"), key("metrics"), key("sweep"), key("reposition"),
                                         key("title-settings-changed"), key("repull-after-action"),
                                         key("refresh-after-fullscreen-exit")});
    if (sub == key("toast")) return toast(line);
    if (sub == key("metrics")) return metrics(ctx, line);
    if (sub == key("sweep")) return sweep(ctx, line);
    if (sub == key("repull-after-action")) return repullAfterAction(line);
    if (sub == key("refresh-after-fullscreen-exit")) {
        line.allowOnly({}, {}, 1);
        return AppWindowSwitcher::shared().allApps().scheduleAllAppsRefreshAfterFullscreenExit();
    }
    if (sub == key("close")) {
        // As a caller makes it; with a completion, a result line tells when it ran.
        line.allowOnly({}, {key("completion")}, 1);
        // The call without a callback is kept apart, so a script can close the switcher just as a
        // caller with no completion does; no result line follows in that case.
        if (!line.hasWord(key("completion"))) return AppWindowSwitcher::shared().closeSwitcher();
        // The line is written when the switcher runs the callback, not when the command returns,
        // so its place in the output shows when the close completed. The context is captured by
        // reference and must still exist then.
        AppWindowSwitcher::shared().closeSwitcher([&ctx] {
            OutputLine out(key("result"));
            out.add(key("command"), key("switcher close"));
            ctx.write(out);
        });
        return;
    }
    if (sub == key("reposition")) {
        // What the panel-position settings rows do: an open panel slides to the placed frame.
        line.allowOnly({}, {}, 1);
        AppWindowSwitcher::shared().panelWindows().applyPanelFrameForPlacement();
        return;
    }
    if (sub == key("title-settings-changed")) {
        // What the title settings rows do while a panel is open: the cards take the new title size.
        line.allowOnly({}, {}, 1);
        AppWindowSwitcher::shared().panelReflow().reflowPanelForTitleSettings();
        return;
    }
    throw ScriptError(QStringLiteral("switcher %1: not built yet; it comes with the switcher subsystem").arg(sub));
});

// --- dump switcher ---

QJsonValue timerJson(const dispatch::Timer* timer)
{
    // A missing timer gives null; an existing one gives its fire date, so the dump shows when it
    // is due and not merely that it exists.
    if (!timer) return QJsonValue();
    return optionalJson(timer->fireDate());
}

// Reads the state through a const reference and prints it whether or not a session is open, so a
// script can also look at what remains after a close. The field names are what scripts look values
// up by, so renaming one changes the output they depend on.
const DumpRegistrar switcherDump("switcher", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({}, {}, 1);
    const AppWindowSwitcher& s = AppWindowSwitcher::shared();
    // Taken from the presence of the window alone. The app, cards and index below come from the
    // session object and are printed independently of it.
    out.add(key("sessionOpen"), s.switcherWindow() != nullptr);
    out.add(key("isGlobalSession"), s.session().isGlobal());
    if (s.session().app()) {
        // An app can lack a bundle identifier. Then bundleID is null inside the object, which
        // differs from a null currentApp, where the session has no app at all.
        const auto bundleID = s.session().app()->bundleIdentifier();
        out.add(key("currentApp"), QJsonObject{{"pid", s.session().app()->processIdentifier()},
                                               {"bundleID", bundleID ? QJsonValue(*bundleID) : QJsonValue()}});
    } else {
        out.add(key("currentApp"), QJsonValue());
    }
    QJsonArray cards;
    for (size_t i = 0; i < s.session().cards().size(); ++i) {
        QJsonObject card = cardJson(s.session().cards()[i]);
        // The thumbnail list can be shorter than the card list, so the bound is tested before the
        // element is read. With three cards and two thumbnail slots the third card gets false, as
        // does a card whose slot is empty.
        card.insert("hasThumbnail", i < s.session().thumbnails().size() && s.session().thumbnails()[i].has_value());
        cards.append(card);
    }
    out.add(key("currentWindows"), cards);
    out.add(key("currentIndex"), s.session().selectedIndex());
    out.add(key("titleSize"), rawValue(s.panelWindows().titleSize()));
    out.add(key("currentThumbHeight"), s.session().thumbHeight());
    out.add(key("sessionGeneration"), s.session().generation());
    const TriggerKeys& keys = s.triggerKeys();
    out.add(key("triggerKeyCode"), keys.triggerKeyCode());
    out.add(key("triggerModifiers"), hexText(keys.triggerModifiers()));
    out.add(key("triggerKeyIsDown"), keys.triggerKeyIsDown());
    QJsonArray physicallyDown;
    // The map can hold codes marked as not down, so its keys alone would list too much; just the
    // codes with a true value are printed.
    for (const auto& [code, down] : keys.triggerKeyPhysicalDown())
        if (down) physicallyDown.append(code);
    out.add(key("triggerKeyPhysicalDown"), physicallyDown);
    out.add(key("triggerReleaseHandled"), keys.triggerReleaseHandled());
    out.add(key("isPresentAnimating"), s.panelWindows().isPresentAnimating());
    out.add(key("batchActionKeyIsDown"), keys.batchActionKeyIsDown());
    out.add(key("splitLayoutConfirmed"), s.split().isConfirmed());
    out.add(key("manualNavForward"), s.session().navigatesForward());
    out.add(key("pendingNavigationWindowID"), optionalJson(s.session().pendingNavigationWindowID()));
    // This is a ServerRect, unlike the ScreenRect of the split popup's frame, and it is printed
    // without conversion.
    const platform::ServerRect& r = s.session().selectedCardRect();
    out.add(key("selectedThumbScreenRect"), rectJson(r.x, r.y, r.width, r.height));
    QJsonObject frames;
    // JSON object keys are text, so the card index is written as a string. The keys sort as text
    // too, with "10" before "2", so a reader should look frames up by index and not by position.
    for (const auto& [index, f] : s.session().cardFrames())
        frames.insert(QString::number(index), rectJson(f.x(), f.y(), f.width(), f.height()));
    out.add(key("cardGlobalFrames"), frames);
    out.add(key("manuallyMinimizedWindowIDs"), numbers(s.session().manuallyMinimizedWindowIDs()));
    QJsonObject transitions;
    // Keeps the value stored with the window ID, where the plain ID lists around it tell just
    // which windows are concerned.
    for (const auto& [wid, since] : s.session().fullscreenTransitions()) transitions.insert(QString::number(wid), since);
    out.add(key("fullscreenTransitionWindowIDs"), transitions);
    out.add(key("pendingFullscreenExitWindowIDs"), numbers(s.windowActions().pendingFullscreenExitWindowIDs()));
    const WindowInventory& inventory = s.windowInventory();
    out.add(key("inventoryRequestGeneration"), inventory.inventoryRequestGeneration());
    // Null means that no process is recorded for a request; the generation before it is a separate
    // number and is printed either way.
    out.add(key("inventoryRequestInFlightPID"), optionalJson(inventory.inventoryRequestInFlightPID()));
    out.add(key("pendingInventoryCycleCount"), inventory.pendingInventoryCycleCount());
    const AllAppsAggregator& allApps = s.allApps();
    out.add(key("allAppsInventoryInFlight"), allApps.isInventoryInFlight());
    out.add(key("globallyClosedWindowIDs"), numbers(allApps.globallyClosedWindowIDs()));
    out.add(key("temporarilyAttachedPIDs"), numbers(allApps.temporarilyAttachedPIDs()));
    out.add(key("pendingTeardownPIDs"), numbers(allApps.pendingTeardownPIDs()));
    out.add(key("pendingTeardownDue"), optionalJson(allApps.pendingTeardownDue()));
    out.add(key("focusModeGeneration"), s.windowActions().focusModeToken()->generation());
    out.add(key("selectionRevealGeneration"), s.panelReflow().state().selectionRevealGeneration);
    out.add(key("selectionFollowsLayout"), s.panelReflow().state().selectionFollowsLayout);
    // This and the next two fields are null while unset, which a printed 0 could not be told apart
    // from.
    out.add(key("frozenColumnLayoutWidth"), optionalJson(s.panelReflow().state().frozenColumnLayoutWidth));
    out.add(key("frozenContentHeight"), optionalJson(s.panelReflow().state().frozenContentHeight));
    out.add(key("activeShrinkDuration"), optionalJson(s.panelReflow().state().activeShrinkDuration));
    out.add(key("isCloseWorkInFlight"), s.isCloseWorkInFlight());
    out.add(key("closingWindowIDs"), numbers(s.closingWindowIDs()));
    // The layout the panel holds now; switcher metrics prints a freshly computed one under the
    // same field names.
    out.add(key("pageLayout"), pageLayoutJson(s.panelWindows().pageLayout()));
    out.add(key("pageDotsCount"), s.panelWindows().pageDotsCount());
    // The timers have two owners, the trigger keys and the live refresh, and are gathered into one
    // object so a script finds them in one place.
    out.add(key("timers"), QJsonObject{{"releaseWatchdog", timerJson(keys.releaseWatchdog())},
                                       {"stuckWindowRecheckTimer", timerJson(s.liveRefresh().stuckWindowRecheckTimerForTesting())},
                                       {"triggerInitialRepeatTimer", timerJson(keys.triggerInitialRepeatTimer())},
                                       {"triggerRepeatTimer", timerJson(keys.triggerRepeatTimer())}});
    // The tap is shown by its id, so two dumps can tell whether it is still the same tap; null
    // means there is none.
    out.add(key("cancelEventTap"), keys.cancelEventTap() ? QJsonValue(static_cast<qint64>(keys.cancelEventTap()->id())) : QJsonValue());
    out.add(key("splitPopup"), splitPopupJson(s));
    out.add(key("liveThumbnailFrames"), static_cast<qint64>(s.liveThumbnails().frames()->boxCount()));
    QJsonArray launching;
    for (const QString& id : s.focusAndLaunch().launchingBundleIDs()) launching.append(id);
    out.add(key("launchingBundleIDs"), launching);
    QJsonArray confirming;
    // The tokens themselves are left out; the process IDs are enough to show which apps have a
    // confirmation pending.
    for (const auto& [pid, token] : hideConfirmationTokens()) confirming.append(pid);
    out.add(key("hideConfirmationTokens"), confirming);
    QJsonObject reconciles;
    // Each process ID maps to the due value of its pending item, so the dump shows when the work
    // is to run as well as for which app. Like the tokens above, these come from a free function
    // and not from the switcher object.
    for (const auto& [pid, pending] : postHideWorkItems()) reconciles.insert(QString::number(pid), pending.due);
    out.add(key("postHideWorkItems"), reconciles);
});

} // namespace

} // namespace velmor::scenario
