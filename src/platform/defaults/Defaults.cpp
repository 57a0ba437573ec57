/*
 * Reads and writes settings by key over two stores, an application domain and a global one.
 * Readers ask the application domain first and convert what they find; writers touch the
 * application domain alone. A write compares and stores under writeMutex, then calls the taps on
 * the writing thread, and after a real change the key's observers on main. Taps and observers live
 * in one registry under its own mutex, and both are called with no lock held, so they may use
 * these functions themselves.
 */
#include "platform/defaults/Defaults.h"

#include "platform/Diagnostics.h"
#include "platform/defaults/MemoryStore.h"
#include "platform/dispatch/Dispatch.h"

#include <QLocale>

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace velmor::defaults {

namespace {

// --- Domains ---

std::atomic<Store*> installedApplication{nullptr};
// Raw pointers that are not owned here: an installed store must outlive its use. Release on
// install paired with acquire on read makes the store's earlier setup visible to other threads.
std::atomic<Store*> installedGlobal{nullptr};

// Built on first use and kept until the program ends. Settings written here while no store is
// installed are not carried over to one installed later.
MemoryStore& fallbackApplication()
{
    static MemoryStore store;
    return store;
}

MemoryStore& fallbackGlobal()
{
    static MemoryStore store;
    return store;
}

// --- Conversions (the platform's: a stored string "25" is an integer 25 to integer(), ...) ---

bool isSpace(QChar c) { return c.isSpace(); }

// The leading integer of a text: blanks, an optional sign, digits; saturates; 0 without digits.
int64_t leadingInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) negative = text[i++] == QLatin1Char('-');
    uint64_t magnitude = 0;
    // The negative side reaches one further: 9223372036854775808 against 9223372036854775807.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i].unicode() - u'0');
        // Tests before multiplying, so the product cannot overflow. Once at the limit, further
        // digits leave it there. Text "12ab" gives 1, then 12, and stops at the a.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // A magnitude of 9223372036854775808 does not fit a signed integer and so cannot be negated
    // after the cast; the minimum is returned directly.
    if (negative) return magnitude == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

// The leading decimal number of a text ("2.5 s" → 2.5); 0 when it does not start with one.
double leadingDouble(const QString& text)
{
    QByteArray latin = text.trimmed().toLatin1();
    const char* first = latin.constData();
    const char* last = first + latin.size();
    bool negative = false;
    // The sign is taken by hand because std::from_chars does not accept a leading plus.
    if (first < last && (*first == '+' || *first == '-')) negative = *first++ == '-';
    // Keeps out "inf" and "nan", which std::from_chars would accept, and a second sign as in
    // "--5".
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.')) return 0;
    double d = 0;
    auto result = std::from_chars(first, last, d);
    if (result.ec == std::errc::invalid_argument) return 0;
    if (result.ec == std::errc::result_out_of_range) return 0;
    return negative ? -d : d;
}

// True for a text that starts (after blanks, a sign and zeros) with Y, y, T, t or a digit 1-9.
bool leadingBool(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isSpace(text[i])) ++i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
    while (i < n && text[i] == QLatin1Char('0')) ++i;
    // Nothing but blanks, a sign and zeros: "000" is false. "007" goes on to the 7 and is true,
    // while "0.5" stops at the point and is false.
    if (i == n) return false;
    const char16_t c = text[i].unicode();
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

int64_t truncated(double d)
{
    if (std::isnan(d)) return 0;
    // Casting a double outside the integer range is undefined, so both ends are cut off first. The
    // bound is 2^63, which a double holds exactly; the largest int64_t it cannot. -2^63 itself
    // still fits, hence the strict comparison below.
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// --- Observers and taps ---

using ChangeHandler = std::shared_ptr<const std::function<void()>>;
using WriteTap = std::shared_ptr<const std::function<void(const QString&, const std::optional<Value>&)>>;

// The mutex guards both maps and the counter. Observers and taps draw tokens from the same
// counter, so a token names one or the other, and the map order is the order of registration.
struct Registry {
    std::mutex mutex;
    std::map<int, std::pair<QString, ChangeHandler>> observers; // token → key, handler
    std::map<int, WriteTap> taps;
    int nextToken = 1;
    // Serialises writers so that "did this write change the value" is answered atomically.
    std::mutex writeMutex;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Takes the registry mutex itself, which is not recursive, so call it without holding that lock.
bool isObserved(int token)
{
    std::lock_guard lock(registry().mutex);
    return registry().observers.count(token) != 0;
}

// Calls the key's observers in registration order; one removed meanwhile (by an earlier handler,
// say) is skipped.
void deliverChange(const QString& key)
{
    // The shared pointers are copied out so that handlers run unlocked and may observe or
    // unobserve. A handler that removes itself stays alive until it returns, and one added during
    // the delivery waits for the next change.
    std::vector<std::pair<int, ChangeHandler>> handlers;
    {
        std::lock_guard lock(registry().mutex);
        for (const auto& [token, entry] : registry().observers)
            if (entry.first == key) handlers.emplace_back(token, entry.second);
    }
    for (const auto& [token, handler] : handlers)
        if (isObserved(token)) (*handler)();
}

bool hasObservers(const QString& key)
{
    std::lock_guard lock(registry().mutex);
    for (const auto& [token, entry] : registry().observers)
        if (entry.first == key) return true;
    return false;
}

void announceChange(const QString& key)
{
    // An unobserved key needs no trip to main (and so no executor: a tool or a test without a main
    // loop can write settings).
    if (!hasObservers(key)) return;
    // On main the handlers run before the writer returns; from another thread they run later and
    // are looked up then. They receive no value, so they read the current one, which may be newer
    // than the write that caused the call.
    if (dispatch::isMainThread())
        deliverChange(key);
    else
        dispatch::main().async([key] { deliverChange(key); });
}

void callTaps(const QString& key, const std::optional<Value>& value)
{
    std::vector<WriteTap> taps;
    {
        std::lock_guard lock(registry().mutex);
        if (registry().taps.empty()) return;
        for (const auto& [token, tap] : registry().taps) taps.push_back(tap);
    }
    for (const auto& tap : taps) (*tap)(key, value);
}

} // namespace

// --- Domains ---

void install(Store* applicationDomain, Store* globalDomain)
{
    installedApplication.store(applicationDomain, std::memory_order_release);
    installedGlobal.store(globalDomain, std::memory_order_release);
}

std::pair<Store*, Store*> installedDomains()
{
    return {installedApplication.load(std::memory_order_acquire), installedGlobal.load(std::memory_order_acquire)};
}

Store& applicationDomain()
{
    // Null means nothing is installed, or that it was uninstalled with nullptr; the in-memory
    // store then serves.
    Store* store = installedApplication.load(std::memory_order_acquire);
    return store ? *store : fallbackApplication();
}

Store& globalDomain()
{
    Store* store = installedGlobal.load(std::memory_order_acquire);
    return store ? *store : fallbackGlobal();
}

// --- Readers ---

std::optional<Value> object(const QString& key)
{
    // A value found here hides the global one even when its kind does not suit the reader: the
    // typed readers do not try the global domain again.
    if (auto value = applicationDomain().get(key)) return value;
    return globalDomain().get(key);
}

bool exists(const QString& key) { return object(key).has_value(); }

// Stricter than boolValue: besides a boolean, just the numbers 0 and 1 count. A stored 2 or the
// text "YES" gives none.
std::optional<bool> flag(const QString& key)
{
    auto value = object(key);
    if (!value) return std::nullopt;
    if (auto b = value->asBool()) return b;
    if (value->isNumber()) {
        auto d = value->asDouble();
        if (*d == 0) return false;
        if (*d == 1) return true;
    }
    return std::nullopt;
}

std::optional<bool> boolean(const QString& key)
{
    auto value = object(key);
    return value ? value->asBool() : std::nullopt;
}

int64_t integer(const QString& key)
{
    auto value = object(key);
    // A missing key and a stored 0 look alike; exists() tells them apart.
    return value ? integerOf(*value) : 0;
}

int64_t integerOf(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::boolean:
        return *value.asBool() ? 1 : 0;
    case Value::Kind::integer:
        if (auto i = value.asInt64()) return *i;
        return std::numeric_limits<int64_t>::max(); // an unsigned value above the signed range
    case Value::Kind::real:
        return truncated(*value.asDouble());
    case Value::Kind::string:
        return leadingInteger(*value.asString());
    default:
        return 0;
    }
}

double doubleValue(const QString& key)
{
    auto value = object(key);
    if (!value) return 0;
    if (auto b = value->asBool()) return *b ? 1 : 0;
    if (auto d = value->asDouble()) return *d;
    if (auto s = value->asString()) return leadingDouble(*s);
    return 0;
}

bool boolValue(const QString& key)
{
    auto value = object(key);
    if (!value) return false;
    if (auto b = value->asBool()) return *b;
    // Any number but zero is true, so 0.5 is true here although integer() cuts it to 0.
    if (auto d = value->asDouble()) return *d != 0;
    if (auto s = value->asString()) return leadingBool(*s);
    return false;
}

std::optional<QString> string(const QString& key)
{
    auto value = object(key);
    if (!value) return std::nullopt;
    switch (value->kind()) {
    case Value::Kind::string:
        return value->asString();
    case Value::Kind::integer:
        if (auto i = value->asInt64()) return QString::number(*i);
        return QString::number(*value->asUInt64());
    case Value::Kind::real:
        // The shortest text that reads back as the same double, so 0.1 gives "0.1". Booleans fall
        // to the default and give none.
        return QString::number(*value->asDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> data(const QString& key)
{
    auto value = object(key);
    return value ? value->asData() : std::nullopt;
}

std::optional<QStringList> stringArray(const QString& key)
{
    auto value = object(key);
    if (!value) return std::nullopt;
    const platform::ValueArray* array = value->asArray();
    if (!array) return std::nullopt;
    QStringList strings;
    strings.reserve(static_cast<qsizetype>(array->size()));
    for (const Value& element : *array) {
        auto s = element.asString();
        // One element that is not a string refuses the whole array; an empty array gives an empty
        // list, not none.
        if (!s) return std::nullopt;
        strings.append(*s);
    }
    return strings;
}

// --- Writers ---

bool isStorable(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::boolean:
    case Value::Kind::integer:
    case Value::Kind::real:
    case Value::Kind::string:
    case Value::Kind::data:
    case Value::Kind::date:
        return true;
    case Value::Kind::array:
        // Containers are checked all the way down, so a none value nested in an array or
        // dictionary makes the whole value unstorable. Empty containers pass.
        for (const Value& element : *value.asArray())
            if (!isStorable(element)) return false;
        return true;
    case Value::Kind::dictionary:
        for (const auto& [key, member] : *value.asDict())
            if (!isStorable(member)) return false;
        return true;
    default:
        return false;
    }
}

void set(const QString& key, const Value& value)
{
    if (value.isNone()) {
        remove(key);
        return;
    }
    // A value that cannot be stored ends the call here, before the store, the taps or the
    // observers see it.
    VELMOR_CHECK(isStorable(value), return);
    bool changed = false;
    {
        std::lock_guard lock(registry().writeMutex);
        Store& store = applicationDomain();
        // Compares with the application domain alone, so a value equal to the global one is still
        // stored and announced as a change.
        auto old = store.get(key);
        changed = !old || !(*old == value);
        // An unchanged value is not written again (no file rewrite for a no-op).
        if (changed) store.set(key, value);
    }
    // Called after writeMutex is released, so a tap may write settings too. Taps hear unchanged
    // writes as well; observers hear changes only.
    callTaps(key, value);
    if (changed) announceChange(key);
}

void remove(const QString& key)
{
    bool changed = false;
    {
        std::lock_guard lock(registry().writeMutex);
        Store& store = applicationDomain();
        // Only the application domain's value is removed. If the global domain has the key,
        // readers see that value from now on, and object() still finds one.
        changed = store.get(key).has_value();
        if (changed) store.remove(key);
    }
    callTaps(key, std::nullopt);
    if (changed) announceChange(key);
}

// --- Observers and taps ---

int observe(const QString& key, std::function<void()> fn)
{
    auto handler = std::make_shared<const std::function<void()>>(std::move(fn));
    std::lock_guard lock(registry().mutex);
    // Tokens start at 1, so a caller can use 0 for no registration.
    const int token = registry().nextToken++;
    registry().observers.emplace(token, std::make_pair(key, std::move(handler)));
    return token;
}

void unobserve(int token)
{
    std::lock_guard lock(registry().mutex);
    // An unknown token, or one already removed, erases nothing.
    registry().observers.erase(token);
}

// Unlike an observer, a tap is not tied to a key: it gets the key and the new value of each write,
// and none as the value for a removal.
int addWriteTap(std::function<void(const QString& key, const std::optional<Value>& value)> fn)
{
    auto tap = std::make_shared<const std::function<void(const QString&, const std::optional<Value>&)>>(std::move(fn));
    std::lock_guard lock(registry().mutex);
    const int token = registry().nextToken++;
    registry().taps.emplace(token, std::move(tap));
    return token;
}

void removeWriteTap(int token)
{
    std::lock_guard lock(registry().mutex);
    registry().taps.erase(token);
}

} // namespace velmor::defaults
