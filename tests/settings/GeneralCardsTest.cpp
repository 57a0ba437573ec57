/*
 * Runs the settings cards one at a time in the simulated environment and checks what they show,
 * store, log and ask of the system. A test sets up the simulated state, shows a card, clicks its
 * controls and reads the outcome back from the widgets, the defaults, the log and the call
 * recorder. The order matters: a card takes in the system's state when it is shown, and later
 * changes reach it only through another showing, an activation, a refresh or the closing of a
 * picker. Language and settings link are shared beyond a single card, so tests that change them
 * put them back.
 */
#include "platform/defaults/Defaults.h"
#include "platform/sim/CaptureAccessBackend.h"
#include "platform/system/System.h"
#include "scenario/WidgetClick.h"
#include "services/AppLanguage.h"
#include "services/AppLog.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"
#include "settings/AdvancedSection.h"
#include "settings/AutoConfirmRow.h"
#include "settings/GeneralSection.h"
#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/IgnoredAppRow.h"
#include "settings/IgnoredAppsPickerFlag.h"
#include "settings/LanguageSection.h"
#include "settings/LogEnabledRow.h"
#include "settings/PermissionManagementSection.h"
#include "settings/PermissionRow.h"
#include "settings/ReplayGuideRow.h"
#include "settings/SettingsCardRows.h"
#include "settings/SettingsHelpButton.h"
#include "settings/SettingsLink.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/SettingsPushButton.h"
#include "settings/SettingsRowTitle.h"
#include "settings/SettingsSymbolButton.h"
#include "support/CapabilityOverlay.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::ElementsAre;
using scenario::clickWidget;
using system::LoginItemStatus;

// The cards of the general and permission, language, advanced and ignored-apps settings, each shown
// alone at the column width.
class GeneralCardsTest : public SimTest {
protected:
    // Qt needs its application object before the first widget is constructed, so a derived fixture
    // with its own SetUp calls this one first.
    void SetUp() override { ensureQtApplication(); }

    // The caller owns the returned card, which lives until the pointer is reset or the test body
    // ends. Arguments are forwarded as they come, so an lvalue such as the picker flag reaches the
    // constructor as that same object, not as a temporary.
    template <class Card, class... Args>
    std::unique_ptr<Card> shown(Args&&... args)
    {
        auto card = std::make_unique<Card>(std::forward<Args>(args)...);
        // Set before show(): the card then goes through a real showing, with its events and
        // visibility, but no window appears on the screen.
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->setFixedWidth(379);
        card->show();
        env.settle();
        return card;
    }

    // Matches at the start of a line and keeps the log's order, so an ElementsAre on the result
    // also fails on an extra line with the same prefix.
    QStringList logged(const QString& prefix) const
    {
        QStringList lines;
        for (const QString& line : env.logLines())
            if (line.startsWith(prefix)) lines << line;
        return lines;
    }

    // Makes the named call of the system service answer with the given error text. It has to be in
    // place before the click that leads to the call.
    void refuse(const QString& call, const QString& error)
    {
        sim.faults().add({.service = QStringLiteral("system"), .call = call,
                          .answer = sim::FaultAnswer::of(platform::Value(error))});
    }
    // Refused calls count as well: a registration that was turned down still adds one.
    int systemCalls(const QString& call) const { return sim.recorder().count(QStringLiteral("system"), call); }
};

// --- General ---

TEST_F(GeneralCardsTest, GeneralCardShowsTheLoginItemAndBothIconsOnWithNothingStored)
{
    // Set before the card is built, because the login switch shows the service's status and not a
    // stored setting.
    sim.setLoginItemStatus(LoginItemStatus::enabled);
    const auto card = shown<GeneralSection>();
    EXPECT_THAT(presentRowIds(*card), ElementsAre("loginItem", "app.showDock", "app.showStatusBar"));
    EXPECT_TRUE(card->launchAtLogin());
    EXPECT_TRUE(card->loginSwitch()->isChecked());
    EXPECT_EQ(shownValues(*card).at("app.showDock"), "true");
    EXPECT_EQ(shownValues(*card).at("app.showStatusBar"), "true");
    // Plain titles, no help button; the card's first showing applies nothing.
    EXPECT_TRUE(card->dockRow()->rowTitle()->helpButton()->isHidden());
    // The two "true" values above are defaults for absent keys. Showing the card must neither
    // write them to the store nor register a login item that is already enabled.
    EXPECT_FALSE(defaults::object(QStringLiteral("app.showDock")).has_value());
    EXPECT_EQ(systemCalls(QStringLiteral("registerLoginItem")), 0);
}

