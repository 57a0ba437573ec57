// The main window as a user meets it: the dock with badges and a hover label under the permission
// bar, the add menu, the clear-all alert, the loading cover mid-pulse, the settings card, the
// dialogs (ignored apps, add one app, the app picker, batch add), and the whole view right to left
// in Arabic. Runs while the shell's steps keep the application alive.

#include "app/AppDelegate.h"
#include "launcher/DockAppStore.h"
#include "launcher/DockAutoListenManager.h"
#include "main-window/AddAppDialog.h"
#include "main-window/AppPickerView.h"
#include "main-window/AppRouter.h"
#include "main-window/BatchAddAppsDialog.h"
#include "main-window/IgnoredAppsPickerDialog.h"
#include "main-window/LauncherDock.h"
#include "main-window/MainView.h"
#include "main-window/MainViewTrace.h"
#include "main-window/PermissionStickyBar.h"
#include "main-window/SearchTextField.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"
#include "platform/events/ModifierFlags.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/WindowingBackend.h"
#include "platform/sim/World.h"
#include "services/AppLanguage.h"
#include "services/LocalizationObserver.h"
#include "tour/TourContext.h"
#include "tour/TourSteps.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>

namespace velmor::tour {

namespace {

// The clear window over a plain desktop colour, so its glass and shadows read.
bool saveMainView(TourContext& tour, MainView& view, const QString& name)
{
    // The backing colour is painted first and only the view's children are rendered over it. The
    // result is put in a label because saveScreenshot takes a widget.
    QPixmap picture(view.size());
    picture.fill(QColor(112, 128, 150));
    QPainter painter(&picture);
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    // The painter must let go of the pixmap before the label takes it.
    painter.end();
    QLabel shot;
    shot.setPixmap(picture);
    shot.resize(picture.size());
    return tour.saveScreenshot(shot, name);
}

// Makes a launcher entry whose path follows from its name: Mail gives /Applications/Mail.app. A
// keyCode of 0 stands for no hot key, so the modifiers are then 0 as well; any other code is
// paired with Option.
DockApp tourApp(const QString& name, const QString& id, int keyCode, const QString& display,
                DockApp::Source source = DockApp::Source::manual)
{
    DockApp app;
    app.name = name;
    app.bundleID = id;
    app.path = QStringLiteral("/Applications/%1.app").arg(name);
    app.keyCode = uint16_t(keyCode);
    app.modifiers = keyCode ? events::kOptionFlag : 0;
    app.keyDisplay = display;
    app.source = source;
    return app;
}

// Walks the one live main view through its states in a fixed order, each stage closing what it
// opened before the next begins. The app list, the language and the screen recording permission
// are read early and put back at the end, because later steps run in the same application.
const TourStepRegistrar mainViewTourStep(205, QStringLiteral("main-window"), [](TourContext& tour) {
    AppDelegate* delegate = AppDelegate::shared();
    MainWindowController* controller = delegate ? delegate->mainWindowController() : nullptr;
    // Leaves before anything has been changed, so there is nothing to put back.
    if (!controller) return tour.fail();
    MainView& view = *controller->contentView();
    view.resize(1440, 875);
    const bool recordingBefore = tour.desktop().withWorld([](const sim::World& w) { return w.screenRecording; });
    // With recording off, the permission bar has something to ask for once it is refreshed below.
    tour.desktop().setScreenRecording(false);
    DockAutoListenManager::shared().setEnabled(false);
    DockAppStore& store = DockAppStore::shared();
    // The launcher's keys would take the keys later steps press: the list is put back at the end.
    const std::vector<DockApp> appsBefore = store.apps;
    const bool listeningBefore = store.autoListenEnabled;
    const AppLanguage languageBefore = currentAppLanguage();
    // Three entries have keys and Notes has none. Maps is the only one marked auto_; the others
    // take the default source, manual.
    store.assignApps({tourApp(QStringLiteral("Safari"), QStringLiteral("com.apple.Safari"), 18, QStringLiteral("⌥1")),
                      tourApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"), 19, QStringLiteral("⌥2")),
                      tourApp(QStringLiteral("Notes"), QStringLiteral("com.apple.Notes"), 0, QString()),
                      tourApp(QStringLiteral("Maps"), QStringLiteral("com.apple.Maps"), 20, QStringLiteral("⌥3"),
                              DockApp::Source::auto_)});
    store.setAutoListenEnabled(true);
    view.permissionBar().refresh();
    tour.environment().fastForwardBy(1.0);
    // Index 1 is the second tile. The pointer is placed by a direct call, and the clock then runs
    // on so the hover label can appear.
    view.pointerMoved(view.dock().tileFrame(1).center());
    tour.environment().fastForwardBy(0.3);
    saveMainView(tour, view, QStringLiteral("main-window-dock"));
    // No position means the pointer has left, so the label does not linger into later pictures.
    view.pointerMoved(std::nullopt);

    // The add menu as the platform draws it, from what the dock asked to show.
    QStringList titles;
    std::vector<bool> enabled;
    // Copies the menu's items out of the view's trace. An item without a title becomes "-", which
    // is drawn as a separator below. Both lists grow together, so an index means the same item in
    // each. The sink holds references to these locals and is removed right after the click.
    const int token = addMainViewTraceSink([&](const QString& event, const platform::ValueDict& fields) {
        if (event != QStringLiteral("menu")) return;
        for (const platform::Value& item : *fields.at(QStringLiteral("items")).asArray()) {
            titles << item[QStringLiteral("title")].asString().value_or(QStringLiteral("-"));
            enabled.push_back(item[QStringLiteral("enabled")].asBool().value_or(false));
        }
    });
    // Queued before the click, because the click opens the menu and needs its answer waiting. No
    // value means nothing is chosen.
    tour.desktop().windowing().queueMenuChoice(std::nullopt);
    // Counted from the end, so it holds for any number of apps: the tile before the last opens the
    // add menu, and the last one, clicked further down, opens the settings.
    view.click(view.dock().tileFrame(view.dock().tiles().size() - 2).center());
    removeMainViewTraceSink(token);
    QMenu menu;
    for (int i = 0; i < titles.size(); ++i) {
        if (titles[i] == QStringLiteral("-")) {
            menu.addSeparator();
            continue;
        }
        menu.addAction(titles[i])->setEnabled(enabled[size_t(i)]);
    }
    menu.adjustSize();
    tour.saveScreenshot(menu, QStringLiteral("main-window-add-menu"));

    // The clear-all confirmation, answered with Return (it cancels).
    store.setAutoListenEnabled(false);
    // Both answers are queued before the click, the menu's and then that of the alert it leads to.
    tour.desktop().windowing().queueMenuChoice(5);
    tour.desktop().windowing().queueAlertAnswer({sim::WindowingBackend::AlertAnswer::Kind::returnKey, 0});
    view.click(view.dock().tileFrame(view.dock().tiles().size() - 2).center());
    // The alert has already been answered, so its picture is rebuilt as a message box from the
    // recorded spec. If none was shown, the picture is skipped.
    if (!tour.desktop().windowing().alertsShown().empty()) {
        const screens::AlertSpec& spec = tour.desktop().windowing().alertsShown().back();
        QMessageBox box(QMessageBox::Warning, spec.messageText, spec.messageText);
        box.setInformativeText(spec.informativeText);
        for (const screens::AlertButton& button : spec.buttons) box.addButton(button.title, QMessageBox::AcceptRole);
        box.adjustSize();
        tour.saveScreenshot(box, QStringLiteral("main-window-clear-all"));
    }
    store.setAutoListenEnabled(true);

    view.showLoadingOverlay();
    // Stops the clock while the cover is still pulsing; the further second after the picture lets
    // time pass before the next click.
    tour.environment().fastForwardBy(0.35);
    saveMainView(tour, view, QStringLiteral("main-window-loading"));
    tour.environment().fastForwardBy(1.0);

    view.click(view.dock().tileFrame(view.dock().tiles().size() - 1).center());
    tour.environment().fastForwardBy(0.1);
    saveMainView(tour, view, QStringLiteral("main-window-settings"));
    // The ignored-apps picker over the settings card, two apps ticked.
    view.router().setIgnoredAppsPickerPresented(true);
    tour.environment().fastForwardBy(1.0);
    // A layer that is not present, or content of another type, gives null, so the stage is skipped
    // instead of dereferencing it. The other dialogs below are guarded the same way.
    if (MainViewLayer* layer = view.layer(MainViewLayer::Kind::ignoredApps)) {
        if (auto* picker = dynamic_cast<IgnoredAppsPickerDialog*>(layer->content())) {
            // Ticks up to two apps; a shorter list just ends the loop sooner.
            for (size_t i = 0; i < picker->filteredApps().size() && i < 2; ++i) picker->toggle(picker->filteredApps()[i].bundleID);
            saveMainView(tour, view, QStringLiteral("main-window-ignored-apps"));
            picker->cancel();
        }
    }
    view.router().closeOverlay();

    // The add dialog after picking an app the launcher holds (its duplicate line), the picker over
    // it filtered, and the batch dialog with option recorded.
    view.router().setAddAppRoute(AddAppRoute::manual());
    if (MainViewLayer* layer = view.layer(MainViewLayer::Kind::addApp)) {
        if (auto* add = dynamic_cast<AddAppDialog*>(layer->content())) {
            add->chooseApp();
            // The same path, name and identifier that tourApp gave Mail above, which is what makes
            // it a duplicate. The choice is handed to the view directly, with no click in the
            // picker.
            view.pickApp(QStringLiteral("/Applications/Mail.app"), QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
            // The key code differs from 18, 19 and 20 used above, so the app is the duplicate here
            // and not its key.
            add->hotkeyRecorded(46, events::kOptionFlag);
            tour.environment().fastForwardBy(0.5);
            saveMainView(tour, view, QStringLiteral("main-window-add-app"));
            // Opens the picker a second time, now to be pictured over the dialog.
            add->chooseApp();
            tour.environment().fastForwardBy(1.0);
            if (MainViewLayer* pickerLayer = view.layer(MainViewLayer::Kind::appPicker))
                if (auto* picker = dynamic_cast<AppPickerView*>(pickerLayer->content())) {
                    // Sent straight to the search field, so it does not depend on which widget has
                    // the focus. The event's text is what gets typed.
                    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                    QCoreApplication::sendEvent(&picker->searchField(), &typed);
                    saveMainView(tour, view, QStringLiteral("main-window-app-picker"));
                }
            // The picker lies over the add dialog, so it is closed before the route beneath it is
            // cleared.
            view.cancelAppPicker();
        }
    }
    // The add dialog's route is cleared first, so the batch dialog is not presented on top of it.
    view.router().setAddAppRoute(std::nullopt);
    view.router().setBatchAddPresented(true);
    tour.environment().fastForwardBy(1.0);
    if (MainViewLayer* layer = view.layer(MainViewLayer::Kind::batchAdd)) {
        if (auto* batch = dynamic_cast<BatchAddAppsDialog*>(layer->content())) {
            batch->modifierRecorded(events::kOptionFlag);
            saveMainView(tour, view, QStringLiteral("main-window-batch-add"));
        }
    }
    view.router().setBatchAddPresented(false);

    // The language applies to the whole application, not just this view, so it is set back right
    // after the picture.
    LocalizationObserver::setLanguage(AppLanguage::ar);
    tour.environment().fastForwardBy(1.0);
    saveMainView(tour, view, QStringLiteral("main-window-arabic"));
    LocalizationObserver::setLanguage(languageBefore);
    store.assignApps(appsBefore);
    DockAutoListenManager::shared().setEnabled(listeningBefore);
    tour.desktop().setScreenRecording(recordingBefore);
    // Refreshed only after the recording permission is back, so that the bar reflects the restored
    // state.
    view.permissionBar().refresh();
    tour.environment().fastForwardBy(1.0);
});

} // namespace

} // namespace velmor::tour
