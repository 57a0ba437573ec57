#pragma once
// The texts of one settings view in the interface language: builds the view's rows from their
// declarations with every text looked up through L(), and looks them all up again in place when
// the language changes (rows keep their state, an open help bubble stays open). A child of the
// view it serves; main thread.

#include "settings/SettingsRowDefinition.h"

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

namespace velmor {

class SettingsChoiceRow;
class SettingsToggleRow;

class SettingsRowTexts : public QObject {
public:
    explicit SettingsRowTexts(QWidget& view);

    // A row named by its key (its object name), with its texts localised now and on every change.
    SettingsChoiceRow* choice(const SettingsChoiceDefinition& definition);
    SettingsToggleRow* toggle(const SettingsToggleDefinition& definition);
    // Any other text of the view: `apply` gets L(source) now and on every change.
    void text(const QString& source, std::function<void(const QString&)> apply);

    // Looks every text up again in the current language.
    void relocalize();

private:
    std::vector<std::function<void()>> appliers;
};

} // namespace velmor
