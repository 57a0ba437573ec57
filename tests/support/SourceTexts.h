#pragma once

#include <QString>

#include <iosfwd>
#include <vector>

namespace velmor::test {

// A string literal of a C++ source as the program sees it: adjacent literals joined, escapes decoded,
// raw strings taken as written. `call` is the innermost call it is an argument of, within its
// statement: calls that only wrap or fill a text (QStringLiteral, QString::fromUtf8, .arg, …) are
// looked through, a lambda's or a function's body starts afresh, and a text that is only stored
// (a constant, a table row, a return value) has none.
struct SourceText {
    QString text;
    int line = 0;
    QString call;
    bool operator==(const SourceText&) const = default;
};

// The literals of a source file, in order. Comments and preprocessor lines hold none.
std::vector<SourceText> sourceTexts(const QString& code);

void PrintTo(const SourceText& text, std::ostream* os);

} // namespace velmor::test
