#pragma once
// A list of records stored as JSON data under one user-defaults key (ignored apps, exclusion rules
// and drafts; the launcher apps). T provides `QJsonObject toJson() const` and
// `static T fromJson(json::ObjectReader&)`.
//
// Reading decodes the whole value afresh; a missing key, a value that is not data or data that does
// not decode as the whole list reads as empty, silently (readers run per keystroke and per panel).
// Saving replaces the whole value, but an unreadable value is never destroyed unseen: it is first
// kept aside under the key with ".unreadable" appended (".unreadable.2", … when that is taken by
// something else), with one log line, so a hand-edited or newer-format list survives the next save.
// Any thread; the read-modify-write of a caller is its own affair.

#include "platform/defaults/Defaults.h"
#include "platform/json/JsonCoding.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmor {

class StoredRecordList {
public:
    StoredRecordList() = delete;

    template <class T>
    static std::optional<std::vector<T>> decode(const QByteArray& bytes)
    {
        return json::decodeList<T>(bytes, [](json::ObjectReader& reader) { return T::fromJson(reader); });
    }

    template <class T>
    static QByteArray encode(const std::vector<T>& items)
    {
        return json::encodeList(items, [](const T& item) { return item.toJson(); });
    }

    template <class T>
    static std::vector<T> load(const QString& key)
    {
        const auto bytes = defaults::data(key);
        if (!bytes) return {};
        return decode<T>(*bytes).value_or(std::vector<T>{});
    }

    template <class T>
    static void save(const QString& key, const std::vector<T>& items)
    {
        keepUnreadableAside(key, [](const QByteArray& bytes) { return decode<T>(bytes).has_value(); });
        defaults::set(key, encode(items));
    }

    // Copies the value under key aside when it is present and `readable` rejects it (or it is not
    // data at all). Empty data holds nothing worth keeping.
    static void keepUnreadableAside(const QString& key, const std::function<bool(const QByteArray&)>& readable);

    // Where a value of key was (or would first be) kept aside.
    static QString unreadableKey(const QString& key) { return key + QStringLiteral(".unreadable"); }
};

} // namespace velmor
