#include "scenario/ScenarioCommands.h"
#include "tools/ScriptRun.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace velmor::scenario {
namespace {

// A key of a dump is a field's name as the system's code names it (`switcherWindow`, `isRunning`)
// or, in a table, the datum it is keyed by (a window number, a bundle id, a defaults key): one plain
// token, never a call's parentheses, a phrase or an empty name.
bool isPlainName(const QString& key)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+([.-][A-Za-z0-9_]+)*$"));
    return plain.match(key).hasMatch();
}

// The keys of a value, at any depth, that are not plain names, each with where it stands.
void collectOddKeys(const QJsonValue& value, const QString& at, QStringList& odd)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) collectOddKeys(array.at(i), at + QStringLiteral("[%1]").arg(i), odd);
        return;
    }
    if (!value.isObject()) return;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString path = at + QLatin1Char('.') + it.key();
        if (!isPlainName(it.key())) odd << path;
        collectOddKeys(it.value(), path, odd);
    }
}

TEST(DumpKeysTest, PlainNameRule)
{
    for (const char* plain : {"switcherWindow", "isKey", "101", "com.example.mail", "switcher.titleStyle", "icon-cache"})
        EXPECT_TRUE(isPlainName(QString::fromUtf8(plain))) << plain;
    for (const char* odd : {"switcherWindow()", "current page", "", "view[0]", ".hidden", "a..b", "frame:"})
        EXPECT_FALSE(isPlainName(QString::fromUtf8(odd))) << odd;
}

// Every dump the runner has, taken while a panel is open over an app's windows with the launcher,
// the monitor and the captures at work: none names a field otherwise than plainly.
TEST(DumpKeysTest, EveryDumpNamesItsFieldsPlainly)
{
    // The dumps that need an argument.
    const std::map<QString, QString> arguments{{QStringLiteral("cards"), QStringLiteral("pid=501")},
                                               {QStringLiteral("inventory"), QStringLiteral("pid=501")}};
    QString script = QStringLiteral("display id=1 frame=0,0,1440,900 visible=0,25,1440,875 scale=2\n"
                                    "space id=11 display=1\n"
                                    "app pid=501 bundle=com.example.mail name=Mail frontmost\n"
                                    "window wid=101 pid=501 title=\"Inbox\" space=11\n"
                                    "window wid=102 pid=501 title=\"Drafts\" space=11\n"
                                    "defaults set app.firstLaunchHintShown bool true\n"
                                    "start\n"
                                    "launcher add bundle=com.example.mail name=Mail path=/Applications/Mail.app chord=opt+1\n"
                                    "settle\n"
                                    "key down opt+1\n"
                                    "advance 1\n");
    const QStringList dumps = ScenarioCommands::names(ScenarioCommands::Kind::dump);
    for (const QString& what : dumps) {
        const auto argument = arguments.find(what);
        script += QStringLiteral("dump %1 %2\n").arg(what, argument != arguments.end() ? argument->second : QString());
    }

    const RunResult r = run(script);
    ASSERT_EQ(r.status, 0) << r.lines.join('\n').toStdString();
    std::set<QString> dumped;
    QStringList odd;
    for (const QJsonObject& line : linesOf(r, QStringLiteral("dump"))) {
        const QString what = line.value("what").toString();
        dumped.insert(what);
        collectOddKeys(line, what, odd);
    }
    EXPECT_EQ(dumped, std::set<QString>(dumps.begin(), dumps.end()));
    EXPECT_TRUE(odd.isEmpty()) << odd.join('\n').toStdString();
}

} // namespace
} // namespace velmor::scenario
