/*
 * Checks the exact text of an output line: time and kind first, then the fields in the order they
 * were added, with JSON escaping and number forms fixed to the character.
 */
#include "scenario/OutputLine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace velmor::scenario {
namespace {

TEST(OutputLineTest, FieldsKeepTheirOrderAfterTimeAndKind)
{
    OutputLine line("call");
    line.add("service", "ax").add("call", "performAction").add("args", QJsonObject{{"wid", 101}}).add("result", 0);
    EXPECT_EQ(line.render(1.5),
              R"({"t":1.500,"kind":"call","service":"ax","call":"performAction","args":{"wid":101},"result":0})");
}

TEST(OutputLineTest, TextIsWrittenAsItIsExceptWhatJsonMustEscape)
{
    OutputLine line("log");
    // Chinese text and slashes stay as they are; quotes, backslashes and control characters are
    // escaped.
    line.add("line", QString::fromUtf8("[关闭特效] path=/Applications/Mail.app \"q\" back\\slash\nnext\x01"));
    EXPECT_EQ(line.render(0).toStdString(),
              "{\"t\":0.000,\"kind\":\"log\",\"line\":\"[关闭特效] path=/Applications/Mail.app \\\"q\\\" "
              "back\\\\slash\\nnext\\u0001\"}");
}

TEST(OutputLineTest, NumbersUseTheirShortestExactForm)
{
    // 5.0 loses its fraction, while the large integer keeps all 19 digits. Time is rounded to
    // three decimals instead.
    EXPECT_EQ(jsonText(QJsonArray{5, 5.0, 0.45, -2, 0, qint64(1) << 60, 1e300}),
              "[5,5,0.45,-2,0,1152921504606846976,1e+300]");
    EXPECT_EQ(OutputLine("x").render(12.3456), R"({"t":12.346,"kind":"x"})");
}

} // namespace
} // namespace velmor::scenario
