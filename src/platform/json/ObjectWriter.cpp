/*
 * Each overload stores its value as one member of a shared QJsonObject and returns the writer so
 * that calls chain; setting a key again replaces its earlier value.
 */
#include "platform/json/ObjectWriter.h"

namespace velmor::json {

ObjectWriter& ObjectWriter::set(const QString& key, const QString& value)
{
    fields.insert(key, value);
    return *this;
}

ObjectWriter& ObjectWriter::set(const QString& key, bool value)
{
    fields.insert(key, value);
    return *this;
}

ObjectWriter& ObjectWriter::set(const QString& key, double value)
{
    fields.insert(key, value);
    return *this;
}

ObjectWriter& ObjectWriter::set(const QString& key, const QUuid& value)
{
    // QUuid writes its hex digits in lower case, so toUpper() is what gives "0A1B…" rather than
    // "0a1b…".
    fields.insert(key, value.toString(QUuid::WithoutBraces).toUpper());
    return *this;
}

ObjectWriter& ObjectWriter::set(const QString& key, platform::Date value)
{
    fields.insert(key, value.secondsSinceReference);
    return *this;
}

ObjectWriter& ObjectWriter::set(const QString& key, const QJsonValue& value)
{
    fields.insert(key, value);
    return *this;
}

} // namespace velmor::json
