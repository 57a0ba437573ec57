/*
 * Tests the main view as a whole: the loading cover, the stack of dialogs above the dock, and the
 * layout in both reading directions. The router holds what is open and the view turns that into
 * layers, so tests open a layer through the router or by a click and then check the other end.
 * Points inside a dialog are relative to its card, which is why the card's corner is added to them
 * before a click. A save or a pick is followed on to the settings or the app store.
 */
#include "MainViewFixture.h"

#include "main-window/AddAppDialog.h"
#include "main-window/AppPickerView.h"
#include "main-window/IgnoredAppsPickerDialog.h"
#include "main-window/MainLoadingOverlay.h"
#include "main-window/PermissionStickyBar.h"
#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/IgnoredAppRow.h"
#include "settings/SettingsSymbolButton.h"
#include "settings/SettingsView.h"
#include "platform/notifications/NotificationCenter.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"
#include "services/MainWindowNotifications.h"

#include <gmock/gmock.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace velmor::test {
namespace {

class MainViewLoadingTest : public MainViewTest {};

// The cover shows at once on each showing of the window, except within 0.3 s of the previous one,
// and goes 0.7 s after the latest showing that counted.
TEST_F(MainViewLoadingTest, OverlayHidesSevenTenthsAfterTheLatestShowingThatCounted)
{
    struct Case {
        double gap;    // between the first and the second showing
        double hideAt; // after the first
    };
    // (Virtual time adds up in binary fractions, so the 0.3 s bound is probed a hair to each side.)
    const Case cases[] = {{0.2, 0.7}, {0.29, 0.7}, {0.31, 1.01}, {0.5, 1.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap);
        // Assigning a new view builds it before the old one is destroyed. The reset keeps two
        // views from existing at once and both hearing the notification.
        view.reset();
        makeView();
        const double start = dispatch::uptime();
        // This is the first showing of the case. makeView() has let a second pass, so the view's
        // own appearance is more than 0.3 s back and can't swallow it.
        view->showLoadingOverlay();
        ASSERT_TRUE(view->isLoading());
        ASSERT_NE(view->loadingOverlay(), nullptr);
        env.advance(c.gap);
        notifications::defaultCenter().post(kMainWindowDidShow);
        env.settle();
        EXPECT_TRUE(view->isLoading());
        EXPECT_DOUBLE_EQ(*view->loadingHideDue(), start + c.hideAt);
        // Stops a millisecond before the hiding is due. The gap has already passed and is taken
        // off.
        env.advance(c.hideAt - c.gap - 0.001);
        EXPECT_TRUE(view->isLoading());
        env.advance(0.001);
        EXPECT_FALSE(view->isLoading());
        EXPECT_FALSE(view->loadingHideDue());
        // The cover fades out over 0.2 s, then it is gone.
        EXPECT_NE(view->loadingOverlay(), nullptr);
        env.advance(0.25);
        EXPECT_EQ(view->loadingOverlay(), nullptr);
    }
}

TEST_F(MainViewLoadingTest, OverlayAnimatesOnTheDispatchClockAndSwallowsClicks)
{
    setApps({app(QStringLiteral("com.example.mail"))});
    view->showLoadingOverlay();
    MainLoadingOverlay* overlay = view->loadingOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->iconPulsing());
    EXPECT_TRUE(overlay->dotsBouncing());
    EXPECT_DOUBLE_EQ(overlay->iconScale(), 1.0);
    // The dots start low and rise in a wave 0.15 s apart, each reaching the top after 0.5 s.
    EXPECT_DOUBLE_EQ(overlay->dotOffset(0), 5);
    env.advance(0.5);
    EXPECT_NEAR(overlay->dotOffset(0), -5, 1e-9);
    // After 0.5 s the second dot has been moving for 0.35 s and the third for 0.2 s, so each is
    // still lower than the one before it.
    EXPECT_GT(overlay->dotOffset(1), -5);
    EXPECT_GT(overlay->dotOffset(2), overlay->dotOffset(1));
    EXPECT_LT(overlay->iconScale(), 1.0);
    EXPECT_GE(overlay->iconScale(), 0.86 - 0.1); // the spring overshoots a little

    int menus = 0;
    // Counted up before the click and down after it, so zero means no new menu, whatever was
    // reported earlier. Just 0.5 s have passed, so the cover is still up.
    for (const auto& e : events) menus += e.first == QStringLiteral("menu");
    view->click(tileCentre(0));
    for (const auto& e : events) menus -= e.first == QStringLiteral("menu");
    EXPECT_EQ(menus, 0);
    EXPECT_FALSE(router().addAppRoute());
}

