/*
 * Builds the line that shows one stored rule, and works out how tall such a line gets without
 * running a layout. Both height questions, for a given text and for whatever text, go through
 * heightWithSummaryHeight, which takes the tallest of the four parts and bounds it by the limits
 * set in the constructor. The rule is fixed at construction; measuring replaces the summary's
 * text, and a change of appearance its colour.
 */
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
    // Has to follow appFont: the cap counts lines of the font set there, rounded up so the second
    // line is not clipped. A line spacing of 14.4 gives 28.8, so 29.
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
    // The observer answers later changes; this call gives the first colour.
    followAppearance();
}

QColor WindowExclusionRuleRow::summaryColor() const
{
    const DynamicColor colour = drawn.enabled ? DynamicColor::label() : DynamicColor::secondaryLabel();
    return colour.resolved(effectiveAppearance(*this));
}

namespace {

// The maximum is applied last, so it wins where it conflicts with the minimum.
QSize boundedHint(const QWidget& part) { return part.sizeHint().expandedTo(part.minimumSize()).boundedTo(part.maximumSize()); }

} // namespace

int WindowExclusionRuleRow::heightWithSummaryHeight(int wrappedHeight) const
{
    // As the row's line lays out: every part centred on one line, the summary within its own
    // bounds, the row within its own.
    int tallest = std::clamp(wrappedHeight, summary->minimumHeight(), summary->maximumHeight());
    for (const QWidget* part : {static_cast<const QWidget*>(toggle), static_cast<const QWidget*>(edit), static_cast<const QWidget*>(remove)})
        tallest = std::max(tallest, boundedHint(*part).height());
    return std::clamp(tallest, minimumHeight(), maximumHeight());
}

std::optional<int> WindowExclusionRuleRow::uniformHeight() const
{
    // The height never falls as the summary grows, so comparing the two extremes covers every
    // summary. With parts 16 tall and a row minimum of 30, a summary cap of 29 gives 30 both
    // times, so 30 is the answer; a cap of 34 gives 30 and 34, so there is none.
    const int lowest = heightWithSummaryHeight(0);
    return lowest == heightWithSummaryHeight(summary->maximumHeight()) ? std::optional<int>(lowest) : std::nullopt;
}

int WindowExclusionRuleRow::heightFor(const QString& summaryText, int width)
{
    // The summary wraps in what the fixed parts and the spacing between the four leave of the width.
    summary->setText(summaryText);
    int others = kSpacing * 3;
    for (const QWidget* part : {static_cast<const QWidget*>(toggle), static_cast<const QWidget*>(edit), static_cast<const QWidget*>(remove)})
        others += boundedHint(*part).width();
    // A row narrower than its fixed parts would leave a negative width; the wrapping gets zero
    // instead.
    return heightWithSummaryHeight(summary->heightForWidth(std::max(0, width - others)));
}

void WindowExclusionRuleRow::followAppearance()
{
    QPalette palette = summary->palette();
    palette.setColor(QPalette::WindowText, summaryColor());
    summary->setPalette(palette);
}

} // namespace velmor
