#pragma once
// How `dump panel` prints the switcher grid's own state: the view's state fields and derived
// values (merged into "view"), the slots as drawn now, the selection highlight and the animations
// running at this virtual moment.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class QColor;

namespace velmor {
class WindowSwitcherHostingView;
}

namespace velmor::scenario {

// A colour as drawn: "#AARRGGBB".
QString colorText(const QColor& c);

void addGridStateJson(QJsonObject& view, const WindowSwitcherHostingView& grid);
QJsonArray gridCardsJson(const WindowSwitcherHostingView& grid);
QJsonValue selectionOverlayJson(const WindowSwitcherHostingView& grid);
QJsonArray gridAnimationsJson(const WindowSwitcherHostingView& grid);

} // namespace velmor::scenario
