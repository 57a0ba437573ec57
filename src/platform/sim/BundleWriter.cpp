/*
 * Builds an Info.plist in memory with libplist, as XML or binary, and saves it in the bundle's
 * Contents folder, creating missing folders on the way.
 */
#include "platform/sim/BundleWriter.h"

#include <QDir>
#include <QSaveFile>

#include <plist/plist.h>

namespace velmor::sim {

bool BundleWriter::write(const QString& appPath, const Info& info)
{
    const QString contents = QDir(appPath).filePath(QStringLiteral("Contents"));
    if (!QDir().mkpath(contents)) return false;

    plist_t dict = plist_new_dict();
    // Skips the key altogether for an empty value, so a reader finds no entry instead of an empty
    // string.
    auto set = [&](const char* key, const QString& value) {
        if (!value.isEmpty()) plist_dict_set_item(dict, key, plist_new_string(value.toUtf8().constData()));
    };
    set("CFBundleIdentifier", info.bundleId);
    set("CFBundleName", info.name);
    set("CFBundleDisplayName", info.displayName);
    set("CFBundleShortVersionString", info.shortVersion);
    set("CFBundlePackageType", QStringLiteral("APPL"));

    char* bytes = nullptr;
    uint32_t length = 0;
    if (info.binary) plist_to_bin(dict, &bytes, &length);
    else plist_to_xml(dict, &bytes, &length);
    plist_free(dict);
    if (!bytes) return false;
    // The bytes are copied, so libplist's buffer can be released at once, by the call that matches
    // its format.
    const QByteArray data(bytes, static_cast<int>(length));
    if (info.binary) plist_to_bin_free(bytes);
    else plist_to_xml_free(bytes);

    // QSaveFile replaces the target only in commit(), so a failed write returns false and leaves
    // an earlier Info.plist as it was.
    QSaveFile file(QDir(contents).filePath(QStringLiteral("Info.plist")));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(data);
    return file.commit();
}

} // namespace velmor::sim
