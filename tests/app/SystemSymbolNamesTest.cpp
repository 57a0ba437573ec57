// A symbol name the symbol table does not know draws nothing: a blank where an icon should be, and
// nothing at run time tells. So this test reads the sources for every symbol name they ask for and
// looks each one up: names handed to a call that draws a symbol, and names kept in a constant or a
// field that holds one. A dotted name ("eye.slash.fill") anywhere else is a symbol name too, unless it is
// one of the other dotted strings of the code (identifiers, keys, object names, file names).

#include "platform/screens/SystemSymbols.h"
#include "support/SourceTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

// Calls that draw the symbol a name gives (or keep it for the view that draws it).
const QStringList kSymbolCalls = {
    QStringLiteral("glyph"),                // SystemSymbols::glyph
    QStringLiteral("symbolGlyph"),          // HUDView
    QStringLiteral("SettingsSymbolButton"),
    QStringLiteral("ActionTile"),
    QStringLiteral("PreferenceGroupIcon"),
    QStringLiteral("PreferenceCard"),       // its icon
    QStringLiteral("switcherHUDConfig"),    // a toast's symbol
};

// Constants and fields that hold a symbol name where they are set.
const QRegularExpression kSymbolHolder(QStringLiteral("\\b(kIcon|systemImage|\\w*[Ss]ymbol\\w*)\\b[^=;(]*=[^=]"));

// A symbol name's shape: lower-case words joined by dots ("square.grid.3x3.fill", "plus").
const QRegularExpression kSymbolShape(QStringLiteral("^[a-z][a-z0-9]*(\\.[a-z0-9]+)*$"));

// Dotted strings that are no symbols: reverse-DNS identifiers, file names, and the keys and object
// names below.
const QRegularExpression kReverseDns(QStringLiteral("^(com|org|net|io|x11)\\."));
const QRegularExpression kFileName(QStringLiteral("\\.(desktop|json|png|svg|log|plist|lock|socket|theme)$"));
const QStringList kOtherDottedStrings = {
    QStringLiteral("app.language"),        // a stored setting
    QStringLiteral("switcher.offset"),     // an object name
    QStringLiteral("community.refresh"),   // the settings' control identifiers
    QStringLiteral("permissions.refresh"),
    QStringLiteral("permissions.none"),
    QStringLiteral("rules.paste"),
    QStringLiteral("rules.drafts"),
    QStringLiteral("rules.new"),
};

struct AskedName {
    QString file;
    int line = 0;
    QString name;
};

std::string where(const AskedName& asked)
{
    return QStringLiteral("%1:%2 \"%3\"").arg(asked.file).arg(asked.line).arg(asked.name).toStdString();
}

// Every symbol name the sources ask for; `unaccounted` gets the dotted strings that are neither
// asked for as a symbol nor one of the other dotted strings.
std::vector<AskedName> symbolNamesOfTheSources(std::vector<AskedName>* unaccounted)
{
    const QDir root(QStringLiteral(VELMOR_SOURCE_DIR));
    std::vector<AskedName> asked;
    QDirIterator files(root.filePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString file = root.relativeFilePath(path);
        // The simulated desktop draws no symbols; the table itself holds every name it knows.
        if (file.startsWith(QLatin1String("src/platform/sim/")) || file.startsWith(QLatin1String("src/platform/screens/SystemSymbols")))
            continue;
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << path.toStdString();
            continue;
        }
        const QString code = QString::fromUtf8(source.readAll());
        const QStringList lines = code.split(u'\n');
        for (const SourceText& text : sourceTexts(code)) {
            if (!kSymbolShape.match(text.text).hasMatch()) continue;
            const AskedName found{file, text.line, text.text};
            const QString& line = lines.value(text.line - 1);
            const bool asSymbol = kSymbolCalls.contains(text.call) || (text.call.isEmpty() && kSymbolHolder.match(line).hasMatch());
            if (asSymbol) {
                asked.push_back(found);
            } else if (text.text.contains(u'.') && !kReverseDns.match(text.text).hasMatch() && !kFileName.match(text.text).hasMatch() &&
                       !kOtherDottedStrings.contains(text.text)) {
                unaccounted->push_back(found);
            }
        }
    }
    return asked;
}

TEST(SystemSymbolNamesTest, EverySymbolNameTheCodeAsksForIsInTheTable)
{
    std::vector<AskedName> unaccounted;
    const std::vector<AskedName> asked = symbolNamesOfTheSources(&unaccounted);
    ASSERT_GT(asked.size(), 20u) << "the scan no longer finds the symbol names";
    for (const AskedName& name : asked)
        EXPECT_TRUE(screens::SystemSymbols::glyph(name.name)) << where(name) << " is not in the symbol table";
    // A dotted string that is no symbol name belongs among the other dotted strings above; one that
    // is, handed to a call not listed among the symbol calls, makes that call one of them.
    for (const AskedName& name : unaccounted)
        EXPECT_TRUE(screens::SystemSymbols::glyph(name.name)) << where(name) << " is neither a symbol of the table nor a known dotted string";
}

} // namespace
} // namespace velmor::test
