// The X11 session's own answers to the system questions: its languages from the locale variables
// (followed by the interface's "follow the system" choice), our identity as our desktop entry's
// id, and no Mac Dock or preference domains. Over the simulated desktop; needs no display.

#include "platform/system/System.h"
#include "platform/x11/SessionLanguages.h"
#include "platform/x11/SessionSystem.h"
#include "services/AppLanguage.h"
#include "services/GlobalIgnoredApp.h"
#include "support/DockTestWorld.h"
#include "support/SimEnvironment.h"

#include <gtest/gtest.h>

#include <map>

namespace velmor::x11 {

namespace {

using Variables = std::map<std::string, QString>;

// The map is copied into the returned function, so the reader still works once a caller's
// temporary map, such as the one in installSession({}), is gone. A name the map lacks reads as a
// null QString; the process's real environment is not consulted.
EnvironmentReader readerOf(const Variables& variables)
{
    return [variables](const char* name) {
        auto it = variables.find(name);
        return it == variables.end() ? QString() : it->second;
    };
}

// The rows fix the ranking LANGUAGE, LC_ALL, LC_MESSAGES, LANG, and the search stops at the first
// one set: with LC_ALL at C.UTF-8 the answer is English although LANG names Chinese. Duplicates
// are judged after the codeset is dropped, so fr_FR:fr_FR.UTF-8:fr becomes fr-FR, fr-FR, fr and
// ends as fr-FR, fr.
TEST(SessionLanguages, TheFirstSetVariableWinsAndCMeansEnglish)
{
    const struct {
        const char* what;
        Variables variables;
        QStringList languages;
    } cases[] = {
        {"nothing set", {}, {"en"}},
        {"LANG alone", {{"LANG", "de_DE.UTF-8"}}, {"de-DE"}},
        {"LC_MESSAGES over LANG", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr-FR"}},
        {"LC_ALL over LC_MESSAGES", {{"LC_ALL", "ru_RU.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"ru-RU"}},
        {"LANGUAGE's list over all", {{"LANGUAGE", "zh_TW:ja"}, {"LC_ALL", "ru_RU.UTF-8"}}, {"zh-TW", "ja"}},
        {"an empty variable is not set", {{"LANGUAGE", ""}, {"LANG", "es_ES.UTF-8"}}, {"es-ES"}},
        {"C", {{"LANG", "C"}}, {"en"}},
        {"C with a codeset", {{"LC_ALL", "C.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, {"en"}},
        {"POSIX", {{"LANG", "POSIX"}}, {"en"}},
        {"codeset and modifier dropped", {{"LANG", "sr_RS.UTF-8@latin"}}, {"sr-RS"}},
        {"duplicates once", {{"LANGUAGE", "fr_FR:fr_FR.UTF-8:fr"}}, {"fr-FR", "fr"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sessionLanguages(readerOf(c.variables)), c.languages);
    }
}

// A non-null previous means a session is installed, and names the service it displaced. A test
// that installs twice must put previous back in between, or the second session would be built over
// the first.
class SessionSystemTest : public test::SimTest {
protected:
    // The caller owns the session while system::install gets a raw pointer, so the result must be
    // kept for as long as the test asks system questions. The default ownEntry stands for a
    // program with no desktop entry installed.
    std::unique_ptr<SessionSystem> installSession(const Variables& variables, std::optional<QString> ownEntry = std::nullopt)
    {
        SessionSystem::Options options;
        options.executablePath = QStringLiteral("/opt/velmor/bin/velmor");
        options.ownEntryPath = [ownEntry] { return ownEntry; };
        options.environment = readerOf(variables);
        auto session = std::make_unique<SessionSystem>(system::service(), std::move(options));
        previous = system::install(session.get());
        return session;
    }
    void TearDown() override
    {
        if (previous) system::install(previous);
    }
    system::Service* previous = nullptr;
};

TEST_F(SessionSystemTest, FollowingTheSystemSpeaksTheSessionsLanguage)
{
    // The simulated world prefers Simplified Chinese: the session's own variables must win.
    const struct {
        Variables variables;
        AppLanguage language;
    } cases[] = {
        {{{"LANG", "en_US.UTF-8"}}, AppLanguage::en},
        {{{"LANG", "C.UTF-8"}}, AppLanguage::en},
        {{}, AppLanguage::en},
        {{{"LANG", "zh_TW.UTF-8"}}, AppLanguage::zhHant},
        {{{"LANG", "zh_CN.UTF-8"}}, AppLanguage::zhHans},
        {{{"LANGUAGE", "de:fr"}, {"LANG", "de_DE.UTF-8"}}, AppLanguage::fr}, // no German shipped: the next one
        {{{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "ko_KR.UTF-8"}}, AppLanguage::ja},
    };
    for (const auto& c : cases) {
        auto session = installSession(c.variables);
        // Read after the install, so a failing row is named by the languages its own session
        // reports.
        SCOPED_TRACE(system::preferredLanguages().join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(resolvedSystemLanguage(), c.language);
        // This row's session is destroyed at the end of the loop body, so the service beneath must
        // be back in force before that. Clearing previous keeps TearDown from installing it a
        // second time.
        system::install(previous);
        previous = nullptr;
    }
}

TEST_F(SessionSystemTest, OurIdentityIsOurDesktopEntryNeverATemporaryPath)
{
    {
        auto session = installSession({}, QStringLiteral("/usr/share/applications/velmor.desktop"));
        const auto own = GlobalIgnoredApp::currentApp();
        ASSERT_TRUE(own);
        // The id is the entry's file name without its folder and its .desktop ending.
        EXPECT_EQ(own->bundleID, QStringLiteral("velmor"));
        EXPECT_EQ(own->path, QStringLiteral("/usr/share/applications/velmor.desktop"));
        system::install(previous);
        previous = nullptr;
    }
    // Without an installed entry the program stands for us, under the same id.
    auto session = installSession({});
    const auto own = GlobalIgnoredApp::currentApp();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->bundleID, QStringLiteral("velmor"));
    EXPECT_EQ(own->path, QStringLiteral("/opt/velmor/bin/velmor"));
}

TEST_F(SessionSystemTest, ThereIsNoDockToFollow)
{
    // The simulated Dock is filled and shown to answer first, so the two refusals below come from
    // the session itself and not from a world without a Dock.
    ASSERT_TRUE(test::writeDockApps(sim, {QStringLiteral("Mail")}));
    EXPECT_TRUE(system::supports(system::Capability::systemDock));
    EXPECT_TRUE(system::service().synchronizePreferences(QStringLiteral("com.apple.dock")));
    auto session = installSession({});
    EXPECT_FALSE(system::supports(system::Capability::systemDock));
    EXPECT_FALSE(system::service().synchronizePreferences(QStringLiteral("com.apple.dock")));
}

} // namespace

} // namespace velmor::x11
