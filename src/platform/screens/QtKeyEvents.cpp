#include "platform/screens/QtKeyEvents.h"

#include "platform/events/KeySymbols.h"

#include <QKeyEvent>

namespace velmor::screens {

namespace {

// Qt's key as an X11 key symbol, for events that carry none (the offscreen platform, synthetic ones).
std::optional<events::KeySymbol> symbolOfQtKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return events::KeySymbol('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return events::KeySymbol('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return events::KeySymbol(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0xff09;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0xff0d;
    case Qt::Key_Backspace: return 0xff08;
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

events::ModifierFlags flagsOfQt(Qt::KeyboardModifiers modifiers)
{
    events::ModifierFlags flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= events::kShiftFlag;
    if (modifiers & Qt::ControlModifier) flags |= events::kControlFlag;
    if (modifiers & Qt::AltModifier) flags |= events::kOptionFlag;
    if (modifiers & Qt::MetaModifier) flags |= events::kCommandFlag;
    if (modifiers & Qt::KeypadModifier) flags |= events::kNumericPadFlag;
    return flags;
}

} // namespace

std::optional<events::AppEvent> appEventOfKey(const QKeyEvent& event)
{
    std::optional<events::KeyCode> code;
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
    const events::ModifierFlags flags = flagsOfQt(event.modifiers());
    if (const events::ModifierFlags flag = events::modifierFlagOfKey(*code)) {
        e.type = events::kEventFlagsChanged;
        e.modifierFlags = press ? (flags | flag) : (flags & ~flag);
    } else {
        e.type = press ? events::kEventKeyDown : events::kEventKeyUp;
        e.modifierFlags = flags;
    }
    return e;
}

} // namespace velmor::screens
