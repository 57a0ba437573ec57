/*
 * Builds the three-step key picture of the all-apps lesson and keeps it current. Signals from the
 * modifier observer, the selection and the language observer all lead to refresh, which reads the
 * present state and hands it to illustrationFor. That function works from its arguments and the
 * current language alone, and its result replaces the whole picture. The two separators are small
 * labels built by a shared helper.
 */
#include "tutorial/AllAppsHotkeyStepCard.h"

#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "services/SwitcherSettings.h"
#include "tutorial/FirstLaunchHintSelection.h"
#include "tutorial/HintPalette.h"
#include "tutorial/HintText.h"
#include "tutorial/ModifierFlagsObserver.h"

namespace velmor {

namespace {

// A connector fills the cap's height, pushed down by the captions' line so it sits level with the caps.
constexpr int kConnectorHeight = 52;
constexpr int kConnectorTopPadding = 17;

// The height grows by the top margin, 52 + 17 = 69, so the text keeps the full 52 of the cap
// beside it. The parent owns the label.
QWidget* connector(const QString& text, double size, QFont::Weight weight, HintText::Role role, QWidget* parent)
{
    auto* label = new HintText(text, size, weight, std::move(role), parent);
    label->setContentsMargins(0, kConnectorTopPadding, 0, 0);
    label->setFixedHeight(kConnectorHeight + kConnectorTopPadding);
    return label;
}

} // namespace

QWidget* plusSeparator(QWidget* parent)
{
    return connector(QStringLiteral("+"), 20, QFont::DemiBold, HintPalette::tertiary, parent);
}

QWidget* orSeparator(QWidget* parent)
{
    return connector(L(QStringLiteral("或")), 13, QFont::Medium, HintPalette::secondary, parent);
}

// The base class starts with an empty illustration; the refresh at the end fills it, so the card
// is complete before any signal arrives.
AllAppsHotkeyStepCard::AllAppsHotkeyStepCard(ModifierFlagsObserver& flagsObserver, FirstLaunchHintSelection& selection,
                                             QWidget* parent)
    : KeyIllustrationView({}, parent), flagsObserver(&flagsObserver), selection(&selection)
{
    connect(&flagsObserver, &ModifierFlagsObserver::flagsChanged, this, &AllAppsHotkeyStepCard::refresh);
    connect(&selection, &FirstLaunchHintSelection::changed, this, &AllAppsHotkeyStepCard::refresh);
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, &AllAppsHotkeyStepCard::refresh);
    refresh();
}

// Shows one modifier even when several are stored: control with command gives control. With none
// of the three stored it falls back to command.
ModifierItem AllAppsHotkeyStepCard::shownModifier(events::ModifierFlags stored)
{
    if (stored & events::kOptionFlag) return modifierItem(events::kOptionFlag);
    if (stored & events::kControlFlag) return modifierItem(events::kControlFlag);
    return modifierItem(events::kCommandFlag);
}

KeyIllustration AllAppsHotkeyStepCard::illustrationFor(events::ModifierFlags stored, events::ModifierFlags held,
                                                    bool isAllAppsMainKeyPressed, bool isEscPressed)
{
    using Cap = KeyIllustration::Cap;
    using Group = KeyIllustration::Group;
    const ModifierItem modifier = shownModifier(stored);
    // Lit only by the modifier shown; holding another one leaves the cap up.
    const Cap modifierCap{true, {}, modifier.symbol, modifier.name, (held & modifier.flag) != 0};
    // The same cap value is used in steps one and two, so a press lights both pictures. The
    // modifier cap is likewise shared by steps one and three.
    const Cap tab{false, QStringLiteral("Tab"), {}, {}, isAllAppsMainKeyPressed};
    const Cap esc{false, QStringLiteral("esc"), {}, {}, isEscPressed};
    // The captions go through L at each build, which is why a language change only needs a
    // refresh.
    return KeyIllustration{{
        {L(QStringLiteral("第一步")),
         {Group{L(QStringLiteral("按住")), {modifierCap}}, KeyIllustration::Connector::plus,
          Group{L(QStringLiteral("按一下")), {tab}}}},
        {L(QStringLiteral("第二步")), {Group{L(QStringLiteral("继续按切换")), {tab}}}},
        {L(QStringLiteral("第三步")),
         {Group{L(QStringLiteral("松开确认")), {modifierCap}}, KeyIllustration::Connector::or_,
          Group{L(QStringLiteral("关闭面板")), {esc}}}},
    }};
}

void AllAppsHotkeyStepCard::refresh()
{
    // Either pointer turns null when its object is destroyed, and the card then keeps its last
    // picture.
    if (!flagsObserver || !selection) return;
    setIllustration(illustrationFor(SwitcherSettings::allAppsHotkeyModifiers(), flagsObserver->flags(),
                                 selection->isAllAppsMainKeyPressed(), selection->isEscPressed()));
}

} // namespace velmor
