/*
 * Builds the lesson pictures as plain data from the inside out: caps form groups, groups and
 * connectors form a column, columns form the picture. Both picture builders open with the same
 * hold-and-press column and differ in what follows. Key states are read from the arguments at the
 * time of the call, so a later press shows only in a newly built picture.
 */
#include "tutorial/StepKeyIllustrations.h"

#include "launcher/KeyDisplay.h"
#include "services/Localization.h"

namespace velmor {

namespace {

using Cap = KeyIllustration::Cap;
using Group = KeyIllustration::Group;
using Connector = KeyIllustration::Connector;

// An ordinary cap fills the label and leaves symbol and name empty; modifierKeyGroup() does the
// reverse, with the first field set to true.
Cap lessonKeycap(const QString& label, bool highlight) { return Cap{false, label, {}, {}, highlight}; }

Group modifierKeyGroup(const LessonKeys& keys, const QString& title)
{
    Group group{title, {}};
    // The app's modifiers decide which caps appear, the held ones only which are lit: for command
    // and shift with just shift held, shift lights and command stays dark, while a held control
    // adds no cap.
    for (const ModifierItem& item : modifierItems(keys.app.modifiers))
        group.caps.push_back(Cap{true, {}, item.symbol, item.name, (keys.held & item.flag) != 0});
    return group;
}

Group escGroup(const LessonKeys& keys)
{
    return Group{L(QStringLiteral("关闭面板")), {lessonKeycap(QStringLiteral("esc"), keys.isEscPressed)}};
}

std::vector<KeyIllustration::Item> holdAndPressKeys(const LessonKeys& keys)
{
    return {modifierKeyGroup(keys, L(QStringLiteral("按住"))), Connector::plus,
            Group{L(QStringLiteral("按一下")), {lessonKeycap(keyDisplayName(keys.app.keyCode), keys.isMainKeyPressed)}}};
}

std::vector<KeyIllustration::Item> releaseOrEscKeys(const LessonKeys& keys)
{
    return {modifierKeyGroup(keys, L(QStringLiteral("松开确认"))), Connector::or_, escGroup(keys)};
}

} // namespace

ModifierItem modifierItem(events::ModifierFlags flag)
{
    ShownModifierKey shown = shownModifierKey(flag);
    return {std::move(shown.symbol), std::move(shown.name), flag};
}

std::vector<ModifierItem> modifierItems(events::ModifierFlags flags)
{
    std::vector<ModifierItem> items;
    for (events::ModifierFlags flag : {events::kControlFlag, events::kOptionFlag, events::kShiftFlag, events::kCommandFlag})
        if (flags & flag) items.push_back(modifierItem(flag));
    return items;
}

KeyIllustration switchAppKeys(const LessonKeys& keys)
{
    return KeyIllustration{{{L(QStringLiteral("第一步")), holdAndPressKeys(keys)},
                            {L(QStringLiteral("第二步")), releaseOrEscKeys(keys)}}};
}

KeyIllustration actionKeySteps(const LessonKeys& keys, const QString& keyText, const QString& title, bool isKeyPressed,
                               bool showsThirdStep, bool offersEscAlternative)
{
    KeyIllustration picture;
    picture.columns.push_back({L(QStringLiteral("第一步")), holdAndPressKeys(keys)});
    KeyIllustration::Column second{L(QStringLiteral("第二步")), {Group{title, {lessonKeycap(keyText, isKeyPressed)}}}};
    if (offersEscAlternative) {
        second.items.push_back(Connector::or_);
        second.items.push_back(escGroup(keys));
    }
    picture.columns.push_back(std::move(second));
    // Does not depend on offersEscAlternative: with both set, esc appears in the second and the
    // third column.
    if (showsThirdStep) picture.columns.push_back({L(QStringLiteral("第三步")), {escGroup(keys)}});
    return picture;
}

} // namespace velmor
