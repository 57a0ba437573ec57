// The settings page's cards: which, in which column, in which order.

#include "settings/SettingsView.h"

#include "settings/ActionKeySection.h"
#include "settings/AdvancedSection.h"
#include "settings/AnimationSection.h"
#include "settings/CommunitySection.h"
#include "settings/ContactSection.h"
#include "settings/GeneralSection.h"
#include "settings/GlobalIgnoredAppsSection.h"
#include "settings/LanguageSection.h"
#include "settings/NameStyleSection.h"
#include "settings/PanelSection.h"
#include "settings/PermissionManagementSection.h"
#include "settings/SplitQuickKeySection.h"
#include "settings/ThumbnailSection.h"
#include "settings/WindowExclusionRulesSection.h"

namespace velmor {

namespace {
// Makes the entry for a card that needs nothing from the page. The lambda leaves the context
// unused and creates the card only when make is called; the card has no parent until the
// SettingsView constructor puts it into its column.
template <class Card>
SettingsView::CardEntry pageCard(SettingsView::Column column, const char* typeName)
{
    return {column, QString::fromLatin1(typeName), [](SettingsView::CardContext&) -> PreferenceCard* { return new Card; }};
}
} // namespace

// The SettingsView constructor walks this table from front to back and appends each card to the
// layout of its column. On the page the order therefore counts only within a column: PanelSection
// is fourth on the left, after NameStyleSection, wherever right entries stand between them.
const std::vector<SettingsView::CardEntry>& SettingsView::cardTable()
{
    using C = Column;
    // Built on the first call and shared by every later page. It holds factories, not widgets, so
    // each page gets cards of its own. The two entries written out take something from the
    // context; the picker is passed by reference and belongs to the page, which must keep it until
    // those cards are gone.
    static const std::vector<CardEntry> table = {
        pageCard<LanguageSection>(C::left, "LanguageSection"),
        pageCard<PermissionManagementSection>(C::left, "PermissionManagementSection"),
        pageCard<NameStyleSection>(C::left, "NameStyleSection"),
        pageCard<PanelSection>(C::left, "PanelSection"),
        pageCard<AnimationSection>(C::left, "AnimationSection"),
        pageCard<GeneralSection>(C::left, "GeneralSection"),
        pageCard<AdvancedSection>(C::left, "AdvancedSection"),
        pageCard<ContactSection>(C::left, "ContactSection"),

        pageCard<ActionKeySection>(C::right, "ActionKeySection"),
        {C::right, QStringLiteral("GlobalIgnoredAppsSection"),
         [](CardContext& context) -> PreferenceCard* { return new GlobalIgnoredAppsSection(context.ignoredAppsPicker); }},
        {C::right, QStringLiteral("WindowExclusionRulesSection"),
         [](CardContext& context) -> PreferenceCard* { return new WindowExclusionRulesSection(context.sheetPresenter); }},
        pageCard<ThumbnailSection>(C::right, "ThumbnailSection"),
        pageCard<SplitQuickKeySection>(C::right, "SplitQuickKeySection"),
        pageCard<CommunitySection>(C::right, "CommunitySection"),
    };
    return table;
}

} // namespace velmor
