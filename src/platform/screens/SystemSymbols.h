#pragma once
// System symbols by the system's names, drawn from the Material Design Icons font: one table from
// symbol name to glyph, used by every view that shows a symbol (the toasts, the preference cards'
// icon tiles). Any thread for the table; fonts on main.

#include <QChar>
#include <QFont>
#include <QString>

#include <optional>

namespace velmor::screens::SystemSymbols {

// The glyph of a symbol name; none for a name the table does not know (the caller keeps the space).
std::optional<QChar> glyph(const QString& name);
// The symbol font at a size in points and a weight.
QFont font(double points, QFont::Weight weight);

} // namespace velmor::screens::SystemSymbols
