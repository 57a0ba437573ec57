/*
 * Drives the dialog that adds or edits a launcher app, against the shared store in a simulated
 * environment. The fixture seeds and saves four entries; tests then open a dialog on a route, pick
 * an app through the router's callback, record a key, and save or cancel. Results are read from
 * the store, the log and a count of dismissals. Where saving matters, a newly built store is
 * compared with the shared one, which shows that the change reached storage and not just memory.
 */
#include "main-window/AddAppDialog.h"

#include "launcher/DockAppStore.h"
#include "launcher/DockAutoListenManager.h"
#include "launcher/DockLaunchHotkeyManager.h"
#include "main-window/AppRouter.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/events/ModifierFlags.h"
#include "platform/screens/SystemFont.h"
#include "services/AppLanguage.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"
#include "ui-kit/HotkeyRecordField.h"

#include <QFontMetricsF>

#include <gmock/gmock.h>

namespace velmor::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

// The name is the last section of the ID, so com.apple.mail becomes mail at
// /Applications/mail.app. No key is set here; tests that need one set it themselves.
DockApp entry(const QString& id, DockApp::Source source = DockApp::Source::manual, double dateAdded = 0)
{
    DockApp a;
    a.bundleID = id;
    a.name = id.section(QLatin1Char('.'), -1);
    a.path = QStringLiteral("/Applications/%1.app").arg(a.name);
    a.source = source;
    a.dateAdded = dateAdded;
    return a;
}

// Keeps the list's order, so comparing the result checks positions as well as membership.
QStringList idsOf(const std::vector<DockApp>& apps)
{
    QStringList ids;
    for (const DockApp& a : apps) ids << a.bundleID;
    return ids;
}

// The launcher holds a batch entry, an auto entry and two manual ones (dated 10 and 20).
class AddAppDialogTest : public SimTest {
protected:
    AddAppDialogTest()
    {
        ensureQtApplication();
        sim.addDisplay({});
        sim.addSpace({});
        env.settle();
        DockApp autoEntry = entry("com.apple.Notes", DockApp::Source::auto_);
        // entry() does not set this mark. The editing tests depend on it to see when an edit keeps
        // the mark and when it drops it.
        autoEntry.autoOwned = true;
        store().assignApps({entry("com.apple.mail", DockApp::Source::batch), autoEntry,
                            entry("com.apple.Safari", DockApp::Source::manual, 10),
                            entry("com.apple.Music", DockApp::Source::manual, 20)});
        store().save();
    }

    std::unique_ptr<AddAppDialog> open(AddAppRoute route)
    {
        // The callback only counts, so the dialog object outlives its own dismissal and can still
        // be queried after a save.
        return std::make_unique<AddAppDialog>(std::move(route), store(), router, [this] { ++dismissed; });
    }
    // Picks an app as the picker hands it over.
    void pick(AddAppDialog& dialog, const QString& id, const QString& path = {})
    {
        // This has to come first: it presents the picker and installs onAppPicked, as the two
        // assertions confirm. A failed ASSERT here leaves only this helper, not the calling test.
        dialog.chooseApp();
        ASSERT_TRUE(router.appPickerPresented());
        ASSERT_TRUE(router.onAppPicked);
        // The check is isNull, not isEmpty: an omitted path gets a default built from the ID,
        // while an empty but non-null string is passed on as it is.
        router.onAppPicked(path.isNull() ? QStringLiteral("/Applications/%1.app").arg(id.section('.', -1)) : path,
                           id.section('.', -1), id);
        // Both the flag and the callback are reset, so the assertions in a later pick can't
        // succeed on what this one left behind.
        router.setAppPickerPresented(false);
        router.onAppPicked = nullptr;
    }
    // Returns the first match, or null when no entry has the ID. The pointer leads into the
    // store's own vector, so look the entry up again after anything that changes the list.
    const DockApp* stored(const QString& id) const
    {
        for (const DockApp& a : DockAppStore::shared().apps)
            if (a.bundleID == id) return &a;
        return nullptr;
    }
    static DockAppStore& store() { return DockAppStore::shared(); }

    AppRouter router;
    int dismissed = 0;
};

