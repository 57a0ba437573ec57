/*
 * Keeps values in a hash behind one mutex and returns them by value, so no caller holds a
 * reference into the table after the lock is released.
 */
#include "platform/defaults/MemoryStore.h"

namespace velmor::defaults {

MemoryStore::MemoryStore(const std::map<QString, Value>& initial) { replaceAll(initial); }

std::optional<Value> MemoryStore::get(const QString& key) const
{
    std::lock_guard lock(mutex);
    auto it = values.constFind(key);
    if (it == values.cend()) return std::nullopt;
    return *it;
}

void MemoryStore::set(const QString& key, const Value& value)
{
    std::lock_guard lock(mutex);
    values.insert(key, value);
}

void MemoryStore::remove(const QString& key)
{
    std::lock_guard lock(mutex);
    values.remove(key);
}

std::map<QString, Value> MemoryStore::snapshot() const
{
    std::lock_guard lock(mutex);
    std::map<QString, Value> copy;
    for (auto it = values.cbegin(); it != values.cend(); ++it) copy.emplace(it.key(), it.value());
    return copy;
}

void MemoryStore::replaceAll(const std::map<QString, Value>& newValues)
{
    // Built before the lock is taken, so readers wait only for the swap and see either the whole
    // old table or the whole new one.
    QHash<QString, Value> table;
    table.reserve(static_cast<qsizetype>(newValues.size()));
    for (const auto& [key, value] : newValues) table.insert(key, value);
    std::lock_guard lock(mutex);
    // The old values move into the local table, which is destroyed after the lock is released.
    values.swap(table);
}

} // namespace velmor::defaults