TEST_F(GeneralCardsTest, LoginSwitchRegistersAndUnregistersTheLoginItem)
{
    const auto card = shown<GeneralSection>();
    // The clicks only toggle, so the expected order, on and then off, holds only if the switch
    // starts off.
    ASSERT_FALSE(card->loginSwitch()->isChecked());
    clickWidget(*card->loginSwitch());
    EXPECT_EQ(system::loginItem().status(), LoginItemStatus::enabled);
    clickWidget(*card->loginSwitch());
    EXPECT_EQ(system::loginItem().status(), LoginItemStatus::notRegistered);
    EXPECT_THAT(logged(QStringLiteral("[GeneralSection]")),
                ElementsAre("[GeneralSection] 开机启动设置变更 enabled=true", "[GeneralSection] 开机启动设置变更 enabled=false"));
}

// The refusal puts the mirror back to the service's status, and that change applies once more.
TEST_F(GeneralCardsTest, RefusedLoginSwitchBacksOffAndAppliesOnceMore)
{
    refuse(QStringLiteral("registerLoginItem"), QStringLiteral("Operation not permitted"));
    const auto card = shown<GeneralSection>();
    clickWidget(*card->loginSwitch());
    EXPECT_FALSE(card->launchAtLogin());
    EXPECT_FALSE(card->loginSwitch()->isChecked());
    // The click asks for enabled=true, which is refused and logged as a failure. The mirror falls
    // back to false, and that change runs the apply step again with enabled=false, which succeeds
    // and logs the second line. Hence one register and one unregister call from a single click.
    EXPECT_THAT(logged(QStringLiteral("[GeneralSection]")),
                ElementsAre("[GeneralSection] 开机启动设置失败 enabled=true error=Operation not permitted",
                            "[GeneralSection] 开机启动设置变更 enabled=false"));
    EXPECT_EQ(systemCalls(QStringLiteral("registerLoginItem")), 1);
    EXPECT_EQ(systemCalls(QStringLiteral("unregisterLoginItem")), 1);
}

// Here the extra unregister call fails too. The mirror is already off and so is the service, so
// putting it back changes nothing and starts no third call.
TEST_F(GeneralCardsTest, RefusedExtraStepEndsThere)
{
    refuse(QStringLiteral("registerLoginItem"), QStringLiteral("refused"));
    refuse(QStringLiteral("unregisterLoginItem"), QStringLiteral("also refused"));
    const auto card = shown<GeneralSection>();
    clickWidget(*card->loginSwitch());
    EXPECT_FALSE(card->loginSwitch()->isChecked());
    EXPECT_EQ(systemCalls(QStringLiteral("registerLoginItem")), 1);
    EXPECT_EQ(systemCalls(QStringLiteral("unregisterLoginItem")), 1);
    EXPECT_EQ(logged(QStringLiteral("[GeneralSection]")).size(), 2);
}

TEST_F(GeneralCardsTest, LoginItemChangedOutsideShowsAtTheNextShowing)
{
    auto card = shown<GeneralSection>();
    card->hide();
    sim.setLoginItemStatus(LoginItemStatus::enabled);
    EXPECT_FALSE(card->loginSwitch()->isChecked()); // not looked at while away
    card->show();
    // Nothing settles between show() and this check, so the status must have been read by the time
    // show() returns.
    EXPECT_TRUE(card->loginSwitch()->isChecked());
    // A card built afresh reads it as well.
    sim.setLoginItemStatus(LoginItemStatus::notRegistered);
    // The right-hand side runs first: the new card is built and shown while the old one still
    // exists, and only then is the old one destroyed.
    card = shown<GeneralSection>();
    EXPECT_FALSE(card->loginSwitch()->isChecked());
}

