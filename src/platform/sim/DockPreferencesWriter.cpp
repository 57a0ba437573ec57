/*
 * Builds a libplist tree from the tiles, serialises it to bytes in the chosen format and puts
 * those bytes on disk. A node handed to a dict or array belongs to that parent from then on, so
 * freeing the root frees the whole tree. Serialising comes before any disk access, so a failure
 * there leaves an existing file untouched.
 */
#include "platform/sim/DockPreferencesWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <plist/plist.h>

#include <cstdio>

namespace velmor::sim {

QString DockPreferencesWriter::fileURL(const QString& path)
{
    QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
    return url;
}

bool DockPreferencesWriter::write(const QString& plistPath, const std::vector<Tile>& tiles, Format format, Mode mode)
{
    plist_t apps = plist_new_array();
    for (const Tile& tile : tiles) {
        plist_t fileData = plist_new_dict();
        plist_dict_set_item(fileData, "_CFURLString", plist_new_string(tile.url.value_or(fileURL(tile.path)).toUtf8().constData()));
        plist_dict_set_item(fileData, "_CFURLStringType", plist_new_uint(15));
        plist_t tileData = plist_new_dict();
        plist_dict_set_item(tileData, "file-data", fileData);
        if (tile.bundleId) plist_dict_set_item(tileData, "bundle-identifier", plist_new_string(tile.bundleId->toUtf8().constData()));
        if (tile.label) plist_dict_set_item(tileData, "file-label", plist_new_string(tile.label->toUtf8().constData()));
        plist_t item = plist_new_dict();
        plist_dict_set_item(item, "tile-data", tileData);
        plist_dict_set_item(item, "tile-type", plist_new_string("file-tile"));
        plist_array_append_item(apps, item);
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "persistent-apps", apps);
    plist_dict_set_item(root, "tilesize", plist_new_uint(48));

    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::binary) plist_to_bin(root, &bytes, &length);
    else plist_to_xml(root, &bytes, &length);
    plist_free(root);
    if (!bytes) return false;
    // Copies the bytes, because libplist's buffer is released next, by the free function that
    // matches the format.
    const QByteArray data(bytes, static_cast<qsizetype>(length));
    if (format == Format::binary) plist_to_bin_free(bytes);
    else plist_to_xml_free(bytes);

    if (!QDir().mkpath(QFileInfo(plistPath).absolutePath())) return false;
    // The temporary file shares the target's folder, which keeps the rename within one file
    // system.
    const QString target = mode == Mode::atomic ? plistPath + QStringLiteral(".tmp") : plistPath;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) return false;
    // Closing flushes QFile's buffer, so it must come before the rename puts the file under its
    // final name.
    file.close();
    if (mode == Mode::atomic) {
        return std::rename(QFile::encodeName(target).constData(), QFile::encodeName(plistPath).constData()) == 0;
    }
    return true;
}

} // namespace velmor::sim
