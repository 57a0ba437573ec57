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
#include <utility>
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

    // Reads the list under key once, hands it to `choose`, which returns the records to add at its
    // end, and stores the longer list. The stored records' text stays as it is and only the added
    // ones are encoded (a paste into a long list); the bytes are those `save` would write for the
    // whole list. A missing or unreadable value counts as an empty list, and is handled as `save`
    // handles it. The records added.
    template <class T, class Choose>
    static std::vector<T> append(const QString& key, Choose&& choose)
    {
        const auto bytes = defaults::data(key);
        std::optional<std::vector<T>> stored = bytes ? decode<T>(*bytes) : std::nullopt;
        if (!stored) {
            std::vector<T> added = choose(std::vector<T>{});
            save(key, added);
            return added;
        }
        std::vector<T> added = choose(std::as_const(*stored));
        defaults::set(key, appendedList(*bytes, !stored->empty(), encode(added)));
        return added;
    }

    // Copies the value under key aside when it is present and `readable` rejects it (or it is not
    // data at all). Empty data holds nothing worth keeping.
    static void keepUnreadableAside(const QString& key, const std::function<bool(const QByteArray&)>& readable);

    // The JSON array `list` (holding elements or not) with the elements of the JSON array `more`
    // after its own: one array, written as compactly as the two were.
    static QByteArray appendedList(const QByteArray& list, bool listHasElements, const QByteArray& more);

    // Where a value of key was (or would first be) kept aside.
    static QString unreadableKey(const QString& key) { return key + QStringLiteral(".unreadable"); }
};

} // namespace velmor
