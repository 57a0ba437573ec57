/*
 * Keeps a table of global hot keys and brings the system's press and release events to their
 * owners' callbacks. registerHotkey() puts an entry's identifier into the Carbon registration,
 * handle() uses the identifier in the event to find the entry again, and deliver() queues the
 * callback on the main queue. Each entry remembers whether its key is down, so removing or
 * suspending a held key can still send the release. suspendAll() and resumeAll() nest through a
 * counter and take away only the system registrations, while the table stays.
 */
#include "launcher/GlobalHotkeyRegistry.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/events/Events.h"
#include "platform/system/FourCharCode.h"
#include "services/AppLog.h"
#include "services/AppServices.h"

namespace velmor {

const uint32_t GlobalHotkeyRegistry::kSignature = system::fourCharCode("VLHK");

namespace {

QString describeKey(const QString& owner, uint32_t keyCode, uint32_t modifiers)
{
    return QStringLiteral("owner=%1 keyCode=%2 mods=%3").arg(owner).arg(keyCode).arg(modifiers);
}

} // namespace

GlobalHotkeyRegistry& GlobalHotkeyRegistry::shared() { return AppServices::current().shared<GlobalHotkeyRegistry>(); }

// The cell must exist before installHandler() runs, because the handler takes its weak pointer
// from it.
GlobalHotkeyRegistry::GlobalHotkeyRegistry() : alive(std::make_shared<GlobalHotkeyRegistry*>(this)) { installHandler(); }

GlobalHotkeyRegistry::~GlobalHotkeyRegistry() = default;

void GlobalHotkeyRegistry::installHandler()
{
    std::weak_ptr<GlobalHotkeyRegistry*> weak = alive;
    handlerStatus = events::installHotKeyHandler([weak](const events::HotKeyEvent& event) {
        auto self = weak.lock();
        // Once the registry is gone the lock fails, and the event is answered without touching the
        // table.
        if (!self) return events::noErr;
        return (*self)->handle(event);
    });
    appLog(QStringLiteral("[GlobalHotkeyRegistry] 处理器安装 status=%1").arg(handlerStatus));
}

std::optional<events::HotKeyRef> GlobalHotkeyRegistry::carbonRegister(uint32_t id, uint32_t keyCode, uint32_t modifiers,
                                                                      const QString& owner)
{
    // The signature and identifier travel with the registration and come back in each event, where
    // handle() checks both.
    const events::HotKeyRegistration r = events::registerHotKey(keyCode, modifiers, {kSignature, id});
    if (r.status != events::noErr) {
        appLog(QStringLiteral("[GlobalHotkeyRegistry] Carbon 注册失败 %1 status=%2")
                   .arg(describeKey(owner, keyCode, modifiers))
                   .arg(r.status));
        return std::nullopt;
    }
    appLog(QStringLiteral("[GlobalHotkeyRegistry] 注册成功 %1").arg(describeKey(owner, keyCode, modifiers)));
    return r.ref;
}

std::optional<GlobalHotkeyRegistry::Token> GlobalHotkeyRegistry::registerHotkey(uint32_t keyCode, uint32_t modifiers,
                                                                                const QString& owner, Gate gate,
                                                                                Callback callback)
{
    // The whole table counts, including entries stored during a suspension that have no system
    // registration yet.
    for (const auto& [id, entry] : table) {
        if (entry.keyCode == keyCode && entry.modifiers == modifiers) {
            appLog(QStringLiteral("[GlobalHotkeyRegistry] 注册拒绝 %1 冲突方=%2")
                       .arg(describeKey(owner, keyCode, modifiers), entry.owner));
            return std::nullopt;
        }
    }
    // Identifiers are never reused: once all are handed out, registering is refused.
    if (identifiersExhausted) {
        appLog(QStringLiteral("[GlobalHotkeyRegistry] 注册拒绝 %1 标识已用尽").arg(describeKey(owner, keyCode, modifiers)));
        return std::nullopt;
    }
    // Handing out UINT32_MAX sets the flag instead of wrapping round to 0. An identifier is used
    // up even when Carbon refuses the key below.
    const uint32_t id = nextIdentifier;
    if (nextIdentifier == UINT32_MAX) identifiersExhausted = true;
    else ++nextIdentifier;

    Entry entry{Token{id}, keyCode, modifiers, owner, std::move(callback), std::move(gate), std::nullopt};
    // During a suspension the entry is only stored and the caller gets a token at once;
    // resumeAll() makes the system registration later. Otherwise a refusal by Carbon returns
    // before anything enters the table.
    if (suspensions < 1) {
        entry.hotKeyRef = carbonRegister(id, keyCode, modifiers, owner);
        if (!entry.hotKeyRef) return std::nullopt;
    }
    table.emplace(id, std::move(entry));
    return Token{id};
}

void GlobalHotkeyRegistry::unregister(std::optional<Token> token)
{
    if (!token) return;
    auto it = table.find(token->id);
    if (it == table.end()) return;
    // The entry is moved out before it is erased, because its reference, owner and key state are
    // still needed below. An event arriving later for this identifier finds nothing.
    Entry entry = std::move(it->second);
    table.erase(it);
    if (entry.hotKeyRef) events::unregisterHotKey(*entry.hotKeyRef);
    appLog(QStringLiteral("[GlobalHotkeyRegistry] 注销 owner=%1").arg(entry.owner));
    releaseIfDown(entry);
}

// The callback runs in a later turn of the main queue, not inside the caller, so it may register
// or unregister hot keys without changing the table under a running loop.
void GlobalHotkeyRegistry::deliver(const Entry& entry, bool pressed)
{
    // The entry as it is now: a registration removed before the next turn still gets this call.
    dispatch::main().async([owner = entry.owner, gate = entry.gate, callback = entry.callback, pressed] {
        // The gate is asked when the call is delivered, and for presses only. A release passes
        // even if its press was held back, so a callback can see a release alone.
        if (pressed && gate && !gate()) {
            appLog(QStringLiteral("[GlobalHotkeyRegistry] 门控拦截 owner=%1").arg(owner));
            return;
        }
        if (callback) callback(pressed);
    });
}

void GlobalHotkeyRegistry::releaseIfDown(Entry& entry)
{
    if (!entry.isDown) return;
    // Cleared before delivery, so a key that is suspended while held and then unregistered gets
    // one substitute release, not two.
    entry.isDown = false;
    appLog(QStringLiteral("[GlobalHotkeyRegistry] 按住时注销，补发松开 %1")
               .arg(describeKey(entry.owner, entry.keyCode, entry.modifiers)));
    deliver(entry, false);
}

events::OSStatus GlobalHotkeyRegistry::handle(const events::HotKeyEvent& event)
{
    const auto [status, hotKeyID] = event.hotKeyID();
    if (status != events::noErr) return status;
    // Events with a foreign signature or an unknown identifier are reported as not handled, which
    // leaves them to other handlers.
    if (hotKeyID.signature != kSignature) return events::eventNotHandledErr;
    auto it = table.find(hotKeyID.id);
    if (it == table.end()) return events::eventNotHandledErr;
    const bool pressed = event.kind() == events::kEventHotKeyPressed;
    // Recorded before delivery, so an unregister() that comes before the callback has run already
    // knows that a release is due.
    it->second.isDown = pressed;
    deliver(it->second, pressed);
    return events::noErr;
}

bool GlobalHotkeyRegistry::isRegistered(events::KeyCode keyCode, events::ModifierFlags modifiers,
                                        const std::optional<QString>& ignoringOwner) const
{
    const events::ModifierFlags reduced = modifiers & events::kFourModifiersMask;
    // Key code 0 is the A key, so it counts as a hot key only together with a modifier; 0 with
    // none means that no key is set.
    if (keyCode == 0 && reduced == 0) return false;
    for (const auto& [id, entry] : table) {
        // Lets a caller test a combination for an owner without meeting that owner's present key.
        if (ignoringOwner && *ignoringOwner == entry.owner) continue;
        if (entry.keyCode != keyCode) continue;
        if (entry.keyCode == 0 && entry.modifiers == 0) continue;
        // The entry holds a Carbon mask and the query event flags, so the mask is converted before
        // the two are compared.
        if (events::modifierFlags(entry.modifiers) == reduced) return true;
    }
    return false;
}

void GlobalHotkeyRegistry::suspendAll()
{
    ++suspensions;
    // Only the outermost call acts: suspend, suspend, resume, resume moves the counter through 1,
    // 2, 1, 0, removing the keys at the first step and restoring them at the last.
    if (suspensions != 1) return;
    for (auto& [id, entry] : table) {
        if (!entry.hotKeyRef) continue;
        events::unregisterHotKey(*entry.hotKeyRef);
        entry.hotKeyRef.reset();
    }
    appLog(QStringLiteral("[GlobalHotkeyRegistry] 已暂停全部热键 count=%1").arg(table.size()));
    // Held keys get their release here, since the system no longer reports one for a key that is
    // not registered.
    for (auto& [id, entry] : table) releaseIfDown(entry);
}

void GlobalHotkeyRegistry::resumeAll()
{
    // A surplus resume is ignored, which keeps the counter from going below zero.
    if (suspensions < 1) return;
    --suspensions;
    if (suspensions > 0) return;
    for (auto& [id, entry] : table) {
        if (entry.hotKeyRef) continue;
        // If Carbon refuses, the entry stays without a reference: its combination remains taken in
        // the table, and the next suspend and resume round tries again.
        entry.hotKeyRef = carbonRegister(id, entry.keyCode, entry.modifiers, entry.owner);
    }
    appLog(QStringLiteral("[GlobalHotkeyRegistry] 已恢复全部热键"));
}

} // namespace velmor
