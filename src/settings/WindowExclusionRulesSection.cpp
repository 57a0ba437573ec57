#include "settings/WindowExclusionRulesSection.h"

#include "platform/system/Pasteboard.h"
#include "services/AppLog.h"
#include "services/Localization.h"
#include "services/NumberFormat.h"
#include "services/SwitcherSettings.h"

#include <QStringList>

#include <algorithm>

namespace velmor {

namespace {

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString titleFormat(WindowExclusionTitleMatch match)
{
    switch (match) {
    case WindowExclusionTitleMatch::equal: return QStringLiteral("标题等于「%@」");
    case WindowExclusionTitleMatch::contains: return QStringLiteral("标题包含「%@」");
    case WindowExclusionTitleMatch::regex: return QStringLiteral("标题匹配「%@」");
    }
    return QStringLiteral("标题包含「%@」");
}

// "尺寸 %@×%@" filled with both sides: the first placeholder takes the width, the rest the height;
// a translation without two text placeholders gives way to the source text.
std::optional<QString> fillSides(const QString& format, const QString& width, const QString& height)
{
    const qsizetype first = format.indexOf(QStringLiteral("%@"));
    if (first < 0) return std::nullopt;
    const std::optional<QString> tail = fillTextFormat(format.mid(first + 2), height);
    if (!tail) return std::nullopt;
    return format.left(first) + width + *tail;
}

QString sideText(const std::optional<int64_t>& side) { return side ? QString::number(*side) : QStringLiteral("–"); }

} // namespace

QString WindowExclusionRulesSection::summary(const WindowExclusionRule& rule)
{
    QStringList parts;
    if (!rule.bundleID.isEmpty()) parts << (rule.appName.isEmpty() ? rule.bundleID : rule.appName);
    if (!rule.titleText.isEmpty()) parts << localizedTextFormat(titleFormat(rule.titleMatch), rule.titleText);
    if (rule.width || rule.height) {
        const QString source = QStringLiteral("尺寸 %@×%@");
        const QString w = sideText(rule.width);
        const QString h = sideText(rule.height);
        parts << fillSides(L(source), w, h).value_or(fillSides(source, w, h).value_or(source));
    }
    if (rule.windowLayer) parts << localizedNumberFormat(QStringLiteral("层级 %d"), *rule.windowLayer);
    if (parts.isEmpty()) return L(QStringLiteral("空规则（未设置任何条件）"));
    return parts.join(QStringLiteral(" · "));
}

WindowExclusionRule WindowExclusionRulesSection::ruleFrom(const WindowExclusionDraft& draft)
{
    WindowExclusionRule rule;
    rule.id = QUuid::createUuid();
    rule.bundleID = draft.bundleID;
    rule.appName = draft.appName;
    rule.titleText = draft.title;
    rule.titleMatch = WindowExclusionTitleMatch::contains;
    rule.width = draft.width;
    rule.height = draft.height;
    rule.windowLayer = draft.windowLayer;
    rule.enabled = true;
    return rule;
}

bool WindowExclusionRulesSection::sameConditions(const WindowExclusionRule& a, const WindowExclusionRule& b)
{
    return a.bundleID == b.bundleID && a.titleText == b.titleText && a.titleMatch == b.titleMatch && a.width == b.width &&
           a.height == b.height && a.windowLayer == b.windowLayer;
}

void WindowExclusionRulesSection::importFromClipboard()
{
    const std::optional<QString> text = system::pasteboard().string();
    if (!text || text->isEmpty()) {
        alertMessage = L(QStringLiteral("剪贴板中没有可粘贴的特征内容"));
        return;
    }
    const std::vector<WindowExclusionDraft> drafts = SwitcherSettings::decodeExclusionDrafts(*text);
    if (drafts.empty()) {
        alertMessage = L(QStringLiteral("剪贴板内容不是有效的窗口特征"));
        return;
    }
    std::vector<WindowExclusionRule> rules;
    for (const WindowExclusionDraft& draft : drafts) rules.push_back(ruleFrom(draft));
    const int added = mergeImportedRules(rules);
    appLog(QStringLiteral("[WindowExclusion] 剪贴板导入规则 解析=%1 新增=%2").arg(drafts.size()).arg(added));
    alertMessage = localizedNumberFormat(QStringLiteral("已导入 %d 条剔除规则"), added);
}

int WindowExclusionRulesSection::mergeImportedRules(const std::vector<WindowExclusionRule>& imported)
{
    std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    int added = 0;
    for (const WindowExclusionRule& rule : imported) {
        const bool duplicate =
            std::any_of(rules.begin(), rules.end(), [&](const WindowExclusionRule& r) { return sameConditions(r, rule); });
        if (duplicate) continue;
        rules.push_back(rule);
        ++added;
    }
    SwitcherSettings::saveExclusionRules(rules);
    ++listRevision;
    return added;
}

void WindowExclusionRulesSection::setRuleEnabled(bool enabled, const QUuid& ruleID)
{
    std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    auto it = std::find_if(rules.begin(), rules.end(), [&](const WindowExclusionRule& r) { return r.id == ruleID; });
    if (it == rules.end()) return;
    it->enabled = enabled;
    SwitcherSettings::saveExclusionRules(rules);
    appLog(QStringLiteral("[WindowExclusion] 规则启停 id=%1 enabled=%2").arg(idText(ruleID), logBool(enabled)));
    ++listRevision;
}

void WindowExclusionRulesSection::removeRule(const QUuid& id)
{
    std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    std::erase_if(rules, [&](const WindowExclusionRule& r) { return r.id == id; });
    SwitcherSettings::saveExclusionRules(rules);
    appLog(QStringLiteral("[WindowExclusion] 移除规则 id=%1 剩余=%2").arg(idText(id)).arg(rules.size()));
    ++listRevision;
}

} // namespace velmor
