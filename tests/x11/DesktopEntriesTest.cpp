// The desktop entries: how an Exec line becomes a command (quoting and escapes resolved, field
// codes dropped), and which entries the installed applications are, read from data folders of the
// test's own. Needs no display.

#include "platform/x11/DesktopEntries.h"
#include "platform/Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmor::x11 {

namespace {

// A field code standing alone leaves no argument, while one inside an argument leaves the rest of
// it: %F vanishes, --file=%f becomes --file=. An explicit "" still counts as an empty argument, so
// empty results cannot simply be filtered out. An unclosed quote voids the whole line.
TEST(DesktopEntryExec, QuotingEscapesAndFieldCodes)
{
    const struct {
        const char* exec;
        QStringList arguments;
    } cases[] = {
        {"xterm", {"xterm"}},
        {"  gedit   --new-window  ", {"gedit", "--new-window"}},
        {"firefox %u", {"firefox"}},
        {"app --file=%f -x", {"app", "--file=", "-x"}},
        {"app %F %i %c %k", {"app"}},
        {"\"/opt/My App/run\" --name \"a \\\"b\\\"\"", {"/opt/My App/run", "--name", "a \"b\""}},
        {"printf 100%%", {"printf", "100%"}},
        {"app \"\"", {"app", ""}},
        {"", {}},
        {"\"unclosed quote", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(execArguments(QString::fromUtf8(c.exec)), c.arguments) << c.exec;
}

// Data folders of the test's own: "home" first, then "system".
class InstalledApplications : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test writes below an
        // invalid root.
        ASSERT_TRUE(root.isValid());
        // The order is the precedence: an id found in the first folder hides the same id in the
        // second. Neither folder is created here; write() makes them as needed, so a test that
        // only fills "system" also covers a missing "home".
        environment.applicationFolders = {folder(QStringLiteral("home")), folder(QStringLiteral("system"))};
        environment.currentDesktops = {QStringLiteral("XFCE")};
        environment.searchPath = {folder(QStringLiteral("bin"))};
        QDir().mkpath(folder(QStringLiteral("bin")));
    }
    QString folder(const QString& name) const { return root.filePath(name); }
    // Writes `text` as <folder>/<relative>; its path.
    QString write(const QString& base, const QString& relative, const QByteArray& text) const
    {
        const QString path = QDir(folder(base)).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile does not create parent folders, hence the mkpath before it. The file is flushed
        // and closed when it goes out of scope, before the caller can scan the folder.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QString entry(const QString& base, const QString& relative, const QByteArray& keys) const
    {
        // The keys land in the [Desktop Entry] group, after a valid Type and Exec. A test that
        // needs another group or type calls write() instead.
        return write(base, relative, "[Desktop Entry]\nType=Application\nExec=true\n" + keys);
    }
    QStringList ids() const
    {
        QStringList out;
        // Each call scans the folders anew and keeps the order of the result, which the tests rely
        // on.
        for (const DesktopEntry& e : installedApplications(environment)) out << e.id;
        return out;
    }

    QTemporaryDir root;
    DesktopEntryEnvironment environment;
};

TEST_F(InstalledApplications, TheFirstEntryOfAnIdWinsAndTheMenuRulesHold)
{
    const QString alpha = entry("home", "alpha.desktop", "Name=Alpha Home\nIcon=alpha\n");
    entry("system", "alpha.desktop", "Name=Alpha System\n");
    // A user's Hidden entry removes the system's entry of that id.
    entry("home", "removed.desktop", "Name=Removed\nHidden=true\n");
    entry("system", "removed.desktop", "Name=Removed\n");
    entry("system", "nodisplay.desktop", "Name=Helper\nNoDisplay=true\n");
    write("system", "link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=https://example.org\n");
    write("system", "other.desktop", "[Desktop Action New]\nName=Not an entry\n");
    entry("system", "gnome-only.desktop", "Name=Gnome only\nOnlyShowIn=GNOME;KDE;\n");
    entry("system", "xfce-only.desktop", "Name=Xfce only\nOnlyShowIn=GNOME;XFCE;\n");
    entry("system", "not-xfce.desktop", "Name=Not in Xfce\nNotShowIn=XFCE;\n");
    entry("system", "tryexec-missing.desktop", "Name=Missing\nTryExec=velmor-no-such-program\n");
    write("bin", "present-tool", "#!/bin/sh\n");
    // TryExec needs the execute bit as well as the name: present-tool gets it here, plain-file
    // stays without it and its entry is left out.
    QFile::setPermissions(folder("bin/present-tool"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    write("bin", "plain-file", "not a program\n");
    entry("system", "tryexec-present.desktop", "Name=Present\nTryExec=present-tool\n");
    entry("system", "tryexec-not-executable.desktop", "Name=Not executable\nTryExec=plain-file\n");
    entry("system", "tryexec-path.desktop", "Name=By path\nTryExec=" + folder("bin/present-tool").toUtf8() + "\n");
    entry("system", "kde/konsole.desktop", "Name=Konsole\n");
    // The file holds \s, which reads as a space, and a # that is not at the start of a line, which
    // stays part of the value.
    entry("system", "escaped.desktop", "Name=Two\\sWords # not a comment\n");
    write("system", "notes.txt", "[Desktop Entry]\nType=Application\nName=Not a desktop file\n");

    const std::vector<DesktopEntry> apps = installedApplications(environment);
    QStringList listed;
    for (const DesktopEntry& e : apps) listed << e.id + QLatin1Char('=') + e.name;
    // A subfolder becomes part of the id, joined by a hyphen: kde/konsole.desktop gives
    // kde-konsole.
    EXPECT_EQ(listed, (QStringList{"alpha=Alpha Home", "escaped=Two Words # not a comment", "kde-konsole=Konsole",
                                   "tryexec-path=By path", "tryexec-present=Present", "xfce-only=Xfce only"}));
    // The comparison above does not stop the test, and front() on an empty vector is undefined.
    ASSERT_FALSE(apps.empty());
    EXPECT_EQ(apps.front(), (DesktopEntry{"alpha", "Alpha Home", alpha, "true", "alpha"}));
}

TEST_F(InstalledApplications, TheNameIsInTheSessionsLanguage)
{
    entry("system", "files.desktop",
          "Name=Files\nName[de]=Dateien\nName[de_AT]=Dateien (AT)\nName[sr@latin]=Datoteke\nName[zh_TW]=檔案\n");
    // The encoding is ignored and the country is dropped if nothing matches it: de_DE.UTF-8 falls
    // back to Name[de]. zh_CN must not borrow Name[zh_TW], so it ends at the plain Name.
    const struct {
        QStringList locales;
        QString name;
    } cases[] = {
        {{}, "Files"},
        {{"de_DE.UTF-8"}, "Dateien"},
        {{"de_AT.UTF-8"}, "Dateien (AT)"},
        {{"sr_RS.UTF-8@latin"}, "Datoteke"},
        {{"zh_TW.UTF-8"}, "檔案"},
        {{"zh_CN.UTF-8"}, "Files"},
        {{"fi", "de"}, "Dateien"}, // the first language the entry speaks
        {{"en"}, "Files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locales.join(QLatin1Char(':')).toStdString());
        environment.localeNames = c.locales;
        const auto apps = installedApplications(environment);
        ASSERT_EQ(apps.size(), 1u);
        EXPECT_EQ(apps.front().name, c.name);
    }
}

TEST_F(InstalledApplications, AnOversizedEntryIsRefusedAndAnOverfullFolderCutWithALine)
{
    QStringList reports;
    // The sink refers to the local list, so it must be replaced before the test returns. An ASSERT
    // between here and the reset could return early and leave it dangling.
    platform::setReportSink([&](const QString& line) { reports << line; });
    // The comment alone is as long as the limit, so the keys around it push the file over.
    entry("home", "big.desktop", "Name=Big\nComment=" + QByteArray(kMaxDesktopEntryBytes, 'x') + "\n");
    entry("home", "small.desktop", "Name=Small\n");
    // One file more than the limit, app00000 to app10000. The padding to five digits makes name
    // order match number order, which fixes which file is cut.
    for (int i = 0; i < kMaxDesktopEntriesPerFolder + 1; ++i)
        entry("system", QStringLiteral("many/app%1.desktop").arg(i, 5, 10, QLatin1Char('0')), "Name=Many\n");

    const QStringList listed = ids();
    platform::setReportSink({});
    EXPECT_FALSE(listed.contains("big"));
    EXPECT_TRUE(listed.contains("small"));
    // The 1 is "small": the home folder's entries do not count towards the system folder's limit.
    EXPECT_EQ(listed.size(), 1 + kMaxDesktopEntriesPerFolder);
    // Entries come folder by folder, not sorted by id across folders, or "small" would be last.
    // Within the folder the cut keeps the lowest names, up to app09999.
    EXPECT_EQ(listed.last(), QStringLiteral("many-app%1").arg(kMaxDesktopEntriesPerFolder - 1, 5, 10, QLatin1Char('0')));
    // The limits are spelled out in these two messages, so changing either constant means changing
    // the text here too.
    EXPECT_EQ(reports.filter(QStringLiteral("big.desktop: larger than 65536 bytes")).size(), 1) << reports.join('\n').toStdString();
    EXPECT_EQ(reports.filter(QStringLiteral("holds more than 10000 desktop entries")).size(), 1);
}

} // namespace

} // namespace velmor::x11
