#pragma once
// A defaults domain held in memory: the store of every test (a fresh one per test), the global
// domain, and the table behind FileStore. Any value kind under any key, mistyped ones included, since
// tests store wrong kinds on purpose. Any thread; one lock held only for the table work.

#include "platform/defaults/Defaults.h"

#include <QHash>

#include <mutex>

namespace velmor::defaults {

class MemoryStore final : public Store {
public:
    MemoryStore() = default;
    explicit MemoryStore(const std::map<QString, Value>& initial);

    std::optional<Value> get(const QString& key) const override;
    void set(const QString& key, const Value& value) override;
    void remove(const QString& key) override;
    std::map<QString, Value> snapshot() const override;

    // Replaces every value at once (FileStore's load).
    void replaceAll(const std::map<QString, Value>& values);

private:
    mutable std::mutex mutex;
    QHash<QString, Value> values;
};

} // namespace velmor::defaults
