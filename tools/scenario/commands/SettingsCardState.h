#pragma once
// What the settings page dump and commands need to know of the cards whose rows are not all
// generic settings rows (the permission rows, the ignored-apps list), and of each card's own view
// state, by the names the cards give it.

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

class QWidget;

namespace velmor {
class PreferenceCard;
}

namespace velmor::scenario {

// The card's own rows that are no settings rows, in order: `id`, `title`, `control`, `value`,
// `enabled`, `showHelp` and what else the row tells.
QJsonArray specialRowsJson(const PreferenceCard& card);
// The card's view state by name ({} for a card without any).
QJsonObject cardStateJson(const PreferenceCard& card);
// The control a user clicks for an id that names no settings row: a header button, a permission's
// request button, an ignored app's remove button; null when the card shows no such id now.
QWidget* specialControl(const PreferenceCard& card, const QString& id);
// The ids specialControl knows on the card now.
QStringList specialIds(const PreferenceCard& card);

} // namespace velmor::scenario
