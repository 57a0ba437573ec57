/*
 * Checks which bundle identifiers ReopenScript accepts, the exact script made from one, and how an
 * identifier is escaped for the log.
 */
#include "actions/ReopenScript.h"

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

TEST(ReopenScriptTest, OnlyLettersDigitsDotsAndHyphensMakeAScript)
{
    struct Case {
        QString bundleID;
        bool accepted;
    };
    // A quote, backslash or line break could end or alter the quoted string in the script; the
    // last two cases show that only ASCII letters count as letters.
    const Case cases[] = {
        {QStringLiteral("com.example.Notes-2"), true},
        {QStringLiteral("A"), true},
        {QString(), false},
        {QStringLiteral("com.example\"notes"), false},
        {QStringLiteral("com.example\\notes"), false},
        {QStringLiteral("com.example\nnotes"), false},
        {QStringLiteral("com.example_notes"), false},
        {QStringLiteral("com.例子.notes"), false},
        {QStringLiteral("ｃom.example"), false}, // a full-width letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundleID.toStdString());
        EXPECT_EQ(ReopenScript::isAcceptedBundleID(c.bundleID), c.accepted);
        // Both functions have to agree: a refused identifier yields no script at all.
        EXPECT_EQ(ReopenScript::source(c.bundleID).has_value(), c.accepted);
    }
    EXPECT_EQ(ReopenScript::source(QStringLiteral("com.example.notes")),
              QStringLiteral("tell application id \"com.example.notes\"\n    reopen\n    activate\nend tell\nreturn \"ok\""));
}

TEST(ReopenScriptTest, ALoggedIdentifierKeepsItsLineWhole)
{
    EXPECT_EQ(ReopenScript::loggable(QStringLiteral("a\"b\\c")), QStringLiteral("a\"b\\c"));
    EXPECT_EQ(ReopenScript::loggable(QStringLiteral("a\nb\rc\td")), QStringLiteral("a\\nb\\rc\\td"));
    EXPECT_EQ(ReopenScript::loggable(QString::fromUtf16(u"x\u001by\u007fz\u2028")), QStringLiteral("x\\u001By\\u007Fz\\u2028"));
}

} // namespace
} // namespace velmor::test