class MainViewLayerTest : public MainViewTest {};

TEST_F(MainViewLayerTest, EmptyAreaClickClosesTheTopOfItsFourLayersElseAsksToClose)
{
    int closeRequests = 0;
    // Declared after the counter its callback refers to, so it goes out of scope first.
    notifications::Observation requests(notifications::defaultCenter(),
                                        notifications::defaultCenter().addObserver(
                                            kMainWindowDidRequestClose, [&](const auto&) { ++closeRequests; }));
    // Opened in an order unlike that of the layers, to show that the stack follows the kind of
    // layer and not the time of opening.
    router().setBatchAddPresented(true);
    router().setAddAppRoute(AddAppRoute::manual());
    router().showSettings();
    router().setIgnoredAppsPickerPresented(true);
    // The order of closing isn't the order of drawing: after the ignored apps picker the settings
    // go, although they lie beneath the two add dialogs. The fifth call finds nothing left to
    // close and asks for the window to be closed.
    const std::vector<QStringList> stepsShown{
        {"emptyArea", "dock", "settings", "addApp", "batchAdd", "ignoredApps"},
        {"emptyArea", "dock", "settings", "addApp", "batchAdd"},
        {"emptyArea", "dock", "addApp", "batchAdd"},
        {"emptyArea", "dock", "batchAdd"},
        {"emptyArea", "dock"},
    };
    for (const QStringList& shown : stepsShown) {
        EXPECT_EQ(view->shownLayerNames(), shown);
        view->dismissTopLayer();
    }
    EXPECT_EQ(closeRequests, 1);
}

TEST_F(MainViewLayerTest, BackdropClicksCloseOnlyTheirOwnLayer)
{
    int picked = 0;
    router().setAddAppRoute(AddAppRoute::manual());
    router().onAppPicked = [&](const QString&, const QString&, const QString&) { ++picked; };
    router().setAppPickerPresented(true);
    ASSERT_EQ(view->openLayers().back()->kind(), MainViewLayer::Kind::appPicker);
    // The picker's backdrop is clear: the add dialog's dimming shows through.
    EXPECT_EQ(MainViewLayer::style(MainViewLayer::Kind::appPicker).backdrop.alpha(), 0);
    EXPECT_EQ(MainViewLayer::style(MainViewLayer::Kind::addApp).backdrop.alpha(), 31);

    // A point outside the cards. The picker takes the click for itself, drops its callback without
    // calling it and leaves the add dialog open.
    view->click({5, 5});
    EXPECT_FALSE(router().appPickerPresented());
    EXPECT_FALSE(router().onAppPicked);
    EXPECT_TRUE(router().addAppRoute());
    // A click inside the card is the card's.
    view->click(view->openLayers().back()->cardFrame().center());
    EXPECT_TRUE(router().addAppRoute());
    view->click({5, 5});
    EXPECT_FALSE(router().addAppRoute());
    EXPECT_EQ(picked, 0);

    router().showSettings();
    view->click({5, 5});
    EXPECT_FALSE(router().overlay());
}

TEST_F(MainViewLayerTest, SettingsCardOpensTheIgnoredAppsPickerOverItself)
{
    view->click(tileCentre(addTile() + 1));
    ASSERT_TRUE(router().overlay());
    MainViewLayer* settings = view->layer(MainViewLayer::Kind::settings);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->cardFrame().size(), QSizeF(820, 660));
    auto* content = dynamic_cast<SettingsView*>(settings->content());
    ASSERT_NE(content, nullptr);
    GlobalIgnoredAppsSection& card = *content->card<GlobalIgnoredAppsSection>();
    // The settings content scrolls, so the button is brought into view before its frame is turned
    // into a click position.
    content->scrollToVisible(*card.addButton());
    view->click(settings->cardFrame().topLeft() + content->frameOf(*card.addButton()).center());
    EXPECT_TRUE(router().ignoredAppsPickerPresented());
    EXPECT_EQ(view->openLayers().back()->kind(), MainViewLayer::Kind::ignoredApps);

    // The picker's save closes it, and the card reads the stored list again.
    auto* dialog = dynamic_cast<IgnoredAppsPickerDialog*>(view->openLayers().back()->content());
    ASSERT_NE(dialog, nullptr);
    env.advance(1.0);
    ASSERT_FALSE(dialog->filteredApps().empty());
    // Copied out before the save, which closes the picker and with it the list this comes from.
    const QString first = dialog->filteredApps()[0].bundleID;
    dialog->toggle(first);
    dialog->save();
    EXPECT_EQ(card.listRevision(), 1);
    // Nothing was stored before, so the rows are our own app, which comes first, and the one just
    // saved.
    ASSERT_EQ(card.rows().size(), 2u);
    EXPECT_TRUE(card.rows()[0]->isOwnApp());
    EXPECT_EQ(card.rows()[1]->app().bundleID, first);
}

