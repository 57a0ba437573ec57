#pragma once
// The action-key rows of the action-keys card, one per switcher action in the actions' order.
// Main thread.

#include "switcher/SwitcherActionKey.h"
#include "ui-kit/PreferenceRowGroup.h"

namespace velmor {

class SwitcherActionKeyRow;

class SwitcherActionKeyRows : public PreferenceRowGroup {
public:
    explicit SwitcherActionKeyRows(QWidget* parent = nullptr);

    SwitcherActionKeyRow* row(SwitcherActionKey key) const { return actionRows.at(static_cast<size_t>(key)); }
    const std::vector<SwitcherActionKeyRow*>& all() const { return actionRows; }

private:
    std::vector<SwitcherActionKeyRow*> actionRows;
};

} // namespace velmor
