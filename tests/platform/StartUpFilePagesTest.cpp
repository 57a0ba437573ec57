/*
 * Checks which mappings may give their pages back, first on made-up text and then on the running
 * process. The first test builds smaps text with mapping(), has releasableFileMappings parse each
 * piece alone and then all pieces joined, and expects the same mappings both ways. The second
 * calls releaseStartUpFilePages for real and compares RssFile from before and after, then goes on
 * using Qt to show that the process still works.
 */
#include "platform/system/StartUpFilePages.h"

#include "support/ProcessStatus.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace velmor::test {
namespace {

using system::FileMapping;

// One mapping as /proc/<pid>/smaps writes it: its header, then the fields that decide.
QByteArray mapping(const char* header, int rssKb, std::optional<int> anonymousKb, int lockedKb = 0)
{
    QByteArray text = QByteArray(header) + "\nSize:                 64 kB\n";
    text += "Rss:                " + QByteArray::number(rssKb) + " kB\nPss:                  8 kB\n";
    // Without a value the line is left out, which is not the same as a count of 0: with 64 kB
    // resident, 0 lets a code mapping go, while a missing count keeps it.
    if (anonymousKb) text += "Anonymous:          " + QByteArray::number(*anonymousKb) + " kB\n";
    text += "Locked:             " + QByteArray::number(lockedKb) + " kB\n";
    text += "VmFlags: rd ex mr mw me sd\n";
    return text;
}

struct MappingCase {
    const char* what;
    QByteArray smaps;
    bool released;
};

TEST(StartUpFilePagesTest, LetsGoOnlyOfFilePagesNobodyWrote)
{
    const std::vector<MappingCase> cases = {
        {"a library's code", mapping("7f0000000000-7f0000010000 r-xp 00002000 08:01 1234 /usr/lib/libQt6Core.so.6", 64, 0), true},
        {"its symbol tables", mapping("7f0000010000-7f0000020000 r--p 00000000 08:01 1234 /usr/lib/libQt6Core.so.6", 16, 0), true},
        {"a font with a space in its path",
         mapping("7f0000020000-7f0000030000 r--p 00000000 08:01 77 /usr/share/fonts/My Font.ttf", 4, 0), true},
        {"relocated data made read-only (its pages are copies the loader wrote)",
         mapping("7f0000030000-7f0000040000 r--p 00012000 08:01 1234 /usr/lib/libQt6Core.so.6", 16, 16), false},
        {"writable data", mapping("7f0000040000-7f0000050000 rw-p 00014000 08:01 1234 /usr/lib/libQt6Core.so.6", 8, 0), false},
        {"a shared mapping", mapping("7f0000050000-7f0000060000 r--s 00000000 08:01 99 /var/cache/fontconfig/x.cache-8", 8, 0), false},
        {"anonymous memory", mapping("7f0000060000-7f0000070000 rw-p 00000000 00:00 0", 64, 64), false},
        {"the vDSO", mapping("7ffd00000000-7ffd00002000 r-xp 00000000 00:00 0                  [vdso]", 8, 0), false},
        {"locked code", mapping("7f0000070000-7f0000080000 r-xp 00000000 08:01 55 /usr/lib/libpinned.so", 64, 0, 64), false},
        {"code never touched", mapping("7f0000080000-7f0000090000 r-xp 00000000 08:01 56 /usr/lib/libidle.so", 0, 0), false},
        {"no count of anonymous pages", mapping("7f0000090000-7f00000a0000 r-xp 00000000 08:01 57 /usr/lib/libodd.so", 64, std::nullopt), false},
        {"a header that is not one", mapping("zz-7f00000b0000 r-xp 00000000 08:01 58 /usr/lib/libbad.so", 64, 0), false},
    };
    QByteArray all;
    std::vector<FileMapping> expected;
    for (const MappingCase& c : cases) {
        // Parsing each case alone lets a failure name its case, and what it yields becomes the
        // expected list for the joined text.
        const std::vector<FileMapping> alone = system::releasableFileMappings(c.smaps);
        EXPECT_EQ(alone.size(), c.released ? 1u : 0u) << c.what;
        all += c.smaps;
        if (c.released && !alone.empty()) expected.push_back(alone.front());
    }
    // Read together, no mapping's fields are taken for the next one's.
    EXPECT_EQ(system::releasableFileMappings(all), expected);
    // Has to be an assertion that stops the test, because the next line indexes the vector.
    ASSERT_EQ(expected.size(), 3u);
    // Start, end and a size in bytes: 64 kB is 65536, which is also the length of the range,
    // 0x10000.
    EXPECT_EQ(expected[0], (FileMapping{0x7f0000000000, 0x7f0000010000, 64 * 1024}));
}

// Code and tables come back on use, and data the loader relocated (virtual tables in the libraries)
// is left as it was written: dispatching through it after the release still works.
TEST(StartUpFilePagesTest, ThisProcessRunsOnWithFewerFilePagesResident)
{
    const std::optional<long long> before = processStatusKb("RssFile");
    if (!before) GTEST_SKIP() << "no /proc/self/status here";
    // Nothing but the release stands between the two readings, so a drop in RssFile can be put
    // down to it.
    const std::int64_t released = system::releaseStartUpFilePages();
    const std::optional<long long> after = processStatusKb("RssFile");
    ASSERT_GT(released, 0);
    ASSERT_TRUE(after);
    EXPECT_LT(*after, *before);

    // metaObject() is a virtual call, so it goes through QObject's relocated table, and number
    // formatting runs library code that may have to be paged in again.
    QObject object;
    object.setObjectName(QStringLiteral("still here"));
    EXPECT_STREQ(object.metaObject()->className(), "QObject");
    EXPECT_EQ(object.objectName(), QStringLiteral("still here"));
    EXPECT_EQ(QString::number(0.5, 'f', 2), QStringLiteral("0.50"));
}

} // namespace
} // namespace velmor::test
