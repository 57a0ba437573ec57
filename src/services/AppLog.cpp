#include "services/AppLog.h"

#include "platform/Diagnostics.h"
#include "platform/defaults/Defaults.h"
#include "platform/dispatch/Dispatch.h"
#include "services/AppLogFileWriter.h"
#include "services/SinkRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace velmor {

namespace {
SinkRegistry<LogSink>& logSinks()
{
    static SinkRegistry<LogSink> registry;
    return registry;
}

// The platform layer reports through its own hook; in a program that logs, those reports are log
// lines like any other.
const bool platformReportsLogged = [] {
    platform::setReportSink([](const QString& message) { appLog(message); });
    return true;
}();

const QString kLogEnabled = QStringLiteral("app.logEnabled");

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

QString formatISO8601(int64_t unixSeconds)
{
    const int64_t days = unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400;
    const int64_t secs = unixSeconds - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64]; // room for any year the 64-bit day count can give
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d, int(secs / 3600),
                  int(secs / 60 % 60), int(secs % 60));
    return QString::fromLatin1(buf);
}

} // namespace

QString appLogTimestamp(double unixSeconds)
{
    // Lines of one second share their stamp; each thread keeps the last one it made.
    thread_local int64_t lastSecond = INT64_MIN;
    thread_local QString lastText;
    const int64_t second = int64_t(std::floor(unixSeconds));
    if (second != lastSecond) {
        lastText = formatISO8601(second);
        lastSecond = second;
    }
    return lastText;
}

namespace {
bool isLogControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }
} // namespace

QString logEscaped(const QString& text)
{
    const auto first = std::find_if(text.begin(), text.end(), [](QChar c) { return isLogControl(c.unicode()); });
    if (first == text.end()) return text;
    QString out;
    out.reserve(text.size() + 16);
    out.append(QStringView(text.begin(), first));
    for (auto it = first; it != text.end(); ++it) {
        const char16_t c = it->unicode();
        if (!isLogControl(c)) {
            out.append(*it);
        } else if (c == u'\n') {
            out.append(QLatin1String("\\n"));
        } else if (c == u'\r') {
            out.append(QLatin1String("\\r"));
        } else if (c == u'\t') {
            out.append(QLatin1String("\\t"));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out.append(QLatin1String(buf));
        }
    }
    return out;
}

void appLog(const QString& rawMessage)
{
    const QString message = logEscaped(rawMessage);
    if (!logSinks().isEmpty()) logSinks().call(message);
    if (!defaults::boolValue(kLogEnabled)) return;
    // The time is taken here, on the caller's thread; the line is put together on the log queue.
    AppLogFileWriter::shared().write(appLogTimestamp(dispatch::nowUnix()), message);
}

int addLogSink(LogSink sink) { return logSinks().add(std::move(sink)); }
void removeLogSink(int token) { logSinks().remove(token); }

} // namespace velmor
