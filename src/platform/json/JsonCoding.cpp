#include "platform/json/JsonCoding.h"

#include <QJsonParseError>

namespace velmor::json {

namespace {
// Qt's writer leaves "/" alone. Outside strings compact JSON has no "/" at all, so escaping every
// one in the text is exactly escaping the ones inside strings (keys included, as the encoder does).
QByteArray escapeSlashes(QByteArray text)
{
    if (text.contains('/')) text.replace("/", "\\/");
    return text;
}
} // namespace

QByteArray encode(const QJsonObject& object)
{
    return escapeSlashes(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray encode(const QJsonArray& array)
{
    return escapeSlashes(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QJsonDocument> parse(const QByteArray& bytes, QString* why)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        if (why) *why = QStringLiteral("not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    return document;
}

} // namespace velmor::json
