// Files inside the run's root folder: text files, files of a given size, removal and renaming, and
// property lists written from their JSON form. Paths follow ScenarioContext::resolvePath.

#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"
#include "scenario/ValueJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <plist/plist.h>

#include <cmath>

namespace velmor::scenario {

namespace {

// mkpath also succeeds when the folder is already there, so callers need not check first.
void makeParent(const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw ScriptError(QStringLiteral("cannot create the folder of %1").arg(path));
    }
}

// Replaces the whole content and creates missing folders on the way. A short write counts as a
// failure, as does a file that cannot be opened.
void writeFile(const QString& path, const QByteArray& bytes)
{
    makeParent(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw ScriptError(QStringLiteral("cannot write %1").arg(path));
    }
}

// Builds the node tree recursively. The caller owns the returned node; a child passes to its array
// or dictionary when it is added, so freeing the root frees the whole tree and children must not
// be freed separately.
plist_t plistFromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Bool: return plist_new_bool(json.toBool() ? 1 : 0);
    case QJsonValue::Double: {
        const double d = json.toDouble();
        // JSON has one number type and property lists have two, so the value decides: 3 and 3.0
        // both become the integer 3, while 2.5 and -1 become reals.
        if (std::trunc(d) == d && d >= 0 && d < 1.8e19) return plist_new_uint(static_cast<uint64_t>(json.toInteger()));
        return plist_new_real(d);
    }
    case QJsonValue::String: return plist_new_string(json.toString().toUtf8().constData());
    case QJsonValue::Array: {
        plist_t array = plist_new_array();
        for (const QJsonValue& e : json.toArray()) plist_array_append_item(array, plistFromJson(e));
        return array;
    }
    case QJsonValue::Object: {
        plist_t dict = plist_new_dict();
        // QJsonObject iterates in key order, so the dictionary is filled in that order and not in
        // the order the script wrote.
        const QJsonObject o = json.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            plist_dict_set_item(dict, it.key().toUtf8().constData(), plistFromJson(it.value()));
        }
        return dict;
    }
    // Leaves the switch for the throw below. Since the function is recursive, a null at any depth
    // fails the whole command.
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    throw ScriptError(QStringLiteral("plist: null has no property-list form"));
}

QByteArray binaryPlist(const QJsonValue& json)
{
    plist_t root = plistFromJson(json);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // The encoded bytes are a separate buffer, so the tree can go at once, before the check that
    // may throw. bytes started as null, and staying null is the sign that encoding failed.
    plist_free(root);
    if (!bytes) throw ScriptError(QStringLiteral("plist: cannot encode"));
    // QByteArray copies the buffer here, which has to happen before plist_to_bin_free releases it.
    QByteArray out(bytes, static_cast<int>(length));
    plist_to_bin_free(bytes);
    return out;
}

// One command with three forms: the bare words `remove` and `rename` pick the first two, and a
// line with neither writes a file. Each form has its own allowOnly, so options of one form are
// refused in another.
const CommandRegistrar file("file", [](ScenarioContext& ctx, const ScriptLine& line) {
    if (line.hasWord(QStringLiteral("remove"))) {
        line.allowOnly({QStringLiteral("path")}, {QStringLiteral("remove")});
        const QString path = ctx.resolvePath(line.required(QStringLiteral("path")));
        const QFileInfo info(path);
        // A folder goes with everything in it. A path that does not exist is no folder, so it
        // reaches QFile::remove, which fails, and the command reports an error.
        const bool removed = info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed) throw ScriptError(QStringLiteral("file remove: cannot remove %1").arg(line.required(QStringLiteral("path"))));
        return;
    }
    if (line.hasWord(QStringLiteral("rename"))) {
        line.allowOnly({QStringLiteral("from"), QStringLiteral("to")}, {QStringLiteral("rename")});
        const QString from = ctx.resolvePath(line.required(QStringLiteral("from")));
        const QString to = ctx.resolvePath(line.required(QStringLiteral("to")));
        // rename(2) does not create folders, so the target's folder must exist first.
        makeParent(to);
        // A rename over an existing file replaces it, as rename(2) does (how editors save atomically).
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            throw ScriptError(QStringLiteral("file rename: cannot rename %1").arg(line.required(QStringLiteral("from"))));
        }
        return;
    }
    line.allowOnly({QStringLiteral("path"), QStringLiteral("text"), QStringLiteral("size"), QStringLiteral("fill")});
    const QString path = ctx.resolvePath(line.required(QStringLiteral("path")));
    if (line.has(QStringLiteral("text"))) {
        if (line.has(QStringLiteral("size")) || line.has(QStringLiteral("fill"))) {
            throw ScriptError(QStringLiteral("file: text= goes without size= and fill="));
        }
        writeFile(path, line.required(QStringLiteral("text")).toUtf8());
        return;
    }
    const int64_t size = line.integer(QStringLiteral("size"));
    // Both ends are allowed, and 0 gives an empty file. The upper limit matters because the
    // content is built in memory before it is written.
    if (size < 0 || size > (int64_t(1) << 30)) throw ScriptError(QStringLiteral("file: size= must be 0…1 GiB"));
    const QByteArray fill = line.value(QStringLiteral("fill")).value_or(QStringLiteral("x")).toUtf8();
    // An empty fill would add nothing per round, and the loop below would never end.
    if (fill.isEmpty()) throw ScriptError(QStringLiteral("file: fill= must not be empty"));
    // Repeats fill and cuts the last piece to length: size=7 fill=abc gives abc, abc, a. The size
    // counts UTF-8 bytes, so the cut can fall inside a multi-byte character.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(size));
    while (bytes.size() < size) bytes.append(fill.left(static_cast<qsizetype>(size - bytes.size())));
    writeFile(path, bytes);
});

const CommandRegistrar plist("plist", [](ScenarioContext& ctx, const ScriptLine& line) {
    line.allowOnly({QStringLiteral("path"), QStringLiteral("json")});
    const QString path = ctx.resolvePath(line.required(QStringLiteral("path")));
    // The JSON is parsed and encoded before writeFile opens the path, so a bad value leaves an
    // existing file as it was.
    writeFile(path, binaryPlist(parseJson(line.required(QStringLiteral("json")), QStringLiteral("plist json="))));
});

} // namespace

} // namespace velmor::scenario