TEST_F(MainViewLayerTest, IgnoredAppsPickerOnItsCardTogglesByRowAndSavesOnReturn)
{
    router().setIgnoredAppsPickerPresented(true);
    MainViewLayer* layer = view->layer(MainViewLayer::Kind::ignoredApps);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->cardFrame().size(), QSizeF(440, 460));
    auto* dialog = dynamic_cast<IgnoredAppsPickerDialog*>(layer->content());
    ASSERT_NE(dialog, nullptr);
    env.advance(1.0);
    ASSERT_FALSE(dialog->isLoading());
    ASSERT_FALSE(dialog->filteredApps().empty());
    const QString first = dialog->filteredApps()[0].bundleID;
    // The row's frame is relative to the card, so this also checks that the layer passes clicks on
    // in the card's coordinates.
    view->click(layer->cardFrame().topLeft() + dialog->rowFrame(0).center());
    EXPECT_EQ(dialog->selectedBundleIDs().count(first), 1u);
    // True means that a default button took the key. Here it is the picker's save, which stores
    // the choice and closes the layer.
    EXPECT_TRUE(view->performDefaultAction());
    EXPECT_FALSE(router().ignoredAppsPickerPresented());
    ASSERT_EQ(SwitcherSettings::storedGlobalIgnoredApps().size(), 1u);
    EXPECT_EQ(SwitcherSettings::storedGlobalIgnoredApps()[0].bundleID, first);
    // With no dialog on top Return does nothing here.
    EXPECT_FALSE(view->performDefaultAction());
}

TEST_F(MainViewLayerTest, AddDialogPicksThroughThePickerAboveItAndReturnIsThePickersWhileItShows)
{
    router().setAddAppRoute(AddAppRoute::manual());
    MainViewLayer* addLayer = view->layer(MainViewLayer::Kind::addApp);
    ASSERT_NE(addLayer, nullptr);
    EXPECT_EQ(addLayer->cardFrame().size(), QSizeF(480, 330));
    auto* dialog = dynamic_cast<AddAppDialog*>(addLayer->content());
    ASSERT_NE(dialog, nullptr);
    view->click(addLayer->cardFrame().topLeft() + dialog->chooseButtonFrame().center());
    MainViewLayer* pickerLayer = view->layer(MainViewLayer::Kind::appPicker);
    ASSERT_NE(pickerLayer, nullptr);
    EXPECT_EQ(pickerLayer->cardFrame().size(), QSizeF(440, 440));
    auto* picker = dynamic_cast<AppPickerView*>(pickerLayer->content());
    ASSERT_NE(picker, nullptr);
    env.advance(1.0);
    ASSERT_FALSE(picker->filteredApps().empty());
    // A copy, since the picker is gone by the time the dialog's fields are compared with it.
    const InstalledApp first = picker->filteredApps()[0];
    // Return goes to the picker, which has no default button: the dialog beneath does not save.
    EXPECT_FALSE(view->performDefaultAction());
    EXPECT_TRUE(router().appPickerPresented());

    // The pick travels through the router's callback into the dialog beneath. The router then
    // closes the picker and lets go of the callback, so a later picker can't write into this
    // dialog.
    view->click(pickerLayer->cardFrame().topLeft() + picker->rowFrame(0).center());
    EXPECT_FALSE(router().appPickerPresented());
    EXPECT_FALSE(router().onAppPicked);
    EXPECT_EQ(view->layer(MainViewLayer::Kind::appPicker), nullptr);
    EXPECT_EQ(dialog->bundleID(), first.bundleID);
    EXPECT_EQ(dialog->appPath(), first.path);
    ASSERT_TRUE(dialog->canSave());
    // With the picker gone the same key reaches the add dialog and saves.
    EXPECT_TRUE(view->performDefaultAction());
    EXPECT_FALSE(router().addAppRoute().has_value());
    ASSERT_EQ(store().apps.size(), 1u);
    EXPECT_EQ(store().apps[0].bundleID, first.bundleID);
}

