#include "settings/SettingsRow.h"

#include "settings/SettingsRowTitle.h"
#include "ui-kit/PreferenceRowGroup.h"

#include <QHBoxLayout>

namespace velmor {

SettingsRow::SettingsRow(const QString& title, const QString& help, int minimumSpacing, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
    stack->setSpacing(kSpacing);
    titleView = new SettingsRowTitle(title, help, this);
    stack->addWidget(titleView, 0, Qt::AlignVCenter);
    // The flexible space: a spacer takes no spacing of its own, so the spacing on both its sides is
    // folded into its minimum (the layout puts one spacing between the title and the control).
    stack->addSpacerItem(new QSpacerItem(minimumSpacing + kSpacing, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

QString SettingsRow::title() const { return titleView->title(); }

void SettingsRow::setTitleTexts(const QString& title, const QString& help) { titleView->setTexts(title, help); }

std::vector<SettingsRow*> SettingsRow::presentRows(const PreferenceRowGroup& group)
{
    std::vector<SettingsRow*> present;
    for (QWidget* view : group.rows()) {
        if (view->isHidden()) continue;
        if (auto* row = dynamic_cast<SettingsRow*>(view)) present.push_back(row);
        else if (auto* inner = dynamic_cast<PreferenceRowGroup*>(view)) {
            const std::vector<SettingsRow*> nested = presentRows(*inner);
            present.insert(present.end(), nested.begin(), nested.end());
        }
    }
    return present;
}

void SettingsRow::setControl(QWidget* control)
{
    controlView = control;
    stack->addWidget(control, 0, Qt::AlignVCenter);
}

} // namespace velmor
