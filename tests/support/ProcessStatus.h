#pragma once
// A figure of this process's /proc/self/status ("RssAnon", "RssFile", ...), in kB; none where the
// system has no such file or line. Header only.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace velmor::test {

inline std::optional<long long> processStatusKb(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray prefix = key + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return std::nullopt;
}

} // namespace velmor::test