TEST_F(MainViewLayerTest, LayerEventsFollowTheRouter)
{
    // Drops the events of building the view, so that the count below covers the router calls
    // alone.
    events.clear();
    router().showSettings();
    router().showSettings();
    router().closeOverlay();
    // The second showSettings() changes nothing and must not be reported: two events for three
    // calls.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].second.at(QStringLiteral("name")), platform::Value(QStringLiteral("settings")));
    EXPECT_EQ(events[0].second.at(QStringLiteral("shown")), platform::Value(true));
    EXPECT_EQ(events[1].second.at(QStringLiteral("shown")), platform::Value(false));
}

TEST_F(MainViewLayerTest, ADialogsGlassFrostsTheDialogBeneathItInsteadOfShowingItsTextThrough)
{
    router().setAddAppRoute(AddAppRoute::manual());
    router().setAppPickerPresented(true);
    env.advance(1.0);
    QImage drawn(view->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    view->render(&drawn);
    // Converted from premultiplied form, so that the colour steps measured below aren't scaled by
    // the alpha.
    const QImage beneath = view->layer(MainViewLayer::Kind::appPicker)->frostedBeneath().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(beneath.isNull());
    // The add dialog's card fills what lies under the picker's card; its labels and buttons, sharp
    // edges a few points apart, are spread into gentle gradients.
    double alphaSum = 0;
    int steepest = 0;
    for (int y = 0; y < beneath.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(beneath.constScanLine(y));
        for (int x = 0; x < beneath.width(); ++x) {
            alphaSum += qAlpha(line[x]);
            // The first pixel of a line has no left neighbour to compare with.
            if (x == 0) continue;
            // The largest step between neighbours in any of the four channels, alpha included. A
            // sharp edge from 200 to 60 would count as 140, far above the limit.
            for (const int shift : {0, 8, 16, 24})
                steepest = std::max(steepest, std::abs(int((line[x] >> shift) & 0xff) - int((line[x - 1] >> shift) & 0xff)));
        }
    }
    // On average more than half opaque. An empty picture would have no steep edges either and
    // would pass the other check for nothing.
    EXPECT_GT(alphaSum / (beneath.width() * beneath.height()), 128);
    EXPECT_LT(steepest, 24);
}

TEST_F(MainViewLayerTest, ArabicLaysTheViewOutRightToLeftAtOnce)
{
    setApps({app(QStringLiteral("com.example.mail")), app(QStringLiteral("com.example.notes"))});
    const double firstLeft = tileCentre(0).x();
    LocalizationObserver::setLanguage(AppLanguage::ar);
    // Read without advancing the clock, so the turn must happen within the language change itself.
    EXPECT_EQ(view->layoutDirection(), Qt::RightToLeft);
    // The first app now sits at the trailing (right) end, mirrored about the dock's centre.
    EXPECT_GT(tileCentre(0).x(), tileCentre(1).x());
    // Two apps at full size make a row 421 pt wide, centred at 720. The first tile's centre then
    // moves from 568.5 to 871.5, each 151.5 from the middle.
    EXPECT_NEAR(tileCentre(0).x() - dock().frame().center().x(), dock().frame().center().x() - firstLeft, 1e-6);
    // The language is shared by the whole process. Switching it also shows that the layout turns
    // back.
    LocalizationObserver::setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(view->layoutDirection(), Qt::LeftToRight);
}

TEST_F(MainViewLayerTest, HintAndDockSitInTheMiddleWithTheDockEightyNarrowerThanTheWindow)
{
    EXPECT_DOUBLE_EQ(dock().maxWidth(), 1440 - 80);
    const QRectF bar = view->permissionBar().frame();
    const QRectF d = dock().frame();
    EXPECT_DOUBLE_EQ(d.center().x(), 720);
    EXPECT_DOUBLE_EQ(bar.center().x(), 720);
    // The distance between the hint bar and the dock is 24 pt in all.
    EXPECT_DOUBLE_EQ(d.top(), bar.bottom() + 16 + 8);
    // The bar and the dock are centred as one block: the middle between the bar's top and the
    // dock's bottom lies at 437.5, so neither of them is centred by itself.
    EXPECT_NEAR(bar.top() + (d.bottom() - bar.top()) / 2, 875 / 2.0, 1e-9);
}

} // namespace
} // namespace velmor::test