TEST_F(AddAppDialogTest, AnEmptyFormCannotSaveAndAPickFillsTheAppKeepingTheRecordedKey)
{
    auto dialog = open(AddAppRoute::manual());
    EXPECT_TRUE(dialog->appName().isEmpty());
    EXPECT_FALSE(dialog->canSave());
    EXPECT_FALSE(dialog->recordField().isRecording());
    // The key is recorded before an app is chosen, so the same ⌥K after the pick shows that
    // filling in the app leaves the key alone.
    dialog->hotkeyRecorded(40, events::kOptionFlag);
    EXPECT_EQ(dialog->hotkeyDisplay(), QStringLiteral("⌥K"));
    pick(*dialog, "com.apple.Maps");
    EXPECT_EQ(dialog->appName(), QStringLiteral("Maps"));
    EXPECT_EQ(dialog->appPath(), QStringLiteral("/Applications/Maps.app"));
    EXPECT_EQ(dialog->hotkeyDisplay(), QStringLiteral("⌥K"));
    // The owner string is "app." followed by the picked bundle ID, so the pick has to update the
    // field's inputs as well as the name and path.
    EXPECT_EQ(dialog->recordField().inputs().ignoreOwner, QStringLiteral("app.com.apple.Maps"));
    EXPECT_TRUE(dialog->canSave());
    // Code, modifiers and text must go back together, or a later save could store part of the old
    // ⌥K.
    dialog->hotkeyCleared();
    EXPECT_EQ(dialog->hotkeyCode(), 0);
    EXPECT_EQ(dialog->hotkeyModifiers(), 0u);
    EXPECT_TRUE(dialog->hotkeyDisplay().isEmpty());
}

