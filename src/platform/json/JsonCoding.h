#pragma once
// JSON text of the system's stored records (record lists in the user defaults, the window-feature
// text on the pasteboard), exactly as the platform's default JSON encoder writes it: compact, a "/"
// inside a string written as "\/"; readers take both slash forms (any JSON parser does) and ignore
// unknown keys. Records build their objects with ObjectWriter and read them with ObjectReader.
//
// A list decodes whole or not at all: a failure anywhere (not JSON, not an array, an element that
// is not an object or misses a required key or holds a wrong type) answers none, which callers can
// tell from an empty list. Pure functions, any thread.

#include "platform/json/ObjectReader.h"
#include "platform/json/ObjectWriter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace velmor::json {

// Compact text with "/" escaped.
QByteArray encode(const QJsonObject& object);
QByteArray encode(const QJsonArray& array);

// The document in bytes, or none when they are not JSON (why, when asked, says where).
std::optional<QJsonDocument> parse(const QByteArray& bytes, QString* why = nullptr);

// encodeElement: const T& → QJsonObject (an ObjectWriter's object()).
template <class T, class EncodeElement>
QByteArray encodeList(const std::vector<T>& items, EncodeElement&& encodeElement)
{
    QJsonArray array;
    for (const T& item : items) array.append(encodeElement(item));
    return encode(array);
}

// decodeElement: ObjectReader& → T. It reads every field and may call reader.fail() for checks of
// its own; the element counts as decoded only when the reader is still ok() afterwards.
template <class T, class DecodeElement>
std::optional<std::vector<T>> decodeList(const QByteArray& bytes, DecodeElement&& decodeElement, QString* why = nullptr)
{
    auto document = parse(bytes, why);
    if (!document) return std::nullopt;
    if (!document->isArray()) {
        if (why) *why = QStringLiteral("not an array");
        return std::nullopt;
    }
    const QJsonArray array = document->array();
    std::vector<T> items;
    items.reserve(static_cast<size_t>(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        ObjectReader reader(array.at(i));
        if (!reader.ok()) {
            if (why) *why = QStringLiteral("element %1: %2").arg(i).arg(reader.error());
            return std::nullopt;
        }
        T item = decodeElement(reader);
        if (!reader.ok()) {
            if (why) *why = QStringLiteral("element %1: %2").arg(i).arg(reader.error());
            return std::nullopt;
        }
        items.push_back(std::move(item));
    }
    return items;
}

// One record stored as a single object (the pasteboard's window features).
template <class T, class DecodeElement>
std::optional<T> decodeObject(const QByteArray& bytes, DecodeElement&& decodeElement, QString* why = nullptr)
{
    auto document = parse(bytes, why);
    if (!document) return std::nullopt;
    if (!document->isObject()) {
        if (why) *why = QStringLiteral("not an object");
        return std::nullopt;
    }
    ObjectReader reader(document->object());
    T item = decodeElement(reader);
    if (!reader.ok()) {
        if (why) *why = reader.error();
        return std::nullopt;
    }
    return item;
}

} // namespace velmor::json