TEST_F(GeneralCardsTest, IconSwitchesStoreThenPostOneNotificationPerChangeInOrder)
{
    std::vector<std::pair<QString, bool>> posted;
    auto& centre = notifications::defaultCenter();
    // Registered before the card is built, so a notification posted by the showing itself would
    // turn up in the list and break the exact match below. The name is copied into the lambda
    // because the loop variable is gone when the notification arrives.
    for (const QString& name : {kShowDockChanged, kShowStatusBarChanged})
        centre.addObserver(name, [&posted, name](const notifications::Notification& n) {
            // Stored before it is announced.
            const QString key = name == kShowDockChanged ? QStringLiteral("app.showDock") : QStringLiteral("app.showStatusBar");
            EXPECT_EQ(defaults::flag(key), n.object.asBool());
            posted.emplace_back(name, n.object.asBool().value_or(true));
        });
    const auto card = shown<GeneralSection>();
    clickWidget(*card->dockRow()->toggle());
    clickWidget(*card->statusBarRow()->toggle());
    clickWidget(*card->dockRow()->toggle());
    clickWidget(*card->dockRow()->toggle());
    // Both icons start on. The dock's three clicks give false, true, false, with the status bar's
    // single false after the first of them, so both end up off.
    EXPECT_THAT(posted, ElementsAre(std::pair(kShowDockChanged, false), std::pair(kShowStatusBarChanged, false),
                                    std::pair(kShowDockChanged, true), std::pair(kShowDockChanged, false)));
    // Both may be off.
    EXPECT_FALSE(GeneralSection::showDock());
    EXPECT_FALSE(GeneralSection::showStatusBar());
}

// --- Permissions ---

class PermissionCardTest : public GeneralCardsTest {
protected:
    // Granting one permission and not the other makes the two rows differ, so swapped rows would
    // show up in the expected values.
    void SetUp() override
    {
        GeneralCardsTest::SetUp();
        sim.setTrusted(true);
        sim.setScreenRecording(false);
    }
    // Returns the granted state in row order, accessibility first and screen recording second, and
    // checks along the way that each row offers either the badge or the button, not both. It asks
    // isHidden() rather than isVisible(), since the latter is false for every child of a card that
    // is itself not shown, and some tests look at such cards.
    static std::vector<bool> grantedRows(const PermissionManagementSection& card)
    {
        std::vector<bool> granted;
        for (const PermissionRow* row : card.rows()) {
            EXPECT_EQ(row->grantedBadge()->isHidden(), !row->granted());
            EXPECT_EQ(row->requestButton()->isHidden(), row->granted());
            granted.push_back(row->granted());
        }
        return granted;
    }
    void becomeActive() { notifications::defaultCenter().post(notifications::kApplicationDidBecomeActive); }
};

TEST_F(PermissionCardTest, ShowingChecksAndShowsGrantedOrTheRequestButton)
{
    // Built but not shown: accessibility is already granted in the simulation, yet both rows read
    // false until a showing runs the check.
    PermissionManagementSection card;
    EXPECT_THAT(grantedRows(card), ElementsAre(false, false)); // nothing checked before it shows
    const auto shownCard = shown<PermissionManagementSection>();
    EXPECT_THAT(grantedRows(*shownCard), ElementsAre(true, false));
    EXPECT_EQ(shownCard->rows()[0]->objectName(), "permission.accessibility");
    EXPECT_EQ(shownCard->rows()[1]->descriptionLabel()->text(), "用于在窗口切换器中生成窗口缩略图。");
    // The check made on showing counts as an automatic one, so the activation throttle is measured
    // from this moment.
    EXPECT_DOUBLE_EQ(shownCard->lastAutoRefresh(), dispatch::now());
}

TEST_F(PermissionCardTest, ActivationChecksOnlyMoreThanTwoSecondsAfterTheLastAutomaticCheck)
{
    const auto card = shown<PermissionManagementSection>();
    sim.setScreenRecording(true);
    // Exactly 2.0 seconds after the showing is still too early, as the limit is strict. The
    // further 0.01 makes it 2.01, and the next activation checks.
    env.advance(2.0);
    becomeActive();
    EXPECT_THAT(grantedRows(*card), ElementsAre(true, false));
    env.advance(0.01);
    becomeActive();
    EXPECT_THAT(grantedRows(*card), ElementsAre(true, true));
    // Hidden, the card no longer follows activation.
    card->hide();
    // Five seconds are well past the throttle, so only the hiding can explain why the withdrawn
    // permission goes unnoticed.
    sim.setTrusted(false);
    env.advance(5);
    becomeActive();
    EXPECT_THAT(grantedRows(*card), ElementsAre(true, true));
}

