#pragma once
// The standard user defaults: typed values read at every use with the default supplied by the caller.
// The application domain is searched first, then the global domain ("InitialKeyRepeat", "KeyRepeat").
// A value of the wrong type reads as missing for the typed readers (and is never rewritten by a read).
//
// Threads: reads and writes from any thread (one lock); observers run on main (see observe()).

#include "platform/Value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace velmor::defaults {

using platform::Value;

// Where values live. The file-backed store (FileStore) and the in-memory store of tests implement it.
class Store {
public:
    virtual ~Store() = default;
    virtual std::optional<Value> get(const QString& key) const = 0;
    virtual void set(const QString& key, const Value& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual std::map<QString, Value> snapshot() const = 0;
};

// The current store's application domain and global domain, installed by the backend (a fresh
// in-memory pair per test). Passing nullptr restores a process-wide in-memory pair.
void install(Store* applicationDomain, Store* globalDomain);
// The installed pair as given to install() (nullptrs while the process-wide pair answers).
std::pair<Store*, Store*> installedDomains();
Store& applicationDomain();
Store& globalDomain();

// --- Readers (application domain first, then global) ---
std::optional<Value> object(const QString& key);
bool exists(const QString& key);
// A bool, or a number exactly 0 or 1.
std::optional<bool> flag(const QString& key);
// A bool only.
std::optional<bool> boolean(const QString& key);
// The platform's conversions: a number is truncated; a string gives its leading integer; a bool 0/1;
// anything else 0 (callers test presence first).
int64_t integer(const QString& key);
// The same conversion of a value read with object(), so a caller that tests presence reads once.
int64_t integerOf(const Value& value);
double doubleValue(const QString& key);
bool boolValue(const QString& key);
// A string, or a stored number as its text ("25"); other kinds none.
std::optional<QString> string(const QString& key);
std::optional<QByteArray> data(const QString& key);
// An array whose every element is a string; else none.
std::optional<QStringList> stringArray(const QString& key);

// --- Writers: visible to the next read on any thread ---
// Writes into the application domain. A none value removes the key. Kinds the store cannot keep
// (accessibility elements, geometry, errors, at any depth) are refused with a report.
void set(const QString& key, const Value& value);
void remove(const QString& key);

// The kinds a defaults domain keeps: bool, integer, double, string, data, date, and arrays and
// dictionaries of those.
bool isStorable(const Value& value);

// Calls fn on main after every change of key by anyone (removal too). A write made on main notifies
// before set() returns, so views bound to one key follow each other at once; writes from other
// threads notify on the next main turn. A write that leaves the value as it was is no change and
// notifies nobody, so a view that writes back what it was just told cannot loop. An observer removed
// (also from inside a handler) is never called again. Returns a token for unobserve().
int observe(const QString& key, std::function<void()> fn);
void unobserve(int token);

// Observers of every write (the scenario runner and the simulation's recorder): key, new value or
// none for a removal; unchanged writes included. Synchronous on the writing thread, after the store
// holds the value.
int addWriteTap(std::function<void(const QString& key, const std::optional<Value>& value)> fn);
void removeWriteTap(int token);

// Ends an observe() when destroyed.
class Observation {
public:
    Observation() = default;
    explicit Observation(int token) : token(token) {}
    Observation(Observation&& o) noexcept : token(o.token) { o.token = 0; }
    Observation& operator=(Observation&& o) noexcept
    {
        if (this != &o) {
            reset();
            token = o.token;
            o.token = 0;
        }
        return *this;
    }
    ~Observation() { reset(); }
    void reset()
    {
        if (token) unobserve(token);
        token = 0;
    }

private:
    int token = 0;
};

} // namespace velmor::defaults
