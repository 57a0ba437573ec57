#pragma once
// One line of a scenario script, split into its command, positional words and key=value arguments,
// with typed readers that report a bad or missing argument as a ScriptError naming it.
//
// Lexing rules: tokens are separated by spaces; a token (or the value after "key=") that starts with
// a double quote runs to the closing quote, with \" \\ and \n escapes; elsewhere a quote is an
// ordinary character, so JSON can be written unquoted when it holds no spaces. A "#" at the start of
// a token begins a comment, unless a digit follows (a raw key code such as #53). ${HOME} and ${ROOT}
// expand in every token.

#include "platform/Geometry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace velmor::scenario {

class ScriptLine {
public:
    // Splits one line. Answers none for a blank or comment-only line; throws ScriptError on a lexing
    // error (open quote, unknown escape, unknown ${…}, a key given twice).
    static std::optional<ScriptLine> parse(const QString& text, int number,
                                           const std::map<QString, QString>& variables);

    int lineNumber = 0;
    QString command;
    QStringList words;                                // positional words after the command
    std::vector<std::pair<QString, QString>> args;    // key=value, in the order written

    // The first positional word, or an error listing what was expected.
    QString subcommand(const QStringList& allowed) const;
    // Positional word i, or an error naming what it should be.
    QString word(int i, const QString& what) const;
    bool hasWord(const QString& w) const;

    // Rejects arguments and positional words outside these sets (a typo must not pass silently).
    // `firstWords` positional words are free (subcommands, chords, values) and not checked.
    void allowOnly(const QStringList& keys, const QStringList& flagWords = {}, int firstWords = 0) const;

    bool has(const QString& key) const;
    std::optional<QString> value(const QString& key) const;
    QString required(const QString& key) const;

    // Typed readers of an argument; the optional forms answer none when the key is absent.
    int64_t integer(const QString& key) const;
    std::optional<int64_t> optionalInteger(const QString& key) const;
    double number(const QString& key) const;
    std::optional<double> optionalNumber(const QString& key) const;
    // One of `choices`.
    QString choice(const QString& key, const QStringList& choices) const;
    std::optional<QString> optionalChoice(const QString& key, const QStringList& choices) const;
    // "x,y,w,h" in server coordinates.
    platform::ServerRect rect(const QString& key) const;
    std::optional<platform::ServerRect> optionalRect(const QString& key) const;
    // "11,12,13".
    std::vector<int64_t> integerList(const QString& key) const;

    // Readers of free text (a positional word), with `what` naming it in messages.
    static int64_t toInteger(const QString& text, const QString& what);
    static double toNumber(const QString& text, const QString& what);
    static bool toBool(const QString& text, const QString& what);
    static platform::ServerRect toRect(const QString& text, const QString& what);
};

// The window number a line names with wid=.
inline uint32_t widOf(const ScriptLine& line) { return static_cast<uint32_t>(line.integer(QStringLiteral("wid"))); }

} // namespace velmor::scenario
