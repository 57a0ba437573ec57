#pragma once
// Property lists (binary or XML) read with libplist into platform::Value: dictionaries, arrays,
// strings, integers, reals, booleans, data and dates. Any thread; no state.

#include "platform/Value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmor::system {

class PropertyList {
public:
    PropertyList() = delete;

    // None when the bytes are not a property list, or one that PropertyListGuard turns away.
    static std::optional<platform::Value> fromBytes(const QByteArray& bytes);
    // None when the file is missing, unreadable or not a property list.
    static std::optional<platform::Value> read(const QString& path);
};

} // namespace velmor::system
