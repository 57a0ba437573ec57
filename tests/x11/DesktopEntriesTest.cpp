// How a desktop entry's Exec line becomes a command: quoting and escapes resolved, field codes
// dropped. Needs no display.

#include "platform/x11/DesktopEntries.h"

#include <gtest/gtest.h>

namespace velmor::x11 {

namespace {

TEST(DesktopEntryExec, QuotingEscapesAndFieldCodes)
{
    const struct {
        const char* exec;
        QStringList arguments;
    } cases[] = {
        {"xterm", {"xterm"}},
        {"  gedit   --new-window  ", {"gedit", "--new-window"}},
        {"firefox %u", {"firefox"}},
        {"app --file=%f -x", {"app", "--file=", "-x"}},
        {"app %F %i %c %k", {"app"}},
        {"\"/opt/My App/run\" --name \"a \\\"b\\\"\"", {"/opt/My App/run", "--name", "a \"b\""}},
        {"printf 100%%", {"printf", "100%"}},
        {"app \"\"", {"app", ""}},
        {"", {}},
        {"\"unclosed quote", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(execArguments(QString::fromUtf8(c.exec)), c.arguments) << c.exec;
}

} // namespace

} // namespace velmor::x11
