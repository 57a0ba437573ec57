#include "platform/system/PropertyList.h"

#include "platform/system/PropertyListGuard.h"

#include <QFile>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace velmor::system {

namespace {

using platform::Value;

Value toValue(plist_t node, int depth)
{
    // A crafted file can nest deeper than any real one; stop long before the stack is at risk.
    if (!node || depth > 64) return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer in one unsigned node; the bits of a negative one read back
        // as a two's complement value, which is what the file holds.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<long long>(static_cast<int64_t>(u)));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(QString::fromUtf8(s ? s : "", static_cast<qsizetype>(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return Value(QByteArray(bytes, static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Seconds since 2001-01-01, as the file stores them.
        return Value(platform::Date{static_cast<double>(sec) + usec / 1e6});
    }
    case PLIST_ARRAY: {
        platform::ValueArray out;
        const uint32_t n = plist_array_get_size(node);
        out.reserve(n);
        for (uint32_t i = 0; i < n; ++i) out.push_back(toValue(plist_array_get_item(node, i), depth + 1));
        return Value(std::move(out));
    }
    case PLIST_DICT: {
        platform::ValueDict out;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!key) break;
            out.emplace(QString::fromUtf8(key), toValue(item, depth + 1));
            free(key);
        }
        free(it);
        return Value(std::move(out));
    }
    default: return {};
    }
}

} // namespace

std::optional<platform::Value> PropertyList::fromBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return std::nullopt;
    // The library must never see what would exhaust its stack or expand without bound.
    if (PropertyListGuard::check(bytes) != PropertyListGuard::Verdict::acceptable) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    std::unique_ptr<void, void (*)(plist_t)> owned(root, plist_free);
    return toValue(root, 0);
}

std::optional<platform::Value> PropertyList::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return fromBytes(file.readAll());
}

} // namespace velmor::system
