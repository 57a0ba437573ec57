#pragma once
// What a key recorder records: a key with at least one of control, option, shift, command
// (standard); a single modifier pressed on its own, stored with key code 0 (modifierOnly); or any
// key with whatever modifiers are held, Esc ending the recording unless Esc itself is wanted
// (singleKey). Not stored; logged by its case name.

#include <QString>

namespace velmor {

enum class KeyRecorderMode { standard, modifierOnly, singleKey };

inline QString caseName(KeyRecorderMode mode)
{
    switch (mode) {
    case KeyRecorderMode::standard: return QStringLiteral("standard");
    case KeyRecorderMode::modifierOnly: return QStringLiteral("modifierOnly");
    case KeyRecorderMode::singleKey: return QStringLiteral("singleKey");
    }
    return {};
}

} // namespace velmor