TEST_F(PermissionCardTest, RefreshChecksEveryTimeIgnoringTheThrottle)
{
    const auto card = shown<PermissionManagementSection>();
    const dispatch::Seconds lastAuto = card->lastAutoRefresh();
    sim.setScreenRecording(true);
    // No time has passed since the showing, so an activation here would be held back by the
    // throttle, while the button is not.
    clickWidget(*card->refreshButton());
    EXPECT_THAT(grantedRows(*card), ElementsAre(true, true));
    sim.setTrusted(false);
    clickWidget(*card->refreshButton());
    EXPECT_THAT(grantedRows(*card), ElementsAre(false, true));
    // A manual refresh leaves the time of the last automatic check alone, so it does not put off
    // the next check on activation.
    EXPECT_EQ(card->lastAutoRefresh(), lastAuto);
}

TEST_F(PermissionCardTest, FirstRequestPromptsLaterOnesOpenThePaneAndEachRechecksLater)
{
    auto card = shown<PermissionManagementSection>();
    clickWidget(*card->rows()[1]->requestButton());
    // The first request goes to the system's prompt and opens no settings pane.
    EXPECT_EQ(sim.captureAccess().promptCount(), 1);
    EXPECT_TRUE(sim.recorder().urlsOpened().isEmpty());
    sim.setScreenRecording(true);
    // The re-check is due 0.8 seconds after the request: at 0.79 the row still shows the old
    // state, and the last 0.01 brings the new one.
    env.advance(0.79);
    EXPECT_THAT(grantedRows(*card), ElementsAre(true, false));
    env.advance(0.01);
    EXPECT_THAT(grantedRows(*card), ElementsAre(true, true));

    sim.setScreenRecording(false);
    // Checks directly, without waiting or refreshing, so that the row loses its badge and offers
    // the request button again for the second click.
    card->check();
    clickWidget(*card->rows()[1]->requestButton());
    EXPECT_THAT(sim.recorder().urlsOpened(),
                ElementsAre("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
    // The page closes before the re-check: it runs into nothing.
    card.reset();
    // One second covers the 0.8 after the second click, so the pending re-check falls due with the
    // card already destroyed and must not touch it.
    env.advance(1);
}

TEST_F(PermissionCardTest, EmptyListShowsHeaderAndFooterOnly)
{
    // An explicitly empty list differs from a desktop without permissions: the header and footer
    // stay and no explaining line takes the place of the rows.
    const auto card = shown<PermissionManagementSection>(std::vector<AppPermission>{});
    EXPECT_TRUE(card->rows().empty());
    EXPECT_TRUE(card->rowGroup()->rows().empty());
    EXPECT_EQ(card->footerLabel()->text(), PermissionManagementSection::kFooter);
    EXPECT_NE(card->headerAccessory(), nullptr);
}

TEST_F(PermissionCardTest, ADesktopWithoutPermissionsSaysSoInOneLineAndOpensNoPane)
{
    installShippedTranslations();
    // In force before the card is built, since that decides between permission rows and the note,
    // and held in a named variable to the end because the last checks rely on it too.
    const CapabilityOverlay x11Like({{system::Capability::accessPermissions, false}});
    sim.setTrusted(false); // what the simulated world says no longer counts
    const auto card = shown<PermissionManagementSection>();
    EXPECT_TRUE(card->rows().empty());
    ASSERT_NE(card->noPermissionsNote(), nullptr);
    // rows() lists permission rows only, so it is empty while the row group holds one entry, the
    // note.
    EXPECT_EQ(card->rowGroup()->rows().size(), 1u);
    EXPECT_TRUE(card->noPermissionsNote()->isVisible());
    EXPECT_EQ(card->noPermissionsNote()->text(), PermissionManagementSection::kNoPermissionsText);
    EXPECT_TRUE(card->refreshButton()->isHidden());
    EXPECT_TRUE(card->footerLabel()->isHidden());
    // The card is already showing, so the note has to change its text in place.
    LocalizationObserver::setLanguage(AppLanguage::en);
    EXPECT_EQ(card->noPermissionsNote()->text(),
              "X11 asks for no permission: any program may read and act on other programs' windows.");
    LocalizationObserver::setLanguage(AppLanguage::system);

    // Anything that still sends the user to a pane sends them nowhere, and the log says why.
    permissions::openSystemSettings(AppPermission::accessibility);
    EXPECT_TRUE(sim.recorder().urlsOpened().isEmpty());
    EXPECT_THAT(logged(QStringLiteral("[AppPermission]")),
                ElementsAre("[AppPermission] 此桌面没有可授予的权限，不打开系统设置 permission=accessibility"));
}

// --- Language ---

TEST_F(GeneralCardsTest, LanguagePickerListsTenLanguagesAndAppliesAPickAtOnce)
{
    // The English texts expected after the pick come from these translations.
    installShippedTranslations();
    const auto card = shown<LanguageSection>();
    EXPECT_EQ(card->selectedLanguage(), AppLanguage::system);
    EXPECT_EQ(card->picker()->shownValue(), "system");
    QStringList labels;
    for (int i = 0; i < card->picker()->count(); ++i) labels << card->picker()->itemText(i);
    // Ten entries in a fixed order: the choice to follow the system, then nine languages, each
    // written in its own language.
    EXPECT_EQ(labels, QStringList({"跟随系统", "简体中文", "繁體中文", "English", "Français", "Русский", "Español",
                                   "العربية", "한국어", "日本語"}));

    card->picker()->choose(QStringLiteral("en"));
    EXPECT_EQ(defaults::string(QStringLiteral("app.language")), "en");
    EXPECT_EQ(defaults::stringArray(QStringLiteral("AppleLanguages")), QStringList({"en", "en"}));
    EXPECT_EQ(card->titleLabel()->text(), "Language & Region");
    EXPECT_EQ(card->picker()->itemText(0), "Follow System");
    EXPECT_EQ(card->picker()->shownValue(), "en");
    EXPECT_EQ(card->selectedLanguage(), AppLanguage::en);

    card->picker()->choose(QStringLiteral("system"));
    EXPECT_EQ(defaults::string(QStringLiteral("app.language")), "system");
    // Following the system is stored as a choice under the app's own key, but the AppleLanguages
    // override is removed rather than rewritten, so the system's language order applies again.
    EXPECT_FALSE(defaults::object(QStringLiteral("AppleLanguages")).has_value());
    EXPECT_EQ(card->selectedLanguage(), AppLanguage::system);
}

// --- Advanced ---

TEST_F(GeneralCardsTest, AdvancedSwitchesShowTheirDefaultsAndOnlyStore)
{
    const auto card = shown<AdvancedSection>();
    EXPECT_THAT(presentRowIds(*card), ElementsAre("app.logEnabled", "switcher.autoConfirmOnRelease", "replayGuide"));
    EXPECT_EQ(shownValues(*card).at("app.logEnabled"), "false");
    EXPECT_EQ(shownValues(*card).at("switcher.autoConfirmOnRelease"), "true");
    // The two switches start in opposite states, so one click on each leaves logging on and
    // automatic confirmation off.
    clickWidget(*card->logRow()->toggle());
    clickWidget(*card->autoConfirmRow()->toggle());
    EXPECT_EQ(defaults::flag(QStringLiteral("app.logEnabled")), true);
    EXPECT_FALSE(SwitcherSettings::autoConfirmOnRelease());
}

TEST_F(GeneralCardsTest, ReplayButtonGoesThroughTheLinkOnly)
{
    // The link is shared state, and the one installed below refers to a local counter, so the
    // earlier link is saved here and put back before the counter goes out of scope.
    const SettingsLink before = settingsLink();
    int replays = 0;
    installSettingsLink({.replayFirstLaunchGuide = [&replays] { ++replays; }});
    const auto card = shown<AdvancedSection>();
    clickWidget(*card->replayRow()->button());
    EXPECT_EQ(replays, 1);
    // The link is replaced after the card was built, and the second click no longer counts: the
    // button looks the link up when clicked and does not keep the one it started with.
    installSettingsLink({});
    clickWidget(*card->replayRow()->button()); // no link: nothing
    EXPECT_EQ(replays, 1);
    installSettingsLink(before);
}

// --- Ignored apps ---

class IgnoredAppsCardTest : public GeneralCardsTest {
protected:
    // The entry's fields go name, identifier, path, while the arguments start with the identifier.
    // For "com.example.mail" and "Mail" the path becomes /Applications/Mail.app.
    static GlobalIgnoredApp app(const QString& bundleID, const QString& name)
    {
        return {name, bundleID, QStringLiteral("/Applications/") + name + QStringLiteral(".app")};
    }
    static QStringList shownIds(const GlobalIgnoredAppsSection& card)
    {
        QStringList ids;
        for (const IgnoredAppRow* row : card.rows()) ids << row->app().bundleID;
        return ids;
    }
    // Writes the JSON bytes straight under the key instead of going through SwitcherSettings, so a
    // test decides exactly what the store holds, our own app's entry included.
    void storeRaw(const std::vector<GlobalIgnoredApp>& apps)
    {
        QJsonArray list;
        for (const GlobalIgnoredApp& a : apps) list.append(a.toJson());
        defaults::set(QStringLiteral("switcher.globalPanelIgnoredApps"),
                      platform::Value(QJsonDocument(list).toJson(QJsonDocument::Compact)));
    }
    QString own() const { return system::processInfo().bundleIdentifier; }
    // Handed to the cards and switched by the tests in place of a real picker. As a fixture member
    // it outlives the cards, which are locals of the test body.
    IgnoredAppsPickerFlag picker;
};

TEST_F(IgnoredAppsCardTest, NothingStoredShowsOurOwnAppAloneLocked)
{
    ASSERT_FALSE(own().isEmpty());
    const auto card = shown<GlobalIgnoredAppsSection>(picker);
    EXPECT_EQ(shownIds(*card), QStringList{own()});
    const IgnoredAppRow& row = *card->rows().front();
    EXPECT_TRUE(row.isOwnApp());
    // Our own row has no remove button at all, rather than a hidden one, so code going through the
    // rows must allow for null.
    EXPECT_EQ(row.removeButton(), nullptr);
    EXPECT_EQ(row.lock()->toolTip(), "默认忽略，不可移除");
    EXPECT_EQ(card->dottedLineCount(), 0);
    EXPECT_FALSE(card->emptyText()->isVisible());
}

TEST_F(IgnoredAppsCardTest, OwnEntryIsShownOnceAndRemovalRereadsTheStore)
{
    // Our own entry is stored in the middle on purpose: the card must show it first and once, with
    // the other apps following in stored order.
    storeRaw({app(QStringLiteral("com.example.mail"), QStringLiteral("Mail")), app(own(), QStringLiteral("Velmor")),
              app(QStringLiteral("com.example.notes"), QStringLiteral("Notes"))});
    const auto card = shown<GlobalIgnoredAppsSection>(picker);
    EXPECT_EQ(shownIds(*card), QStringList({own(), "com.example.mail", "com.example.notes"}));
    EXPECT_EQ(card->dottedLineCount(), 2);

    // Row 0 is our own app, so row 1 is the mail app.
    clickWidget(*card->rows()[1]->removeButton());
    env.settle();
    EXPECT_EQ(shownIds(*card), QStringList({own(), "com.example.notes"}));
    EXPECT_EQ(card->listRevision(), 1);
    card->removeIgnoredApp(QStringLiteral("com.example.gone"));
    card->removeIgnoredApp(QStringLiteral("com.example.notes"));
    EXPECT_EQ(shownIds(*card), QStringList{own()});
    // Each removal rereads the store and raises the revision, even the one for an identifier that
    // is not listed: mail makes 1, gone 2, notes 3. The remaining count in the log leaves our own
    // app out, so it is 1 after the mail app goes although our own entry was stored too.
    EXPECT_EQ(card->listRevision(), 3);
    EXPECT_THAT(logged(QStringLiteral("[GlobalIgnoredApps]")),
                ElementsAre("[GlobalIgnoredApps] 移除忽略 App bundleID=com.example.mail 剩余=1",
                            "[GlobalIgnoredApps] 移除忽略 App bundleID=com.example.gone 剩余=1",
                            "[GlobalIgnoredApps] 移除忽略 App bundleID=com.example.notes 剩余=0"));
    // The store ends up empty while the card still shows our own app, so that row does not depend
    // on a stored entry.
    EXPECT_TRUE(SwitcherSettings::storedGlobalIgnoredApps().empty());
}

TEST_F(IgnoredAppsCardTest, AddPresentsThePickerAndItsClosingRereads)
{
    const auto card = shown<GlobalIgnoredAppsSection>(picker);
    clickWidget(*card->addButton());
    EXPECT_TRUE(picker.isPresented());
    // Opening the picker rereads nothing; the closing does. That is why the new list is saved
    // before the flag goes back to false.
    EXPECT_EQ(card->listRevision(), 0);
    SwitcherSettings::saveGlobalIgnoredApps({app(QStringLiteral("com.example.mail"), QStringLiteral("Mail"))});
    picker.setPresented(false); // saved
    EXPECT_EQ(card->listRevision(), 1);
    EXPECT_EQ(shownIds(*card), QStringList({own(), "com.example.mail"}));
    picker.setPresented(true);
    picker.setPresented(false); // cancelled: reread all the same
    EXPECT_EQ(card->listRevision(), 2);
}

// A reread keeps the row of an app listed as before and makes one for a changed entry; the rows are
// laid out in the store's order.
TEST_F(IgnoredAppsCardTest, ARereadKeepsTheRowsOfUnchangedAppsInTheStoresOrder)
{
    const GlobalIgnoredApp mail = app(QStringLiteral("com.example.mail"), QStringLiteral("Mail"));
    const GlobalIgnoredApp notes = app(QStringLiteral("com.example.notes"), QStringLiteral("Notes"));
    const GlobalIgnoredApp maps = app(QStringLiteral("com.example.maps"), QStringLiteral("Maps"));
    SwitcherSettings::saveGlobalIgnoredApps({mail, notes, maps});
    const auto card = shown<GlobalIgnoredAppsSection>(picker);
    // A copy of the pointers, needed because the reread changes the card's list. The order here is
    // own app, mail, notes, maps.
    const std::vector<IgnoredAppRow*> before = card->rows();

    // The identifier stays and only the name changes, so a row kept by identifier alone would go
    // on showing the old name.
    GlobalIgnoredApp renamed = mail;
    renamed.name = QStringLiteral("Mail Beta");
    SwitcherSettings::saveGlobalIgnoredApps({maps, renamed, notes});
    picker.setPresented(true);
    picker.setPresented(false);
    // Forces the layout pass at once; the y positions compared at the end would otherwise still be
    // those from before the reread.
    card->list()->widget()->layout()->activate();

    const std::vector<IgnoredAppRow*>& after = card->rows();
    EXPECT_EQ(shownIds(*card), QStringList({own(), "com.example.maps", "com.example.mail", "com.example.notes"}));
    EXPECT_EQ(after[0], before[0]);
    // Maps moves from index 3 to 1 and notes from 2 to 3, both with their old row objects. Only
    // index 2, the renamed mail app, gets a new row.
    EXPECT_EQ(after[1], before[3]);
    EXPECT_EQ(after[3], before[2]);
    EXPECT_NE(after[2], before[1]);
    EXPECT_EQ(after[2]->nameLabel()->text(), "Mail Beta");
    EXPECT_EQ(card->dottedLineCount(), 3);
    // The order of rows() says nothing about the layout, so the positions on the card are checked
    // as well.
    for (size_t i = 1; i < after.size(); ++i) EXPECT_GT(after[i]->y(), after[i - 1]->y());
}

TEST_F(IgnoredAppsCardTest, UnreadableStoreShowsOurOwnAppAlone)
{
    // Bytes that do not parse as JSON give the same card as an empty store.
    defaults::set(QStringLiteral("switcher.globalPanelIgnoredApps"), platform::Value(QByteArray("not json")));
    const auto card = shown<GlobalIgnoredAppsSection>(picker);
    EXPECT_EQ(shownIds(*card), QStringList{own()});
}

// Cards look their texts up again in place; their state stays.
TEST_F(IgnoredAppsCardTest, CardsRetranslateInPlaceKeepingTheirState)
{
    installShippedTranslations();
    sim.setTrusted(true);
    sim.setScreenRecording(false);
    const auto ignored = shown<GlobalIgnoredAppsSection>(picker);
    // Removing an app that is not listed only serves to raise the revision to 1. Finding 1 again
    // after the language change shows that the card was neither built anew nor made to reread.
    ignored->removeIgnoredApp(QStringLiteral("com.example.none"));
    const auto general = shown<GeneralSection>();
    const auto permissions = shown<PermissionManagementSection>();
    LocalizationObserver::setLanguage(AppLanguage::en);
    EXPECT_EQ(ignored->listRevision(), 1);
    EXPECT_EQ(ignored->rows().front()->lock()->toolTip(), "Ignored by default, cannot be removed");
    EXPECT_EQ(general->titleLabel()->text(), "General");
    EXPECT_EQ(permissions->rows()[1]->requestButton()->text(), "Request");
    // The result of the check made on showing must survive the change of language, with
    // accessibility still the one permission granted.
    EXPECT_EQ(permissions->granted(), std::set<AppPermission>{AppPermission::accessibility});
    LocalizationObserver::setLanguage(AppLanguage::system);
}

} // namespace
} // namespace velmor::test
