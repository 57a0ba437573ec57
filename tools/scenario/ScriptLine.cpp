/*
 * Turns one line of script text into a ScriptLine and answers typed questions about it. Text
 * passes through the lexer, which splits it into tokens and resolves quotes and escapes, and then
 * through variable expansion, which works on one finished token at a time. The result holds plain
 * strings: numbers, rectangles and choices are converted when a command asks for them, so a
 * malformed value is reported by the reader and not by parse. Failures in these steps are thrown
 * as ScriptError; the optional readers answer none for an absent key but still throw for a bad
 * value.
 */
#include "scenario/ScriptLine.h"

#include "scenario/ScriptError.h"

#include <cmath>
#include <set>

namespace velmor::scenario {

namespace {

// A token without a key becomes the command or a positional word. A token that opens with a quote
// gets no key even if it contains an equals sign, so "a=b" in quotes is one word.
struct Token {
    std::optional<QString> key; // set for key=value
    QString text;
};

bool isSpace(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r'); }

bool isKeyChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// Copies the text up to each ${, then the variable's value, then goes on after the brace. For
// "${HOME}/x", start is 0 and end is 6, the name is the four characters between, and "/x" is
// copied by the next pass. A lone $ is ordinary text.
QString expand(const QString& text, const std::map<QString, QString>& variables)
{
    QString out;
    int i = 0;
    while (i < text.size()) {
        const int start = text.indexOf(QLatin1String("${"), i);
        if (start < 0) {
            out += text.mid(i);
            break;
        }
        const int end = text.indexOf(QLatin1Char('}'), start + 2);
        if (end < 0) throw ScriptError(QStringLiteral("unterminated ${ in \"%1\"").arg(text));
        const QString name = text.mid(start + 2, end - start - 2);
        auto it = variables.find(name);
        if (it == variables.end()) throw ScriptError(QStringLiteral("unknown variable ${%1}").arg(name));
        out += text.mid(i, start - i);
        out += it->second;
        // Scanning resumes in the source text after the brace, so an inserted value that itself
        // holds ${ is not expanded again.
        i = end + 1;
    }
    return out;
}

// Reads a double-quoted string starting at text[i] == '"'; leaves i after the closing quote.
QString readQuoted(const QString& text, int& i)
{
    QString out;
    ++i;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            ++i;
            // A closing quote must end the token: "a"b is an error here, not two words or a joined
            // one.
            if (i < text.size() && !isSpace(text[i])) {
                throw ScriptError(QStringLiteral("text after a closing quote at column %1").arg(i + 1));
            }
            return out;
        }
        if (c == QLatin1Char('\\')) {
            // A backslash as the last character has nothing to escape, so the string counts as
            // unclosed and the error below reports it.
            if (i + 1 >= text.size()) break;
            const QChar e = text[i + 1];
            if (e == QLatin1Char('"') || e == QLatin1Char('\\')) {
                out += e;
            } else if (e == QLatin1Char('n')) {
                out += QLatin1Char('\n');
            } else {
                throw ScriptError(QStringLiteral("unknown escape \\%1 (use \\\", \\\\ or \\n)").arg(e));
            }
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    throw ScriptError(QStringLiteral("missing closing quote"));
}

std::vector<Token> lex(const QString& text)
{
    std::vector<Token> tokens;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && isSpace(text[i])) ++i;
        if (i >= n) break;
        // The test is made where a token starts, so the hash in a#b or accent=#FF0000 is kept as
        // text.
        if (text[i] == QLatin1Char('#') && !(i + 1 < n && text[i + 1].isDigit())) break;

        Token token;
        int j = i;
        while (j < n && isKeyChar(text[j])) ++j;
        // The key must start with a letter and run straight into the equals sign. Otherwise i has
        // not moved and the whole token is read as a word, as with 5=x or a/b=c.
        if (j > i && j < n && text[j] == QLatin1Char('=') && text[i].isLetter()) {
            token.key = text.mid(i, j - i);
            i = j + 1;
        }
        // Tested after the key is taken off, so title="My window" yields the key title and a value
        // with a space. With nothing after the equals sign the value is empty, and the next text
        // becomes its own token.
        if (i < n && text[i] == QLatin1Char('"')) {
            token.text = readQuoted(text, i);
        } else {
            const int start = i;
            while (i < n && !isSpace(text[i])) ++i;
            token.text = text.mid(start, i - start);
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

} // namespace

std::optional<ScriptLine> ScriptLine::parse(const QString& text, int number,
                                            const std::map<QString, QString>& variables)
{
    const std::vector<Token> tokens = lex(text);
    if (tokens.empty()) return std::nullopt;
    if (tokens.front().key) throw ScriptError(QStringLiteral("a line starts with a command, not %1=").arg(*tokens.front().key));

    ScriptLine line;
    line.lineNumber = number;
    line.command = tokens.front().text;
    std::set<QString> seen;
    for (size_t k = 1; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        // Expansion follows lexing, so a variable whose value contains spaces or quotes stays
        // inside its one argument.
        const QString value = expand(t.text, variables);
        if (t.key) {
            if (!seen.insert(*t.key).second) throw ScriptError(QStringLiteral("argument %1= given twice").arg(*t.key));
            line.args.emplace_back(*t.key, value);
        } else {
            line.words << value;
        }
    }
    return line;
}

QString ScriptLine::subcommand(const QStringList& allowed) const
{
    // Covers both a missing word and an unknown one, so callers may compare the answer with their
    // own list and treat the last case as the remaining one.
    if (words.isEmpty() || !allowed.contains(words.front())) {
        throw ScriptError(QStringLiteral("%1: expected %2").arg(command, allowed.join(QLatin1Char('|'))));
    }
    return words.front();
}

QString ScriptLine::word(int i, const QString& what) const
{
    if (i >= words.size()) throw ScriptError(QStringLiteral("%1: missing %2").arg(command, what));
    return words[i];
}

bool ScriptLine::hasWord(const QString& w) const { return words.contains(w); }

void ScriptLine::allowOnly(const QStringList& keys, const QStringList& flagWords, int firstWords) const
{
    // Keys are checked regardless of position, while positional words are checked from index
    // firstWords on; index 0 is the word right after the command.
    for (const auto& [key, v] : args) {
        if (!keys.contains(key)) throw ScriptError(QStringLiteral("%1: unknown argument %2=").arg(command, key));
    }
    for (int i = firstWords; i < words.size(); ++i) {
        if (!flagWords.contains(words[i])) throw ScriptError(QStringLiteral("%1: unexpected \"%2\"").arg(command, words[i]));
    }
}

bool ScriptLine::has(const QString& key) const { return value(key).has_value(); }

std::optional<QString> ScriptLine::value(const QString& key) const
{
    // The first match is the only one, since parse rejects a repeated key.
    for (const auto& [k, v] : args) {
        if (k == key) return v;
    }
    return std::nullopt;
}

QString ScriptLine::required(const QString& key) const
{
    auto v = value(key);
    if (!v) throw ScriptError(QStringLiteral("%1: missing %2=").arg(command, key));
    return *v;
}

int64_t ScriptLine::integer(const QString& key) const { return toInteger(required(key), key + QLatin1Char('=')); }

std::optional<int64_t> ScriptLine::optionalInteger(const QString& key) const
{
    // Absence is the one case that gives none; a key that is present with bad text still throws in
    // integer().
    if (!has(key)) return std::nullopt;
    return integer(key);
}

double ScriptLine::number(const QString& key) const { return toNumber(required(key), key + QLatin1Char('=')); }

std::optional<double> ScriptLine::optionalNumber(const QString& key) const
{
    if (!has(key)) return std::nullopt;
    return number(key);
}

QString ScriptLine::choice(const QString& key, const QStringList& choices) const
{
    const QString v = required(key);
    if (!choices.contains(v)) {
        throw ScriptError(QStringLiteral("%1: %2=%3 is not one of %4").arg(command, key, v, choices.join(QLatin1Char('|'))));
    }
    return v;
}

std::optional<QString> ScriptLine::optionalChoice(const QString& key, const QStringList& choices) const
{
    if (!has(key)) return std::nullopt;
    return choice(key, choices);
}

platform::ServerRect ScriptLine::rect(const QString& key) const { return toRect(required(key), key + QLatin1Char('=')); }

std::optional<platform::ServerRect> ScriptLine::optionalRect(const QString& key) const
{
    if (!has(key)) return std::nullopt;
    return rect(key);
}

std::vector<int64_t> ScriptLine::integerList(const QString& key) const
{
    std::vector<int64_t> out;
    const QString text = required(key);
    // Splitting keeps empty parts, so "11,,12" or a trailing comma fails in toInteger instead of
    // being skipped. Order and duplicates are kept.
    for (const QString& part : text.split(QLatin1Char(','))) out.push_back(toInteger(part, key + QLatin1Char('=')));
    return out;
}

// Takes the minus sign off first so that it works with both bases: "-0x10" gives -16 and "-12"
// gives -12.
int64_t ScriptLine::toInteger(const QString& text, const QString& what)
{
    bool ok = false;
    int64_t v = 0;
    QString digits = text;
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-'))) {
        negative = true;
        digits = digits.mid(1);
    }
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        // Hex is read as unsigned and then reinterpreted, so a full 64-bit mask is accepted:
        // 0xFFFFFFFFFFFFFFFF becomes -1.
        const quint64 u = digits.mid(2).toULongLong(&ok, 16);
        v = static_cast<int64_t>(u);
    } else if (!digits.isEmpty() && digits[0].isDigit()) {
        v = digits.toLongLong(&ok, 10);
    }
    if (!ok) throw ScriptError(QStringLiteral("%1 \"%2\" is not an integer").arg(what, text));
    return negative ? -v : v;
}

double ScriptLine::toNumber(const QString& text, const QString& what)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) throw ScriptError(QStringLiteral("%1 \"%2\" is not a number").arg(what, text));
    return v;
}

bool ScriptLine::toBool(const QString& text, const QString& what)
{
    const QString t = text.toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on") || t == QLatin1String("1")) return true;
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("off") || t == QLatin1String("0")) return false;
    throw ScriptError(QStringLiteral("%1 \"%2\" is not a bool (true|false)").arg(what, text));
}

platform::ServerRect ScriptLine::toRect(const QString& text, const QString& what)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // An empty part still counts towards the four, and toNumber then rejects it.
    if (parts.size() != 4) throw ScriptError(QStringLiteral("%1 \"%2\" is not x,y,w,h").arg(what, text));
    platform::ServerRect r;
    r.x = toNumber(parts[0], what);
    r.y = toNumber(parts[1], what);
    r.width = toNumber(parts[2], what);
    r.height = toNumber(parts[3], what);
    return r;
}

} // namespace velmor::scenario
