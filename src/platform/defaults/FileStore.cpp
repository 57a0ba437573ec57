/*
 * Keeps a table of typed values in memory and mirrors it to one JSON file. Construction reads the
 * file once, through decodeFile(), into the table; from then on get() and snapshot() answer from
 * the table alone. set() and remove() both go through write(), which changes the table, encodes a
 * snapshot of it and hands the bytes to writeFile(). The flag persistent, settled during
 * construction, decides whether a change reaches the disk, and a generation number keeps an older
 * snapshot from replacing a newer one.
 */
#include "platform/defaults/FileStore.h"

#include "platform/Diagnostics.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace velmor::defaults {

namespace {

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");

QJsonValue tagged(const QString& type, const QJsonValue& value)
{
    return QJsonObject{{kType, type}, {kValue, value}};
}

// JSON has no NaN or infinities; the sim stores them on purpose, so they travel as text.
QJsonValue encodeDouble(double d)
{
    if (std::isnan(d)) return QStringLiteral("nan");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return d;
}

// Takes a plain number or one of the three words encodeDouble() writes; anything else gives none,
// which makes the entry malformed.
std::optional<double> decodeDouble(const QJsonValue& v)
{
    if (v.isDouble()) return v.toDouble();
    const QString s = v.toString();
    if (s == QLatin1String("nan")) return std::numeric_limits<double>::quiet_NaN();
    if (s == QLatin1String("inf")) return std::numeric_limits<double>::infinity();
    if (s == QLatin1String("-inf")) return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

// Recurses into arrays and dictionaries. One element that cannot be stored makes the whole
// container none, so a shortened array is never written.
std::optional<QJsonValue> encodeEntry(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::boolean:
        return tagged(QStringLiteral("bool"), *value.asBool());
    case Value::Kind::integer:
        if (auto i = value.asInt64()) return tagged(QStringLiteral("integer"), static_cast<qint64>(*i));
        // Above the signed range: exact digits, which no JSON number parser would keep.
        return tagged(QStringLiteral("integer"), QString::number(*value.asUInt64()));
    case Value::Kind::real:
        return tagged(QStringLiteral("double"), encodeDouble(*value.asDouble()));
    case Value::Kind::string:
        return tagged(QStringLiteral("string"), *value.asString());
    case Value::Kind::data:
        return tagged(QStringLiteral("data"), QString::fromLatin1(value.asData()->toBase64()));
    case Value::Kind::date:
        return tagged(QStringLiteral("date"), encodeDouble(value.asDate()->secondsSinceReference));
    case Value::Kind::array: {
        QJsonArray array;
        for (const Value& element : *value.asArray()) {
            auto encoded = encodeEntry(element);
            if (!encoded) return std::nullopt;
            array.append(*encoded);
        }
        return tagged(QStringLiteral("array"), array);
    }
    case Value::Kind::dictionary: {
        QJsonObject object;
        for (const auto& [key, member] : *value.asDict()) {
            auto encoded = encodeEntry(member);
            if (!encoded) return std::nullopt;
            object.insert(key, *encoded);
        }
        return tagged(QStringLiteral("dictionary"), object);
    }
    default:
        return std::nullopt;
    }
}

// Inverse of encodeEntry(). On failure why describes the innermost bad entry: containers return
// none without calling bad(), which would replace "malformed integer entry" with "malformed array
// entry".
std::optional<Value> decodeEntry(const QJsonValue& entry, QString* why)
{
    const QJsonObject object = entry.toObject();
    const QString type = object.value(kType).toString();
    const QJsonValue v = object.value(kValue);
    auto bad = [&]() -> std::optional<Value> {
        if (why) *why = QStringLiteral("malformed %1 entry").arg(type.isEmpty() ? QStringLiteral("untyped") : type);
        return std::nullopt;
    };
    if (!entry.isObject()) return bad();

    if (type == QLatin1String("bool")) {
        if (!v.isBool()) return bad();
        return Value(v.toBool());
    }
    if (type == QLatin1String("integer")) {
        if (v.isDouble()) {
            // toInteger() returns its argument when the number is not whole, so two different
            // defaults expose that: 2.5 gives 0 and then 1 and is refused, while 25 gives 25
            // twice.
            const qint64 i = v.toInteger(0);
            if (i != v.toInteger(1)) return bad();
            return Value(static_cast<long long>(i));
        }
        bool ok = false;
        // Digits kept as text are how encodeEntry() writes values above the signed range, such as
        // 9223372036854775808; stray letters or a number beyond 64 bits clear ok.
        const qulonglong u = v.toString().toULongLong(&ok);
        if (!ok) return bad();
        return Value(static_cast<unsigned long long>(u));
    }
    if (type == QLatin1String("double")) {
        auto d = decodeDouble(v);
        if (!d) return bad();
        return Value(*d);
    }
    if (type == QLatin1String("string")) {
        if (!v.isString()) return bad();
        return Value(v.toString());
    }
    if (type == QLatin1String("data")) {
        if (!v.isString()) return bad();
        // By default Qt skips characters outside the base64 alphabet, which would turn damaged
        // text into wrong bytes instead of a malformed entry.
        auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return bad();
        return Value(*decoded);
    }
    if (type == QLatin1String("date")) {
        auto d = decodeDouble(v);
        if (!d) return bad();
        return Value(platform::Date{*d});
    }
    if (type == QLatin1String("array")) {
        if (!v.isArray()) return bad();
        platform::ValueArray array;
        for (const QJsonValue& element : v.toArray()) {
            auto decoded = decodeEntry(element, why);
            if (!decoded) return std::nullopt;
            array.push_back(std::move(*decoded));
        }
        return Value(std::move(array));
    }
    if (type == QLatin1String("dictionary")) {
        if (!v.isObject()) return bad();
        const QJsonObject members = v.toObject();
        platform::ValueDict dict;
        for (auto it = members.begin(); it != members.end(); ++it) {
            auto decoded = decodeEntry(it.value(), why);
            if (!decoded) return std::nullopt;
            dict.emplace(it.key(), std::move(*decoded));
        }
        return Value(std::move(dict));
    }
    return bad();
}

} // namespace

