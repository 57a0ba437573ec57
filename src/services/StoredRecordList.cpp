#include "services/StoredRecordList.h"

#include "services/AppLog.h"

namespace velmor {

void StoredRecordList::keepUnreadableAside(const QString& key, const std::function<bool(const QByteArray&)>& readable)
{
    const auto current = defaults::object(key);
    if (!current || current->isNone()) return;
    if (const auto bytes = current->asData()) {
        if (bytes->isEmpty() || readable(*bytes)) return;
    }

    // The first free place; a place already holding this very value is reused (the same unreadable
    // value kept aside again by a second save).
    QString aside = unreadableKey(key);
    for (int n = 2;; ++n) {
        const auto taken = defaults::object(aside);
        if (!taken || *taken == *current) break;
        aside = unreadableKey(key) + QStringLiteral(".%1").arg(n);
    }
    defaults::set(aside, *current);
    appLog(QStringLiteral("[StoredRecordList] 列表无法解码，保存前已另存 key=%1 backup=%2").arg(key, aside));
}

QByteArray StoredRecordList::appendedList(const QByteArray& list, bool listHasElements, const QByteArray& more)
{
    // "[…]" + "[…]": the first loses its closing bracket (and what follows it), the second its
    // opening one, a comma between them when both hold elements.
    const qsizetype close = list.lastIndexOf(']');
    const qsizetype open = more.indexOf('[');
    if (close < 0 || open < 0) return list;
    const QByteArray tail = more.mid(open + 1);
    if (tail.trimmed() == "]") return list;
    QByteArray joined = list.left(close);
    joined.reserve(close + tail.size() + 1);
    if (listHasElements) joined.append(',');
    joined.append(tail);
    return joined;
}

} // namespace velmor
