/*
 * Translates key events between Qt and our own AppEvent, in both directions, with X11 key symbols
 * as the middle step between Qt's keys and our key codes. On the way in, a modifier key becomes a
 * change of flags; on the way out, Command and Control merge into one Qt modifier, so a round trip
 * does not restore the flags. The functions keep no state and answer nothing for a key without a
 * counterpart.
 */
#include "platform/screens/QtKeyEvents.h"

#include "platform/events/KeySymbols.h"

#include <QKeyEvent>

namespace velmor::screens {

namespace {

// Qt's key as an X11 key symbol, for events that carry none (the offscreen platform, synthetic ones).
std::optional<events::KeySymbol> symbolOfQtKey(int key)
{
    // Letters become lower-case symbols, whatever Shift says: Qt::Key_C gives 'a' + 2, which is
    // 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return events::KeySymbol('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return events::KeySymbol('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return events::KeySymbol(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    // Qt reports Shift+Tab as a key of its own; both are the one Tab key.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0xff09;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0xff0d;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Space: return ' ';
    case Qt::Key_QuoteLeft: return '`';
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_Shift: return 0xffe1;
    case Qt::Key_Control: return 0xffe3;
    case Qt::Key_Alt: return 0xffe9;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return 0xffeb;
    case Qt::Key_Super_R: return 0xffec;
    case Qt::Key_CapsLock: return 0xffe5;
    default: return std::nullopt;
    }
}

} // namespace

// Qt has no modifier for Caps Lock, so flags made here never carry it.
events::ModifierFlags modifierFlagsOfQt(Qt::KeyboardModifiers modifiers)
{
    events::ModifierFlags flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= events::kShiftFlag;
    if (modifiers & Qt::ControlModifier) flags |= events::kControlFlag;
    if (modifiers & Qt::AltModifier) flags |= events::kOptionFlag;
    if (modifiers & Qt::MetaModifier) flags |= events::kCommandFlag;
    if (modifiers & Qt::KeypadModifier) flags |= events::kNumericPadFlag;
    return flags;
}

namespace {

std::optional<int> qtKeyOfSymbol(events::KeySymbol symbol)
{
    // Tested before the ASCII range, which holds these too: 'c' is 0x63, but Qt's key for it is
    // 0x43, the capital's code.
    if (symbol >= 'a' && symbol <= 'z') return Qt::Key_A + int(symbol - 'a');
    if (symbol >= 0x20 && symbol < 0x7f) return int(symbol); // Qt's keys for printable ASCII are their codes
    switch (symbol) {
    case 0xff0d: return Qt::Key_Return;
    case 0xff09: return Qt::Key_Tab;
    case 0xff08: return Qt::Key_Backspace;
    case 0xffff: return Qt::Key_Delete;
    case 0xff1b: return Qt::Key_Escape;
    case 0xff50: return Qt::Key_Home;
    case 0xff57: return Qt::Key_End;
    case 0xff51: return Qt::Key_Left;
    case 0xff52: return Qt::Key_Up;
    case 0xff53: return Qt::Key_Right;
    case 0xff54: return Qt::Key_Down;
    // Function and modifier keys end here, so qtKeyEventOf() makes no event of them.
    default: return std::nullopt;
    }
}

} // namespace

std::unique_ptr<QKeyEvent> qtKeyEventOf(const events::AppEvent& event)
{
    const bool press = event.type == events::kEventKeyDown;
    if (!press && event.type != events::kEventKeyUp) return nullptr;
    const std::optional<events::KeySymbol> symbol = events::keySymbolForKeyCode(event.keyCode);
    if (!symbol) return nullptr;
    const std::optional<int> key = qtKeyOfSymbol(*symbol);
    if (!key) return nullptr;
    const events::ModifierFlags flags = event.modifierFlags;
    Qt::KeyboardModifiers modifiers;
    if (flags & events::kShiftFlag) modifiers |= Qt::ShiftModifier;
    if (flags & (events::kCommandFlag | events::kControlFlag)) modifiers |= Qt::ControlModifier;
    if (flags & events::kOptionFlag) modifiers |= Qt::AltModifier;
    QString text;
    // Text stays empty for releases and shortcuts: Command+A goes out as Key_A with Qt's Control
    // modifier, so a field selects and types nothing.
    const bool typing = press && !(flags & (events::kCommandFlag | events::kControlFlag | events::kOptionFlag));
    if (typing && !event.characters.isEmpty()) {
        text = event.characters;
    } else if (typing) {
        // Shift is settled in this lookup and Caps Lock after it, for an unshifted letter: 'a'
        // (97) less 32 is 'A' (65), while '1' stays '1'.
        std::optional<char32_t> c = events::characterOfKey(event.keyCode, (flags & events::kShiftFlag) != 0);
        // Caps Lock makes capitals of letters only.
        if (c && (flags & events::kCapsLockFlag) && !(flags & events::kShiftFlag) && *c >= 'a' && *c <= 'z') *c -= 'a' - 'A';
        if (c) text = QString::fromUcs4(&*c, 1);
    }
    return std::make_unique<QKeyEvent>(press ? QEvent::KeyPress : QEvent::KeyRelease, *key, modifiers, text, event.isARepeat);
}

std::optional<events::AppEvent> appEventOfKey(const QKeyEvent& event)
{
    std::optional<events::KeyCode> code;
    // Zero means the event carries no symbol. A symbol without a code of ours leaves `code` empty
    // as well, and Qt's key is tried next.
    if (event.nativeVirtualKey() != 0) code = events::keyCodeForKeySymbol(event.nativeVirtualKey());
    if (!code) {
        const auto symbol = symbolOfQtKey(event.key());
        if (symbol) code = events::keyCodeForKeySymbol(*symbol);
    }
    if (!code) return std::nullopt;
    const bool press = event.type() == QEvent::KeyPress;
    events::AppEvent e;
    e.keyCode = *code;
    e.isARepeat = event.isAutoRepeat();
    // Control characters (Ctrl+A's) type nothing.
    if (press && !event.text().isEmpty() && event.text().front().isPrint()) e.characters = event.text();
    const events::ModifierFlags flags = modifierFlagsOfQt(event.modifiers());
    if (const events::ModifierFlags flag = events::modifierFlagOfKey(*code)) {
        e.type = events::kEventFlagsChanged;
        // The key's own flag is forced, whatever Qt counted at that moment: Shift pressed with
        // Command held gives both, and its release gives Command alone.
        e.modifierFlags = press ? (flags | flag) : (flags & ~flag);
    } else {
        e.type = press ? events::kEventKeyDown : events::kEventKeyUp;
        e.modifierFlags = flags;
    }
    return e;
}

} // namespace velmor::screens