QByteArray FileStore::encodeFile(const std::map<QString, Value>& values)
{
    QJsonObject root;
    for (const auto& [key, value] : values) {
        // set() refuses what cannot be stored, so this only skips what a caller forced in.
        if (auto encoded = encodeEntry(value)) root.insert(key, *encoded);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// All or nothing: one malformed entry rejects the whole file, so load() sets it aside intact
// instead of starting with part of it and losing the rest at the next write. An empty object is
// valid and gives no values; a zero-length file is a parse error.
std::optional<std::map<QString, Value>> FileStore::decodeFile(const QByteArray& bytes, QString* why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (why) {
            *why = error.error != QJsonParseError::NoError
                       ? QStringLiteral("not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset)
                       : QStringLiteral("not a JSON object");
        }
        return std::nullopt;
    }
    std::map<QString, Value> values;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        QString entryWhy;
        auto value = decodeEntry(it.value(), &entryWhy);
        if (!value) {
            if (why) *why = QStringLiteral("key \"%1\": %2").arg(it.key(), entryWhy);
            return std::nullopt;
        }
        values.emplace(it.key(), std::move(*value));
    }
    return values;
}

FileStore::FileStore(const QString& configFolder, const QString& fileName)
{
    const QString folder =
        configFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : configFolder;
    if (folder.isEmpty()) {
        // path stays empty; write() stops at this flag before it would be used.
        persistent = false;
        platform::report(QStringLiteral("[Defaults] no config folder; settings stay in memory for this run"));
        return;
    }
    path = QDir(folder).filePath(fileName);
    load();
}

void FileStore::load()
{
    QFile file(path);
    // No file is no failure: the table stays empty and the first write creates the file.
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(QStringLiteral("cannot open: %1").arg(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed) {
        setAside(QStringLiteral("cannot read: %1").arg(file.errorString()));
        return;
    }
    QString why;
    auto values = decodeFile(bytes, &why);
    if (!values) {
        setAside(why);
        return;
    }
    table.replaceAll(*values);
}

void FileStore::setAside(const QString& why)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    // Handles a second file set aside within the same second: if stamp S is taken, S-2, S-3 and so
    // on are tried. QFile::rename() does not overwrite, so a taken name would make it fail.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(path, aside)) {
        platform::report(QStringLiteral("[Defaults] unreadable defaults file set aside as %1 (%2); starting empty")
                             .arg(aside, why));
        return;
    }
    persistent = false;
    platform::report(QStringLiteral("[Defaults] unreadable defaults file %1 (%2) could not be set aside; "
                                    "settings stay in memory for this run")
                         .arg(path, why));
}

std::optional<Value> FileStore::get(const QString& key) const { return table.get(key); }

std::map<QString, Value> FileStore::snapshot() const { return table.snapshot(); }

void FileStore::set(const QString& key, const Value& value)
{
    // Refused before the table changes; otherwise the value would live in memory while
    // encodeFile() left its key out of the file.
    VELMOR_CHECK(isStorable(value), return);
    write([&] { table.set(key, value); });
}

void FileStore::remove(const QString& key)
{
    write([&] { table.remove(key); });
}

template <class Change>
void FileStore::write(Change&& change)
{
    QByteArray bytes;
    uint64_t thisGeneration = 0;
    {
        // Change, snapshot and generation belong under one lock, so that generation n holds every
        // change up to n. Otherwise a snapshot lacking another writer's change could get the
        // higher number, and that change would be missing from the file. The lock ends before the
        // disk work, so other writers can change the table meanwhile.
        std::lock_guard lock(writerMutex);
        change();
        // The change is already in the table, so a run without a file still reads its own settings
        // back.
        if (!persistent) return;
        bytes = encodeFile(table.snapshot());
        thisGeneration = ++generation;
    }
    writeFile(bytes, thisGeneration);
}

void FileStore::writeFile(const QByteArray& bytes, uint64_t thisGeneration)
{
    QString failure;
    {
        // Writers may arrive here out of order. If A has generation 1, B has 2 and B gets the lock
        // first, writtenGeneration becomes 2 and A leaves at 1 <= 2.
        std::lock_guard lock(fileMutex);
        // A later writer already put a newer table (which holds this change too) on disk.
        if (thisGeneration <= writtenGeneration) return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        // commit() runs only after a complete write; until it succeeds the old file stays in
        // place. writtenGeneration moves only on success, so a failed newer write does not stop an
        // older one still waiting.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            failure = file.errorString();
        else
            writtenGeneration = thisGeneration;
    }
    // Reported after the file lock is released. Each write encodes the whole table, so the next
    // one that succeeds carries this change too.
    if (!failure.isEmpty())
        platform::report(QStringLiteral("[Defaults] cannot write %1: %2; the change stays in memory").arg(path, failure));
}

} // namespace velmor::defaults
