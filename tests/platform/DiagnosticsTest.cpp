/*
 * Drives VELMOR_CHECK with passing and failing conditions, catching its reports through a sink to
 * show that a failure gives one line and then runs the caller's recovery statement.
 */
#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace velmor::platform {
namespace {

struct ReportCapture {
    QStringList lines;
    ReportCapture()
    {
        setReportSink([this](const QString& line) { lines.append(line); });
    }
    // The sink holds `this`, so it must be replaced before `lines` is destroyed.
    ~ReportCapture() { setReportSink({}); }
};

int halveEven(int n)
{
    VELMOR_CHECK(n % 2 == 0, return -1);
    return n / 2;
}

TEST(DiagnosticsTest, FailedCheckReportsWhereAndRecovers)
{
    ReportCapture capture;

    EXPECT_EQ(halveEven(4), 2);
    EXPECT_TRUE(capture.lines.isEmpty());

    EXPECT_EQ(halveEven(3), -1);
    ASSERT_EQ(capture.lines.size(), 1);
    EXPECT_TRUE(capture.lines[0].contains(QStringLiteral("n % 2 == 0"))) << capture.lines[0].toStdString();
    EXPECT_TRUE(capture.lines[0].contains(QStringLiteral("DiagnosticsTest.cpp:"))) << capture.lines[0].toStdString();
}

TEST(DiagnosticsTest, CheckActionMayLeaveALoop)
{
    ReportCapture capture;
    int visited = 0;
    for (int i : {1, 2, 3}) {
        // At 2 the `continue` acts on this loop and skips the increment, so only 1 and 3 are
        // counted.
        VELMOR_CHECK(i != 2, continue);
        ++visited;
    }
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(capture.lines.size(), 1);
}

} // namespace
} // namespace velmor::platform
