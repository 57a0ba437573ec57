// The interface's texts are written in Chinese in the sources and looked up by L() in the shipped
// tables. A text missing from a table shows in Chinese to everyone else, and nothing at run time
// tells; so these tests read the sources themselves: every Chinese text either is shown through
// L() and has a translation in every shipped language, or is a log line, a trace or stored data.

#include "services/AppLanguage.h"
#include "services/Localization.h"
#include "support/ShippedTranslations.h"
#include "support/SimEnvironment.h"
#include "support/SourceTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace velmor::test {
namespace {

// Calls that show their text through L(), at once or whenever they paint it.
const QStringList kTranslatingCalls = {
    QStringLiteral("L"),
    QStringLiteral("localizedTextFormat"),
    QStringLiteral("localizedNumberFormat"),
    QStringLiteral("launcherMenuItem"),
    QStringLiteral("text"),               // SettingsRowTexts: L(source) now and on every language change
    QStringLiteral("toggle"),             // SettingsRowTexts: a row's title and help
    QStringLiteral("choice"),
    QStringLiteral("addButton"),          // a settings sheet's footer button
    QStringLiteral("SettingsSheetFrame"), // its title
    QStringLiteral("caption"),
    QStringLiteral("textField"), // its placeholder
    QStringLiteral("announcingRow"),
    QStringLiteral("colorRow"),
};

// Calls whose text is never shown: log lines, traces, and values stored or compared.
const QStringList kUnshownCalls = {
    QStringLiteral("appLog"),
    QStringLiteral("log"),
    QStringLiteral("report"),
    QStringLiteral("logWids"),
    QStringLiteral("logStartupSkip"),
    QStringLiteral("revokeRegistration"),
    QStringLiteral("invalidateDeadWindow"),
    QStringLiteral("resolveSplitElement"),        // the log line of its failure
    QStringLiteral("applyWindowExclusionRules"),  // names the panel in the log
    QStringLiteral("dismiss"),                    // the tutorial's reason, traced
    QStringLiteral("readText"),                   // a stored setting's default value
};

// Sources whose texts are no interface texts.
const char* const kUnshownSources[] = {
    "src/platform/sim/",                              // the simulated desktop's own windows and buttons
    "src/inventory/",                                 // window bookkeeping: log lines only
    "src/services/AppLogFileWriter.cpp",              // the log file's own lines
    "src/app/FontWarmup.cpp",                         // glyphs that load fonts, never drawn
    "src/thumbnails/SelectedWindowVideoSession.cpp",  // capture errors, logged
};

struct FoundText {
    QString file; // relative to the source tree
    SourceText source;
};

std::vector<FoundText> chineseTextsOfTheSources()
{
    const QDir root(QStringLiteral(VELMOR_SOURCE_DIR));
    std::vector<FoundText> found;
    QDirIterator files(root.filePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        for (SourceText& text : sourceTexts(QString::fromUtf8(file.readAll())))
            if (hasHan(text.text)) found.push_back({root.relativeFilePath(path), std::move(text)});
    }
    std::sort(found.begin(), found.end(), [](const FoundText& a, const FoundText& b) {
        return std::tie(a.file, a.source.line) < std::tie(b.file, b.source.line);
    });
    return found;
}

// A text only stored where it is written (a constant, a table row, a return value) is shown through
// L() where it is used, unless it is one of these.
bool storedButNeverShown(const FoundText& found)
{
    static const QRegularExpression logTag(QStringLiteral("^\\]? ?\\[[A-Za-z][A-Za-z0-9_.+-]*\\]"));
    if (found.source.text.contains(logTag)) return true; // "[Subsystem] …" starts every log line
    // Each language is offered under its own name.
    for (AppLanguage language : allAppLanguages())
        if (language != AppLanguage::system && found.source.text == displayName(language)) return true;
    return false;
}

enum class Use { shown, unshown, untranslated };

Use use(const FoundText& found)
{
    for (const char* folder : kUnshownSources)
        if (found.file.startsWith(QLatin1String(folder))) return Use::unshown;
    const QString& call = found.source.call;
    if (call.isEmpty()) return storedButNeverShown(found) ? Use::unshown : Use::shown;
    if (kTranslatingCalls.contains(call)) return Use::shown;
    if (kUnshownCalls.contains(call)) return Use::unshown;
    return Use::untranslated;
}

std::string where(const FoundText& found)
{
    return QStringLiteral("%1:%2 \"%3\"").arg(found.file).arg(found.source.line).arg(found.source.text).toStdString();
}

TEST(SourceTextsTest, ReadsLiteralsAsTheProgramSeesThemWithTheCallTheyGoTo)
{
    struct Case {
        const char* name;
        QString code;
        std::vector<SourceText> expected;
    };
    const Case cases[] = {
        {"wrappers are looked through",
         QStringLiteral("label->setText(L(QStringLiteral(\"打开\")));\nf(QString::fromUtf8(\"关\").arg(1));"),
         {{QStringLiteral("打开"), 1, QStringLiteral("L")}, {QStringLiteral("关"), 2, QStringLiteral("f")}}},
        {"a text filled into a format goes to the call that takes the format",
         QStringLiteral("setText(L(QStringLiteral(\"共 %1 个\")).arg(QStringLiteral(\"窗口\")));"),
         {{QStringLiteral("共 %1 个"), 1, QStringLiteral("L")}, {QStringLiteral("窗口"), 1, QStringLiteral("setText")}}},
        {"adjacent literals over several lines are one text",
         QStringLiteral("static const QString kHelp = QStringLiteral(\n    \"第一行，\"\n    \"第二行\");"),
         {{QStringLiteral("第一行，第二行"), 2, QString()}}},
        {"escapes and raw strings",
         QStringLiteral("a(u\"甲\\n乙\\\"\\u4e19\"); b(R\"x(丁\\n\")x\");"),
         {{QStringLiteral("甲\n乙\"丙"), 1, QStringLiteral("a")}, {QStringLiteral("丁\\n\""), 1, QStringLiteral("b")}}},
        {"comments, preprocessor lines and character literals hold no texts",
         QStringLiteral("// \"注释\"\n/* \"块\n注释\" */\n#include \"头.h\"\nchar q = '\"'; int n = 1'000; f(\"字\");"),
         {{QStringLiteral("字"), 5, QStringLiteral("f")}}},
        {"a lambda's body starts afresh; a table row inside a call does not",
         QStringLiteral("menu(L(\"甲\"), [this] { appLog(\"乙\"); return QStringLiteral(\"丙\"); });\n"
                        "colorRow(texts, {\"丁\", \"戊\"}, key);"),
         {{QStringLiteral("甲"), 1, QStringLiteral("L")},
          {QStringLiteral("乙"), 1, QStringLiteral("appLog")},
          {QStringLiteral("丙"), 1, QString()},
          {QStringLiteral("丁"), 2, QStringLiteral("colorRow")},
          {QStringLiteral("戊"), 2, QStringLiteral("colorRow")}}},
        {"stored texts in tables, constants and bodies have no call",
         QStringLiteral("namespace velmor {\nconst Row kRows[] = {{\"left\", u\"左半\"}};\n"
                        "struct S { static inline const QString kTitle = QStringLiteral(\"高级\"); };\n"
                        "QString f() const { if (x == u\"中\") return u\"高\"; }\n}"),
         {{QStringLiteral("left"), 2, QString()},
          {QStringLiteral("左半"), 2, QString()},
          {QStringLiteral("高级"), 3, QString()},
          {QStringLiteral("中"), 4, QString()},
          {QStringLiteral("高"), 4, QString()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sourceTexts(c.code), c.expected);
    }
}

// Every Chinese text shown through L() (or kept to be shown through it) has a translation in every
// shipped language.
TEST(InterfaceTextsTest, EveryInterfaceTextOfTheSourcesIsInEveryShippedTable)
{
    ensureQtApplication();
    std::vector<std::pair<const char*, QJsonObject>> tables;
    for (const char* code : kShippedLanguageCodes) tables.emplace_back(code, shippedTable(code));
    for (const auto& [code, table] : tables) ASSERT_FALSE(table.isEmpty()) << code;

    const std::vector<FoundText> found = chineseTextsOfTheSources();
    ASSERT_FALSE(found.empty());
    for (const FoundText& text : found) {
        if (use(text) != Use::shown) continue;
        QStringList missing;
        for (const auto& [code, table] : tables)
            if (table.value(text.source.text).toString().isEmpty()) missing << QLatin1String(code);
        EXPECT_TRUE(missing.isEmpty()) << where(text) << " has no translation in " << missing.join(u' ').toStdString();
    }
}

// A Chinese text handed to any other call reaches the screen (or a dialog, a menu, a toast) as it is
// written. A call that translates what it shows belongs among the translating calls above; one that
// only logs or stores belongs among the unshown ones.
TEST(InterfaceTextsTest, NoChineseTextIsHandedOnWithoutTheTranslationCall)
{
    ensureQtApplication();
    for (const FoundText& text : chineseTextsOfTheSources())
        EXPECT_NE(use(text), Use::untranslated) << where(text) << " goes to " << text.source.call.toStdString() << "() without L()";
}

// The values go into a translation where its source has them: a placeholder lost, added or changed
// in kind shows the format's marks or drops the value.
TEST(InterfaceTextsTest, EveryTranslationKeepsThePlaceholdersOfItsSource)
{
    ensureQtApplication();
    static const QRegularExpression placeholder(QStringLiteral("%%|%\\d+\\$?([@diu]?)|%(?:hh|h|ll|l|q|z|t|j)?([@diu])"));
    const auto placeholders = [](const QString& text) {
        std::map<QString, int> kinds;
        for (auto it = placeholder.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // "%1$@" and "%@" fill the same kind of value; "%1" is filled by its number.
            QString kind = m.captured(0);
            if (m.captured(0).contains(u'$')) kind = u'%' + m.captured(1);
            else if (!m.captured(2).isEmpty()) kind = u'%' + m.captured(2);
            if (kind == QStringLiteral("%i") || kind == QStringLiteral("%u")) kind = QStringLiteral("%d");
            ++kinds[kind];
        }
        return kinds;
    };
    for (const char* code : kShippedLanguageCodes) {
        SCOPED_TRACE(code);
        const QJsonObject table = shippedTable(code);
        for (auto it = table.begin(); it != table.end(); ++it)
            EXPECT_EQ(placeholders(it.key()), placeholders(it.value().toString()))
                << it.key().toStdString() << " → " << it.value().toString().toStdString();
    }
}

} // namespace
} // namespace velmor::test
