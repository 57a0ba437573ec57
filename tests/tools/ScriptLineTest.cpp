/*
 * Checks how one line of a scenario script is split and read. ScriptLine::parse turns the text
 * into a command, bare words and name=value arguments, expands variables on the way, and returns
 * nothing for blank and comment lines. Malformed text throws a ScriptError. The typed readers and
 * allowOnly then work on the parsed line and throw the same error type, so a bad value and a
 * misspelt name are reported like bad syntax.
 */
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velmor::scenario {
namespace {

// Values for ${NAME}: with these, ${HOME}/a.txt becomes /tmp/r/home/a.txt. Expansion also works
// inside quotes.
const std::map<QString, QString> kVariables{{"ROOT", "/tmp/r"}, {"HOME", "/tmp/r/home"}};

// The expected parts of one line. Arguments are a vector of pairs and not a map, so the comparison
// also checks that they keep their written order.
struct LexCase {
    const char* text;
    QString command;
    QStringList words;
    std::vector<std::pair<QString, QString>> args;
};

TEST(ScriptLineTest, SplitsCommandsWordsAndArguments)
{
    // The cases fix the less obvious rules. A # followed by a space starts a comment, while #53 is
    // a word. An equals sign inside quotes does not make an argument, and empty quotes still give
    // an empty word. Quotes in the middle of an unquoted value stay, so JSON can be written as it
    // is. A trailing carriage return is dropped.
    const std::vector<LexCase> cases = {
        {"display id=1 frame=0,0,1440,900 scale=2", "display", {}, {{"id", "1"}, {"frame", "0,0,1440,900"}, {"scale", "2"}}},
        {"window wid=101 title=\"Inbox – 收件箱\" minimized fullscreen", "window", {"minimized", "fullscreen"},
         {{"wid", "101"}, {"title", "Inbox – 收件箱"}}},
        {R"(log "say \"hi\"\\ and\nbye")", "log", {"say \"hi\"\\ and\nbye"}, {}},
        {R"(post X userInfo={"isPressed":false})", "post", {"X"}, {{"userInfo", R"({"isPressed":false})"}}},
        {"file path=${HOME}/a.txt text=\"${ROOT} x\"", "file", {}, {{"path", "/tmp/r/home/a.txt"}, {"text", "/tmp/r x"}}},
        {"press #53   # Esc", "press", {"#53"}, {}},
        {"press cmd+#53#x", "press", {"cmd+#53#x"}, {}},
        {"defaults set k string \"a=b\"", "defaults", {"set", "k", "string", "a=b"}, {}},
        {"defaults set k string \"\"", "defaults", {"set", "k", "string", ""}, {}},
        {"\tsettle\r", "settle", {}, {}},
        {"bundle display-name=\"Mail App\" element-id=7", "bundle", {}, {{"display-name", "Mail App"}, {"element-id", "7"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The line number 4 has no meaning of its own; it must come back unchanged in lineNumber.
        auto line = ScriptLine::parse(QString::fromUtf8(c.text), 4, kVariables);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->lineNumber, 4);
        EXPECT_EQ(line->command, c.command);
        EXPECT_EQ(line->words, c.words);
        EXPECT_EQ(line->args, c.args);
    }
}

TEST(ScriptLineTest, BlankAndCommentLinesAreSkipped)
{
    for (const char* text : {"", "   ", "# a comment", "   # indented comment"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ScriptLine::parse(QString::fromUtf8(text), 1, kVariables).has_value());
    }
}

TEST(ScriptLineTest, MalformedLinesAreErrorsNamingTheProblem)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"log \"open", "missing closing quote"},
        {"log \"tab \\t\"", "unknown escape"},
        {"log \"a\"b", "after a closing quote"},
        {"window wid=1 wid=2", "given twice"},
        {"log ${NOPE}", "unknown variable ${NOPE}"},
        {"log ${HOME", "unterminated"},
        {"wid=1 window", "starts with a command"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            ScriptLine::parse(QString::fromUtf8(text), 1, kVariables);
            // Reached only when parse did not throw, which would otherwise let the case pass
            // silently.
            ADD_FAILURE() << "no error";
        } catch (const ScriptError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(message))) << e.message().toStdString();
        }
    }
}

TEST(ScriptLineTest, TypedReadersAcceptTheirFormsAndRejectOthers)
{
    auto line = *ScriptLine::parse("w wid=0x10 n=-3 d=0.45 frame=10,20,300.5,40 spaces=11,12 policy=regular", 1, kVariables);
    EXPECT_EQ(line.integer("wid"), 16);
    EXPECT_EQ(line.integer("n"), -3);
    EXPECT_DOUBLE_EQ(line.number("d"), 0.45);
    EXPECT_EQ(line.rect("frame"), (platform::ServerRect{10, 20, 300.5, 40}));
    EXPECT_EQ(line.integerList("spaces"), (std::vector<int64_t>{11, 12}));
    EXPECT_EQ(line.choice("policy", {"regular", "accessory"}), "regular");
    EXPECT_FALSE(line.optionalInteger("missing").has_value());

    // Each value is valid in another form: 0.45 is a number but no integer, 11,12 is a list but
    // has two of the four values a rectangle needs, and regular is missing from this second list
    // of choices.
    EXPECT_THROW(line.integer("d"), ScriptError);
    EXPECT_THROW(line.rect("spaces"), ScriptError);
    EXPECT_THROW(line.choice("policy", {"accessory", "prohibited"}), ScriptError);
    EXPECT_THROW(line.required("missing"), ScriptError);
    // The whole text must be a number; leading digits followed by an x are not enough.
    EXPECT_THROW(ScriptLine::toInteger("010x", "v"), ScriptError);
    EXPECT_THROW(ScriptLine::toBool("maybe", "v"), ScriptError);
}

TEST(ScriptLineTest, AllowOnlyRejectsUnknownArgumentsAndWords)
{
    auto line = *ScriptLine::parse("app pid=501 bundel=com.x hidden", 1, kVariables);
    // The script says bundel, so allowing bundle must fail: a typing error is refused and not
    // ignored.
    EXPECT_THROW(line.allowOnly({"pid", "bundle"}, {"hidden"}), ScriptError);
    EXPECT_NO_THROW(line.allowOnly({"pid", "bundel"}, {"hidden"}));
    EXPECT_THROW(line.allowOnly({"pid", "bundel"}, {"frontmost"}), ScriptError);
    // The word hidden is not listed here, but the count of 1 lets one free word through.
    EXPECT_NO_THROW(line.allowOnly({"pid", "bundel"}, {}, 1));
}

} // namespace
} // namespace velmor::scenario