TEST_F(AddAppDialogTest, DuplicateLineAndSaveFollowThePickedApp)
{
    struct Case {
        const char* name;
        AddAppRoute route;
        const char* picked;
        const char* path;
        bool duplicate;
        bool canSave;
    };
    // An app is a duplicate when the launcher already holds its ID, except for the entry being
    // edited. Editing Safari and picking Safari again is therefore allowed, while picking mail in
    // that same edit is not. The path is a separate condition: the last case is no duplicate and
    // still can't be saved.
    const Case cases[] = {
        {"new app", AddAppRoute::manual(), "com.apple.Maps", "/Applications/Maps.app", false, true},
        {"app already added", AddAppRoute::manual(), "com.apple.Safari", "/Applications/Safari.app", true, false},
        {"edit re-picks its own app", AddAppRoute::edit(entry("com.apple.Safari")), "com.apple.Safari", "/x.app", false, true},
        {"edit picks another added app", AddAppRoute::edit(entry("com.apple.Safari")), "com.apple.mail", "/x.app", true, false},
        {"no path", AddAppRoute::manual(), "com.apple.Maps", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new dialog but shares the store. The seeded list stays valid through
        // the loop because no case completes a save: the savable ones only check the flag.
        auto dialog = open(c.route);
        pick(*dialog, c.picked, c.path);
        EXPECT_EQ(dialog->isDuplicate(), c.duplicate);
        EXPECT_EQ(dialog->canSave(), c.canSave);
        // A disabled Save stores nothing and stays open.
        if (!c.canSave) {
            dialog->click(dialog->saveButtonFrame().center());
            EXPECT_EQ(dismissed, 0);
        }
    }
}

TEST_F(AddAppDialogTest, OnlyAPresetStartsRecordingAndFillsTheAppAtOnce)
{
    // A preset already names its app, so only the key is left to enter and recording starts on
    // construction.
    auto preset = open(AddAppRoute::preset("Maps", "com.apple.Maps", "/Applications/Maps.app"));
    EXPECT_TRUE(preset->recordField().isRecording());
    EXPECT_EQ(preset->bundleID(), QStringLiteral("com.apple.Maps"));
    EXPECT_TRUE(preset->hotkeyDisplay().isEmpty());
    // Destroys the first dialog while its field is still recording, so that the edit dialog is
    // opened without it.
    preset.reset();
    DockApp edited = entry("com.apple.Safari", DockApp::Source::manual, 10);
    edited.keyCode = 1;
    edited.modifiers = events::kCommandFlag;
    edited.keyDisplay = QStringLiteral("⌘S");
    auto edit = open(AddAppRoute::edit(edited));
    EXPECT_FALSE(edit->recordField().isRecording());
    EXPECT_EQ(edit->hotkeyDisplay(), QStringLiteral("⌘S"));
    // The stored text has to reach the record field's inputs too, not only the dialog's own value.
    EXPECT_EQ(edit->recordField().inputs().displayText, QStringLiteral("⌘S"));
    // The temporary dialog lives until the end of the full expression, long enough for its field
    // to be read.
    EXPECT_FALSE(open(AddAppRoute::manual())->recordField().isRecording());
}

TEST_F(AddAppDialogTest, AddingAppendsAManualEntryDatedNowSavesRegistersAndLogs)
{
    auto dialog = open(AddAppRoute::manual());
    pick(*dialog, "com.apple.Maps");
    dialog->hotkeyRecorded(46, events::kCommandFlag | events::kShiftFlag);
    dialog->saveApp();
    EXPECT_EQ(dismissed, 1);
    // The four seeded entries keep their order and the new one goes last, which is what lets
    // back() below find it.
    EXPECT_EQ(idsOf(store().apps),
              (QStringList{"com.apple.mail", "com.apple.Notes", "com.apple.Safari", "com.apple.Music", "com.apple.Maps"}));
    // This reference leads into the store's vector, so it must not be used after the second save
    // below, which adds another entry.
    const DockApp& added = store().apps.back();
    EXPECT_EQ(added.source, DockApp::Source::manual);
    // Nothing advances the clock between the save and this check, so the current time can be
    // compared with the stored date.
    EXPECT_DOUBLE_EQ(added.dateAdded, dispatch::now());
    EXPECT_FALSE(added.autoOwned);
    EXPECT_EQ(added.keyCode, 46);
    EXPECT_EQ(added.keyDisplay, QStringLiteral("⇧⌘M"));
    EXPECT_EQ(idsOf(DockAppStore().apps), idsOf(store().apps)); // saved
    // The list of tokens has a slot for each of the five apps, though entry() gave the four seeded
    // ones no key. Maps is last in the store, so its registration is expected in the last slot.
    ASSERT_EQ(DockLaunchHotkeyManager::shared().tokens.size(), 5u);
    EXPECT_TRUE(DockLaunchHotkeyManager::shared().tokens.back().has_value());
    EXPECT_THAT(env.logLines(), Contains(QStringLiteral("新增应用：Maps（com.apple.Maps）快捷键：⇧⌘M")));

    // Without a key: nothing recorded, "无" in the line.
    auto keyless = open(AddAppRoute::manual());
    pick(*keyless, "com.apple.Photos");
    keyless->saveApp();
    EXPECT_EQ(stored("com.apple.Photos")->keyDisplay, QString());
    EXPECT_EQ(stored("com.apple.Photos")->modifiers, 0u);
    EXPECT_THAT(env.logLines(), Contains(QStringLiteral("新增应用：Photos（com.apple.Photos）快捷键：无")));
}

TEST_F(AddAppDialogTest, AnAppAddedMeanwhileClosesWithoutAddingAndCancelStoresNothing)
{
    auto dialog = open(AddAppRoute::manual());
    pick(*dialog, "com.apple.Maps");
    ASSERT_TRUE(dialog->canSave());
    // The changed copy plays the part of something else adding Maps while the dialog is open with
    // Maps already picked.
    std::vector<DockApp> meanwhile = store().apps;
    meanwhile.push_back(entry("com.apple.Maps", DockApp::Source::manual, 30));
    store().assignApps(meanwhile);
    // Save was enabled as the user saw it.
    dialog->saveApp();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(store().apps, meanwhile);

    auto cancelled = open(AddAppRoute::edit(entry("com.apple.Safari", DockApp::Source::manual, 10)));
    cancelled->hotkeyRecorded(1, events::kCommandFlag);
    cancelled->click(cancelled->cancelButtonFrame().center());
    // The count goes from 1 to 2, so cancelling closes the dialog as well, and the key just
    // recorded is dropped.
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(store().apps, meanwhile);
}

// Editing: the entry keeps its place in the order the store gives, an auto entry turns manual.
TEST_F(AddAppDialogTest, EditingRewritesTheEntryBySourceAndReordersTheList)
{
    // edited is the entry that is opened and picked is the app chosen in it; the other fields are
    // the expected outcome. When datedNow is true, date is not read.
    struct Case {
        const char* name;
        const char* edited;
        const char* picked;
        DockApp::Source source;
        bool datedNow;
        double date;
        bool autoOwned;
        QStringList order;
        bool autoListenOff;
    };
    // Editing the auto entry makes it manual and dates it now, so Notes moves from second place to
    // behind Music, which is dated 20. It keeps autoOwned if the app stays the same and loses it
    // when Maps is picked instead. The batch and manual entries keep their source, date and place,
    // and leave auto-listen on.
    const Case cases[] = {
        {"auto entry, same app", "com.apple.Notes", "com.apple.Notes", DockApp::Source::manual, true, 0, true,
         {"com.apple.mail", "com.apple.Safari", "com.apple.Music", "com.apple.Notes"}, true},
        {"auto entry, another app", "com.apple.Notes", "com.apple.Maps", DockApp::Source::manual, true, 0, false,
         {"com.apple.mail", "com.apple.Safari", "com.apple.Music", "com.apple.Maps"}, true},
        {"batch entry", "com.apple.mail", "com.apple.mail", DockApp::Source::batch, false, 0, false,
         {"com.apple.mail", "com.apple.Notes", "com.apple.Safari", "com.apple.Music"}, false},
        {"manual entry", "com.apple.Safari", "com.apple.Safari", DockApp::Source::manual, false, 10, false,
         {"com.apple.mail", "com.apple.Notes", "com.apple.Safari", "com.apple.Music"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case saves into the shared store, so the seeded list is rebuilt every time. Without
        // this, the second case would no longer find Notes as an auto entry.
        DockApp autoEntry = entry("com.apple.Notes", DockApp::Source::auto_);
        autoEntry.autoOwned = true;
        store().assignApps({entry("com.apple.mail", DockApp::Source::batch), autoEntry,
                            entry("com.apple.Safari", DockApp::Source::manual, 10),
                            entry("com.apple.Music", DockApp::Source::manual, 20)});
        // Auto-listen has to be on before the edit, or the cases that expect it to end up off
        // would prove nothing.
        store().setAutoListenEnabled(true);
        env.advance(5);
        const DockApp* before = stored(c.edited);
        ASSERT_NE(before, nullptr);
        // before leads into the list that saveApp rewrites. It is read here for the last time, and
        // the result is looked up afresh afterwards.
        auto dialog = open(AddAppRoute::edit(*before));
        pick(*dialog, c.picked);
        dialog->hotkeyRecorded(2, events::kControlFlag);
        ASSERT_TRUE(dialog->canSave());
        dialog->saveApp();
        EXPECT_EQ(idsOf(store().apps), c.order);
        EXPECT_EQ(idsOf(DockAppStore().apps), c.order); // saved
        // Looked up by the picked ID, since an entry changed from Notes to Maps is no longer found
        // under Notes.
        const DockApp* after = stored(c.picked);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->source, c.source);
        EXPECT_DOUBLE_EQ(after->dateAdded, c.datedNow ? dispatch::now() : c.date);
        EXPECT_EQ(after->autoOwned, c.autoOwned);
        EXPECT_EQ(after->keyDisplay, QStringLiteral("⌃D"));
        EXPECT_EQ(store().autoListenEnabled, !c.autoListenOff);
        // The third placeholder takes the auto-listen clause for the two auto cases and nothing
        // for the others, so a batch or manual edit must log a line that ends after the key.
        const QString line = QStringLiteral("修改应用：%1（%2）快捷键：⌃D%3")
                                 .arg(after->name, after->bundleID, c.autoListenOff ? QStringLiteral("，自动监听已自动关闭") : QString());
        EXPECT_THAT(env.logLines(), Contains(line));
    }
}

TEST_F(AddAppDialogTest, EditingAnAutoEntryWithAutoListenAlreadyOffStillSaysSo)
{
    store().setAutoListenEnabled(false);
    auto dialog = open(AddAppRoute::edit(*stored("com.apple.Notes")));
    // Nothing is picked or recorded, so the app comes from the route alone. The line mentions
    // auto-listen because the entry was an auto one, not because the switch changed; the manager's
    // own stop message must be absent, as there was nothing to stop.
    dialog->saveApp();
    EXPECT_FALSE(store().autoListenEnabled);
    EXPECT_THAT(env.logLines(), Contains(QStringLiteral("修改应用：Notes（com.apple.Notes）快捷键：无，自动监听已自动关闭")));
    EXPECT_THAT(env.logLines(), Not(Contains(QStringLiteral("[DockAutoListenManager] 自动监听已停止（自动条目保留）"))));
}

TEST_F(AddAppDialogTest, EditingAnEntryGoneMeanwhileClosesUnchanged)
{
    auto dialog = open(AddAppRoute::edit(*stored("com.apple.Safari")));
    // Safari is taken out behind the open dialog, so saving finds no entry to rewrite. The
    // expected list is the one without Safari: the edit must not bring the entry back.
    std::vector<DockApp> without = store().apps;
    std::erase_if(without, [](const DockApp& a) { return a.bundleID == QStringLiteral("com.apple.Safari"); });
    store().assignApps(without);
    dialog->hotkeyRecorded(1, events::kCommandFlag);
    dialog->saveApp();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(store().apps, without);
}

// Right to left (Arabic), the dialog is mirrored as the main view is: the choose button at the app
// row's left end, Save leftmost in the footer; a click lands on what is drawn there.
TEST_F(AddAppDialogTest, RightToLeftTheRowAndTheFooterAreMirroredAndClickedWhereDrawn)
{
    auto dialog = open(AddAppRoute::manual());
    dialog->setLayoutDirection(Qt::RightToLeft);
    // The insets are measured from the left once mirrored: the choose button starts 10 inside the
    // app row, and Save starts 20 from the dialog's edge.
    EXPECT_EQ(dialog->chooseButtonFrame().left(), dialog->appRowFrame().left() + 10);
    EXPECT_EQ(dialog->saveButtonFrame().left(), 20);
    EXPECT_LT(dialog->saveButtonFrame().right(), dialog->cancelButtonFrame().left());

    dialog->click(dialog->chooseButtonFrame().center());
    EXPECT_TRUE(router.appPickerPresented());
    // The flag is set back so that the assertion in pick() shows the picker being presented again,
    // not still open from this click.
    router.setAppPickerPresented(false);
    pick(*dialog, "com.apple.Maps");
    dialog->click(dialog->saveButtonFrame().center());
    EXPECT_TRUE(dialog->didSave());
    EXPECT_NE(stored("com.apple.Maps"), nullptr);
}

// The buttons' titles are longer in some languages than in Chinese ("Enregistrer", "Choisir une
// app..."): each button is as wide as its title needs, and they still stand apart inside the dialog.
TEST_F(AddAppDialogTest, EveryButtonHoldsItsWholeTitleInEveryShippedLanguage)
{
    installShippedTranslations();
    // Titles are measured in the 13-point normal system font. The comparison below only means
    // something while the buttons draw in that same font.
    const QFontMetricsF metrics(screens::systemFont(13, QFont::Normal));
    for (const char* code : kShippedLanguageCodes) {
        SCOPED_TRACE(code);
        LocalizationObserver::setLanguage(*appLanguageFromRaw(QLatin1String(code)));
        // The language is switched and settled before the dialog is opened, so each dialog is laid
        // out from the start with the titles being measured.
        env.settle();
        const auto dialog = open(AddAppRoute::manual());
        // The titles are looked up by their Chinese source text after the switch, so L returns the
        // wording of the language under test.
        const struct {
            QRectF frame;
            QString title;
        } buttons[] = {{dialog->chooseButtonFrame(), L(QStringLiteral("选择应用..."))},
                       {dialog->cancelButtonFrame(), L(QStringLiteral("取消"))},
                       {dialog->saveButtonFrame(), L(QStringLiteral("保存"))}};
        for (const auto& [frame, title] : buttons) EXPECT_LE(metrics.horizontalAdvance(title), frame.width()) << title.toStdString();
        EXPECT_TRUE(dialog->appRowFrame().contains(dialog->chooseButtonFrame()));
        EXPECT_LT(dialog->cancelButtonFrame().right(), dialog->saveButtonFrame().left());
        EXPECT_GE(dialog->cancelButtonFrame().left(), 20);
        EXPECT_LE(dialog->saveButtonFrame().right(), AddAppDialog::kSize.width() - 20);
    }
    // The language is set through a static call and is not tied to the fixture, so it is put back
    // for later tests. A failed EXPECT above doesn't end the test, so this line is still reached.
    LocalizationObserver::setLanguage(AppLanguage::system);
}

} // namespace
} // namespace velmor::test
