#pragma once
// Every global hot key this system registers with the platform's hot-key service: numbered
// registrations with an owner text and a callback, one handler that receives presses and releases,
// and delivery of each to its registration's callback on the next main-queue turn. A combination is
// held at most once; all keys can be taken off the system (while a key is recorded, while the
// tutorial runs) as a counted pair. A key held while its registration goes away (re-registration,
// suspension) still gets one release. One shared instance, main thread only.

#include "platform/events/HotKeys.h"
#include "platform/events/KeyCodes.h"
#include "platform/events/ModifierFlags.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace velmor {

class GlobalHotkeyRegistry {
public:
    static GlobalHotkeyRegistry& shared();

    // Our signature in every registration: 'VLHK'.
    static const uint32_t kSignature;

    struct Token {
        uint32_t id = 0;
        bool operator==(const Token&) const = default;
    };
    using Callback = std::function<void(bool pressed)>;
    using Gate = std::function<bool()>;

    struct Entry {
        Token token;
        uint32_t keyCode = 0;
        uint32_t modifiers = 0; // Carbon mask
        QString owner;
        Callback callback;
        Gate gate; // consulted on presses only; false swallows the press
        // Present while the system holds the key; absent while suspended or after a failed
        // re-registration (the combination stays reserved either way).
        std::optional<events::HotKeyRef> hotKeyRef;
        // The system delivered a press and not yet its release. The system never delivers the
        // release of a key whose registration went away while it was held, so dropping the
        // registration (unregister, suspend) delivers that release itself.
        bool isDown = false;
    };

    // Creating it installs the handler.
    GlobalHotkeyRegistry();
    ~GlobalHotkeyRegistry();
    GlobalHotkeyRegistry(const GlobalHotkeyRegistry&) = delete;
    GlobalHotkeyRegistry& operator=(const GlobalHotkeyRegistry&) = delete;

    // modifiers: the Carbon mask. None when the combination is held already (by any owner) or the
    // system rejects the key. While suspended the entry is stored and registered at resumeAll().
    std::optional<Token> registerHotkey(uint32_t keyCode, uint32_t modifiers, const QString& owner, Gate gate,
                                        Callback callback);
    void unregister(std::optional<Token> token);

    void suspendAll();
    void resumeAll();

    // Whether the combination (device-independent flags; only shift, control, option and command
    // count) is held by an owner other than ignoringOwner. Key code 0 is the A key: only 0 with no
    // modifier means "no key" and is never held.
    bool isRegistered(events::KeyCode keyCode, events::ModifierFlags modifiers,
                      const std::optional<QString>& ignoringOwner) const;

    const std::map<uint32_t, Entry>& entries() const { return table; }
    uint32_t nextID() const { return nextIdentifier; }
    int suspendCount() const { return suspensions; }

    // The hot-key handler: declines events of another signature or an unknown id.
    events::OSStatus handle(const events::HotKeyEvent& event);

private:
    void installHandler();
    // Schedules the entry's callback as the system would (next main-queue turn) with the entry as
    // it is now.
    static void deliver(const Entry& entry, bool pressed);
    // The release of a held key whose registration is going away.
    void releaseIfDown(Entry& entry);
    // RegisterEventHotKey with the log line of its outcome; the reference, or none on failure.
    std::optional<events::HotKeyRef> carbonRegister(uint32_t id, uint32_t keyCode, uint32_t modifiers,
                                                    const QString& owner);

    std::map<uint32_t, Entry> table;
    uint32_t nextIdentifier = 1;
    bool identifiersExhausted = false;
    events::OSStatus handlerStatus = events::noErr;
    int suspensions = 0;
    // The handler holds this weakly, so an event after the registry is gone is declined.
    std::shared_ptr<GlobalHotkeyRegistry*> alive;
};

} // namespace velmor
