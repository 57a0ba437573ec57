#pragma once
// The composition root. The system's long-lived single instances (the switcher, the window monitor,
// the launcher store, the hot-key registry, the window-server layer's tables, ...) are created on
// first use through the current root and live until it is destroyed, in reverse order of creation.
// The app makes one root for the process; a test makes a fresh one per test (after its virtual
// clock, simulated desktop and defaults store, so it is torn down before them).
//
// A type joins by being default-constructible (or giving a factory) and asking
// `AppServices::current().shared<T>()` from its own `shared()`.

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace velmor {

class AppServices {
public:
    AppServices();
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The root in use; a "can't happen" check logs and creates a process-wide fallback when none
    // exists, so a stray call never crashes.
    static AppServices& current();
    static bool exists();

    template <class T>
    T& shared()
    {
        return *static_cast<T*>(lookupOrCreate(typeid(T), [] {
            auto* object = new T();
            return Entry{object, [](void* p) { delete static_cast<T*>(p); }};
        }));
    }

    // Whether T was created already (does not create it).
    template <class T>
    T* existing()
    {
        return static_cast<T*>(lookup(typeid(T)));
    }

    struct Entry {
        void* object = nullptr;
        void (*destroy)(void*) = nullptr;
    };

private:
    void* lookupOrCreate(std::type_index type, const std::function<Entry()>& make);
    void* lookup(std::type_index type);

    std::mutex mutex;
    std::unordered_map<std::type_index, Entry> entries;
    std::vector<std::type_index> creationOrder;
    AppServices* previous = nullptr;
};

} // namespace velmor
