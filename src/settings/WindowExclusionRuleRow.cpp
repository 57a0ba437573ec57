#include "settings/WindowExclusionRuleRow.h"

#include "services/Localization.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsSymbolButton.h"
#include "settings/WindowExclusionRulesSection.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"
#include "ui-kit/ViewAppearance.h"
#include "ui-kit/PictureLabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace velmor {

WindowExclusionRuleRow::WindowExclusionRuleRow(WindowExclusionRule rule, QWidget* parent)
    : QWidget(parent), drawn(std::move(rule))
{
    const QString name = QStringLiteral("rule.") + drawn.id.toString(QUuid::WithoutBraces).toUpper();
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumHeight(kMinimumHeight);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kSpacing);

    toggle = new SettingsSwitch(this);
    toggle->setObjectName(name + QStringLiteral(".enabled"));
    toggle->setChecked(drawn.enabled);
    summary = new PictureLabel(WindowExclusionRulesSection::summary(drawn), this);
    summary->setTextFormat(Qt::PlainText);
    summary->setWordWrap(true);
    appFont(*summary, kSummaryPoints, QFont::Normal);
    summary->setMaximumHeight(int(std::ceil(QFontMetricsF(summary->font()).lineSpacing() * kSummaryLines)));
    edit = new SettingsSymbolButton(QStringLiteral("pencil"), 12, QFont::Normal, QSize(16, 16), this);
    edit->setObjectName(name + QStringLiteral(".edit"));
    edit->setToolTip(L(QStringLiteral("编辑规则")));
    remove = new SettingsSymbolButton(QStringLiteral("minus.circle.fill"), 13, QFont::Normal, QSize(16, 16), this);
    remove->setObjectName(name + QStringLiteral(".remove"));
    remove->setToolTip(L(QStringLiteral("移除")));

    line->addWidget(toggle, 0, Qt::AlignVCenter);
    line->addWidget(summary, 1, Qt::AlignVCenter);
    line->addWidget(edit, 0, Qt::AlignVCenter);
    line->addWidget(remove, 0, Qt::AlignVCenter);
    new AppearanceObserver(*this, [this] { followAppearance(); });
    followAppearance();
}

QColor WindowExclusionRuleRow::summaryColor() const
{
    const DynamicColor colour = drawn.enabled ? DynamicColor::label() : DynamicColor::secondaryLabel();
    return colour.resolved(effectiveAppearance(*this));
}

int WindowExclusionRuleRow::heightFor(const QString& summaryText, int width)
{
    // As the row's line lays out: the fixed parts at their sizes with the spacing between them, the
    // summary wrapped in what is left (within its own bounds), everything centred on one line, the
    // row within its own bounds.
    summary->setText(summaryText);
    const std::initializer_list<const QWidget*> fixed = {toggle, edit, remove};
    int others = kSpacing * int(fixed.size());
    int tallest = 0;
    for (const QWidget* part : fixed) {
        const QSize hint = part->sizeHint().expandedTo(part->minimumSize()).boundedTo(part->maximumSize());
        others += hint.width();
        tallest = std::max(tallest, hint.height());
    }
    const int wrapped = summary->heightForWidth(std::max(0, width - others));
    tallest = std::max(tallest, std::clamp(wrapped, summary->minimumHeight(), summary->maximumHeight()));
    return std::clamp(tallest, minimumHeight(), maximumHeight());
}

void WindowExclusionRuleRow::followAppearance()
{
    QPalette palette = summary->palette();
    palette.setColor(QPalette::WindowText, summaryColor());
    summary->setPalette(palette);
}

} // namespace velmor
