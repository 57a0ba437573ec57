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

} // namespace velmor
