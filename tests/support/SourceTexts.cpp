/*
 * Finds the string literals in C++ source and names the call each one is passed to, without a real
 * parser. The code is first cut into tokens, with comments and preprocessor lines dropped and
 * literals decoded. A single pass then keeps a stack of open parentheses and braces; at a literal,
 * the stack is searched from the inside out for a call that does more than build text. Telling a
 * body brace from a value brace matters because the search stops at a body.
 */
#include "support/SourceTexts.h"

#include <QStringList>

#include <ostream>

namespace velmor::test {

namespace {

// Calls that only make, wrap or fill a text: the call that takes the result is the one that counts.
const QStringList kTextWrappers = {QStringLiteral("QStringLiteral"), QStringLiteral("QString"),
                                   QStringLiteral("QStringView"),    QStringLiteral("QLatin1String"),
                                   QStringLiteral("fromUtf8"),       QStringLiteral("fromUtf16"),
                                   QStringLiteral("fromStdString"),  QStringLiteral("arg"),
                                   QStringLiteral("QStringList"),    QStringLiteral("move")};
// Words before a parenthesis that is no call.
const QStringList kKeywords = {QStringLiteral("if"),      QStringLiteral("for"),      QStringLiteral("while"),
                               QStringLiteral("switch"),  QStringLiteral("return"),   QStringLiteral("sizeof"),
                               QStringLiteral("decltype"), QStringLiteral("alignof"), QStringLiteral("catch"),
                               QStringLiteral("noexcept"), QStringLiteral("static_assert")};
// Words after which a brace opens a body, not a value.
const QStringList kBodyAfter = {QStringLiteral("else"),     QStringLiteral("do"),       QStringLiteral("try"),
                                QStringLiteral("const"),    QStringLiteral("mutable"),  QStringLiteral("noexcept"),
                                QStringLiteral("override"), QStringLiteral("final")};
// One of these words earlier in the statement makes the brace after a name a body, as in "struct
// Token {".
const QStringList kScopeKeywords = {QStringLiteral("class"), QStringLiteral("struct"), QStringLiteral("namespace"),
                                    QStringLiteral("enum"), QStringLiteral("union")};
const QStringList kStringPrefixes = {QStringLiteral("u8"), QStringLiteral("u"),   QStringLiteral("U"),
                                     QStringLiteral("L"),  QStringLiteral("R"),   QStringLiteral("u8R"),
                                     QStringLiteral("uR"), QStringLiteral("UR"),  QStringLiteral("LR")};

// Character literals are stored as numbers too, and both leave the value empty: later steps only
// need to know that something stands there. A text holds its decoded characters, and a line counts
// from 1.
struct Token {
    enum class Kind { word, mark, text, number } kind;
    QString value;
    int line = 0;
};

bool startsWord(QChar c) { return c.isLetter() || c == u'_'; }
bool inWord(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Decodes the escape at code[i] (a backslash) and moves i past it.
QString escape(QStringView code, qsizetype& i)
{
    // Returns the end of the run of hex digits starting at from, at most the given number of
    // digits long, without moving i.
    const auto hexRun = [&](qsizetype from, qsizetype most) {
        qsizetype end = from;
        while (end < code.size() && end - from < most && QStringLiteral("0123456789abcdefABCDEF").contains(code[end])) ++end;
        return end;
    };
    ++i;
    if (i >= code.size()) return QStringLiteral("\\");
    const QChar c = code[i++];
    switch (c.unicode()) {
    case u'n': return QStringLiteral("\n");
    case u't': return QStringLiteral("\t");
    case u'r': return QStringLiteral("\r");
    case u'a': return QStringLiteral("\a");
    case u'b': return QStringLiteral("\b");
    case u'f': return QStringLiteral("\f");
    case u'v': return QStringLiteral("\v");
    case u'u':
    case u'U':
    case u'x': {
        const qsizetype end = hexRun(i, c == u'u' ? 4 : 8);
        const char32_t value = char32_t(code.sliced(i, end - i).toUInt(nullptr, 16));
        i = end;
        return QString::fromUcs4(&value, 1);
    }
    default:
        if (c >= u'0' && c <= u'7') {
            qsizetype end = i;
            while (end < code.size() && end - i < 2 && code[end] >= u'0' && code[end] <= u'7') ++end;
            // The first octal digit was already consumed, so the slice starts one back: for "\101"
            // it covers "101", which is 65, "A".
            const char32_t value = char32_t(code.sliced(i - 1, end - i + 1).toUInt(nullptr, 8));
            i = end;
            return QString::fromUcs4(&value, 1);
        }
        return QString(c); // \" \' \\ \?
    }
}

// Each pass of the loop consumes one token, comment, directive or blank. The order of the tests
// matters: comments go before single marks, and string prefixes before plain words.
std::vector<Token> tokenize(QStringView code)
{
    std::vector<Token> tokens;
    const auto addText = [&](QString text, int line) {
        // Comments and line breaks make no token, so a literal continued on the next line still
        // joins here and keeps the line of its first piece.
        if (!tokens.empty() && tokens.back().kind == Token::Kind::text) tokens.back().value += text; // "a" "b" is "ab"
        else tokens.push_back({Token::Kind::text, std::move(text), line});
    };
    int line = 1;
    bool lineStart = true;
    qsizetype i = 0;
    const qsizetype n = code.size();
    // Moves i to the given end while counting the line breaks passed, for block comments and raw
    // strings that span lines.
    const auto skipTo = [&](qsizetype end) {
        for (; i < end && i < n; ++i)
            if (code[i] == u'\n') ++line;
    };
    while (i < n) {
        const QChar c = code[i];
        if (c == u'\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Spaces leave lineStart set, so an indented directive is recognised too. Skipping it
        // keeps an #include path from being reported as a text.
        if (lineStart && c == u'#') {
            while (i < n && code[i] != u'\n') {
                // A backslash before the line break continues the directive, so the break is
                // counted here and the skipping goes on.
                if (code[i] == u'\\' && i + 1 < n && code[i + 1] == u'\n') ++line, ++i;
                ++i;
            }
            continue;
        }
        lineStart = false;
        const QStringView two = code.sliced(i, std::min<qsizetype>(2, n - i));
        if (two == u"//") {
            while (i < n && code[i] != u'\n') ++i;
            continue;
        }
        if (two == u"/*") {
            const qsizetype end = code.indexOf(u"*/", i + 2);
            skipTo(end < 0 ? n : end + 2);
            continue;
        }
        QString prefix;
        if (startsWord(c)) {
            qsizetype end = i;
            while (end < n && inWord(code[end])) ++end;
            const QString word = code.sliced(i, end - i).toString();
            // A prefix counts only when the quote follows directly; otherwise the word is an
            // ordinary name.
            if (end < n && code[end] == u'"' && kStringPrefixes.contains(word)) {
                prefix = word;
                i = end;
            } else {
                tokens.push_back({Token::Kind::word, word, line});
                i = end;
                continue;
            }
        }
        if (code[i] == u'"') {
            const int startLine = line;
            if (prefix.endsWith(u'R')) {
                const qsizetype open = code.indexOf(u'(', i);
                // The delimiter between the quote and the parenthesis is part of the end mark:
                // R"x(a)x" ends at )x", so a plain )" inside does not close it. The contents are
                // taken as they stand, with no escapes decoded.
                const QString close = u')' + code.sliced(i + 1, open - i - 1).toString() + u'"';
                const qsizetype end = code.indexOf(close, open);
                const qsizetype stop = end < 0 ? n : end;
                addText(code.sliced(open + 1, stop - open - 1).toString(), startLine);
                skipTo(end < 0 ? n : end + close.size());
                continue;
            }
            QString text;
            ++i;
            while (i < n && code[i] != u'"' && code[i] != u'\n') {
                if (code[i] == u'\\') text += escape(code, i);
                else text += code[i++];
            }
            ++i;
            addText(text, startLine);
            continue;
        }
        // Without taking the separator in here, the ' in 1'000 would be read as the start of a
        // character literal.
        if (c.isDigit()) { // digit separators ('), exponents and suffixes are all part of the number
            while (i < n && (inWord(code[i]) || code[i] == u'.' || code[i] == u'\'')) ++i;
            tokens.push_back({Token::Kind::number, QString(), line});
            continue;
        }
        // Consumed whole, so that a quote or bracket such as '"' or '(' starts no text and opens
        // no frame. A backslash takes the next character with it, which keeps '\'' in one piece.
        if (c == u'\'') {
            ++i;
            while (i < n && code[i] != u'\'' && code[i] != u'\n') i += code[i] == u'\\' ? 2 : 1;
            ++i;
            tokens.push_back({Token::Kind::number, QString(), line});
            continue;
        }
        // Kept as one mark each: "->" reveals a trailing return type, and "::" must not pass for
        // the single ":" after which a brace opens a body.
        if (two == u"::" || two == u"->") {
            tokens.push_back({Token::Kind::mark, two.toString(), line});
            i += 2;
            continue;
        }
        tokens.push_back({Token::Kind::mark, QString(c), line});
        ++i;
    }
    return tokens;
}

// A parenthesis is one that no call name precedes, as in "if (" or "(a + b)". Only a call frame
// carries a name.
enum class FrameKind { call, parenthesis, value, body };
struct Frame {
    FrameKind kind;
    QString name;
};

bool isMark(const Token& token, QStringView mark) { return token.kind == Token::Kind::mark && token.value == mark; }

// Whether the brace at tokens[k] opens a body (of a function, lambda, statement or scope) rather
// than a value (an initializer list, a table row).
bool opensBody(const std::vector<Token>& tokens, size_t k, size_t statementStart, const std::vector<Frame>& frames)
{
    if (k == 0) return true;
    const Token& before = tokens[k - 1];
    if (before.kind == Token::Kind::word) {
        if (kBodyAfter.contains(before.value)) return true;
        // As in "[] () -> QString {", where the word before the brace would otherwise look like a
        // type being initialized.
        if (k >= 2 && isMark(tokens[k - 2], u"->")) return true; // a trailing return type
        // Only the current statement is searched. "QPoint{" has no scope keyword before it and so
        // counts as a value.
        for (size_t j = statementStart; j < k; ++j)
            if (tokens[j].kind == Token::Kind::word && kScopeKeywords.contains(tokens[j].value)) return true;
        return false;
    }
    // What remains after a word is a mark, a text or a number, and a brace after either of the
    // last two is no body.
    if (before.kind != Token::Kind::mark) return false;
    if (before.value == u")" || before.value == u"]" || before.value == u";" || before.value == u"}" || before.value == u":")
        return true;
    // A brace directly inside another takes after the outer one, the last frame pushed: a nested
    // block in a body, a nested row in a table.
    if (before.value == u"{") return frames.empty() || frames.back().kind == FrameKind::body;
    return false;
}

// For setText(QStringLiteral("a")) the inner frame is a wrapper, so the result is setText. Value
// and plain parenthesis frames are passed over, so a text in a braced list still belongs to the
// call around the list. A body ends the search: a text inside a lambda does not belong to the call
// that receives the lambda. Empty when no call is found.
QString innermostCall(const std::vector<Frame>& frames)
{
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->kind == FrameKind::body) break;
        if (it->kind == FrameKind::call && !kTextWrappers.contains(it->name)) return it->name;
    }
    return {};
}

} // namespace

std::vector<SourceText> sourceTexts(const QString& code)
{
    const std::vector<Token> tokens = tokenize(code);
    std::vector<SourceText> texts;
    std::vector<Frame> frames;
    // Index of the first token after the last ";", "{" or "}", which bounds the search for scope
    // keywords.
    size_t statementStart = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& token = tokens[k];
        if (token.kind == Token::Kind::text) {
            texts.push_back({token.value, token.line, innermostCall(frames)});
            continue;
        }
        if (token.kind != Token::Kind::mark) continue;
        if (token.value == u"(") {
            // The name is just the word before the parenthesis, so for "a.b(" it is "b", and a
            // variable declared as "QString s(" counts as a call named "s".
            const bool call = k > 0 && tokens[k - 1].kind == Token::Kind::word && !kKeywords.contains(tokens[k - 1].value);
            frames.push_back({call ? FrameKind::call : FrameKind::parenthesis, call ? tokens[k - 1].value : QString()});
        } else if (token.value == u"{") {
            // The frame is judged before it is pushed, so that the last frame is still the
            // surrounding one, and before statementStart moves past the words leading up to the
            // brace.
            frames.push_back({opensBody(tokens, k, statementStart, frames) ? FrameKind::body : FrameKind::value, QString()});
            statementStart = k + 1;
        } else if (token.value == u")" || token.value == u"}") {
            // The closing mark is not compared with the frame it closes, and one with nothing open
            // is ignored.
            if (!frames.empty()) frames.pop_back();
            if (token.value == u"}") statementStart = k + 1;
        } else if (token.value == u";") {
            statementStart = k + 1;
        }
    }
    return texts;
}

void PrintTo(const SourceText& text, std::ostream* os)
{
    *os << "line " << text.line << " \"" << text.text.toStdString() << "\" in " << (text.call.isEmpty() ? "-" : text.call.toStdString());
}

} // namespace velmor::test
