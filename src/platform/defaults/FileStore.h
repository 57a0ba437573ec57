#pragma once
// The application domain of the real run: the user defaults kept in "velmor/defaults.json" under the
// user's XDG config folder (or under a folder given by the caller; tests pass a temporary one); the
// simulated desktop's runs keep theirs in "velmor/simulated/defaults.json".
//
// JSON has one number kind, so every entry carries its type: {"type": "integer", "value": 25}, with
// the types bool, integer, double, string, data (base64), date (seconds since 2001-01-01 UTC), array
// and dictionary (whose members are tagged the same way).
//
// Writes are flushed at once: every set() or remove() rewrites the whole file (temp file + rename,
// synced) before it returns, so a crash never leaves a half-written file and a reader of the file
// sees every write that has returned. Writes are user-paced and the file is small; coalescing would
// put a queue and a shutdown flush between a setting and the disk for no gain worth that.
//
// A file that cannot be read (not JSON, a malformed entry, no permission) is never overwritten: it is
// renamed to "defaults.json.unreadable-<time>", reported, and the store starts empty. Should even the
// rename fail, the store keeps its values in memory only for this run.
//
// Any thread. Reads take only the table's lock; writers are serialised by a second lock, and the file
// by a third so that reads never wait for the disk.

#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryStore.h"

#include <QString>

#include <cstdint>
#include <mutex>

namespace velmor::defaults {

class FileStore final : public Store {
public:
    // The user's own settings, where every earlier version kept them.
    static inline const QString kUserFile = QStringLiteral("velmor/defaults.json");
    // The simulated desktop's demo and test runs keep theirs apart, so that nothing made for
    // simulated apps (launcher entries and their hot keys, ignored apps, rules) reaches the
    // user's real desktop, nor the other way round.
    static inline const QString kSimulatedFile = QStringLiteral("velmor/simulated/defaults.json");

    // configFolder: the folder holding "velmor/"; empty = the user's XDG config folder. fileName:
    // the file below it.
    explicit FileStore(const QString& configFolder = QString(), const QString& fileName = kUserFile);

    std::optional<Value> get(const QString& key) const override;
    void set(const QString& key, const Value& value) override;
    void remove(const QString& key) override;
    std::map<QString, Value> snapshot() const override;

    QString filePath() const { return path; }
    // False when an unreadable file could not be set aside (or there is no config folder): the
    // store then never writes, so that file is not lost.
    bool isPersistent() const { return persistent; }

    // The file's text for a set of values, and back (none when any entry is malformed).
    static QByteArray encodeFile(const std::map<QString, Value>& values);
    static std::optional<std::map<QString, Value>> decodeFile(const QByteArray& bytes, QString* why = nullptr);

private:
    void load();
    void setAside(const QString& why);
    // Applies a change to the table and writes the file that results.
    template <class Change>
    void write(Change&& change);
    void writeFile(const QByteArray& bytes, uint64_t generation);

    QString path;
    bool persistent = true;
    MemoryStore table;
    std::mutex writerMutex;
    uint64_t generation = 0;
    std::mutex fileMutex;
    uint64_t writtenGeneration = 0;
};

} // namespace velmor::defaults
