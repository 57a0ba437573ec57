#include "services/SwitcherSettings.h"

#include "model/AXWindowInfo.h"
#include "platform/windowserver/Constants.h"
#include "services/StoredRecordList.h"
#include "services/WindowExclusionFeatures.h"

#include <QRegularExpression>

namespace velmor {

namespace {

const QString& rulesKey()
{
    static const QString key = QStringLiteral("switcher.windowExclusion.rules");
    return key;
}

const QString& draftsKey()
{
    static const QString key = QStringLiteral("switcher.windowExclusion.drafts");
    return key;
}

// PCRE2 gives up a match after this many steps instead of backtracking for minutes; a title that
// hits the limit counts as not matching. Titles are short, so honest patterns stay far below it.
constexpr int kRegexMatchLimit = 200000;

// A rule ready to be tried on many cards: its pattern compiled once. A pattern that does not
// compile leaves `regex` empty and the rule never matches.
struct CompiledRule {
    const WindowExclusionRule* rule = nullptr;
    std::optional<QRegularExpression> regex;

    explicit CompiledRule(const WindowExclusionRule& r) : rule(&r)
    {
        if (r.titleMatch != WindowExclusionTitleMatch::regex || r.titleText.isEmpty()) return;
        // Unicode properties make \w, \d and \b see CJK and accented titles as words, as the
        // system's own expressions do. The limit is set inside the pattern, where PCRE2 allows a
        // pattern to lower it.
        QRegularExpression compiled(QStringLiteral("(*LIMIT_MATCH=%1)").arg(kRegexMatchLimit) + r.titleText,
                                    QRegularExpression::UseUnicodePropertiesOption);
        if (compiled.isValid()) {
            compiled.optimize();
            regex = std::move(compiled);
        }
    }

    bool titleMatches(const QString& title) const
    {
        const QString& text = rule->titleText;
        if (text.isEmpty()) return true;
        switch (rule->titleMatch) {
        case WindowExclusionTitleMatch::equal: return title == text;
        case WindowExclusionTitleMatch::contains: return title.contains(text, Qt::CaseSensitive);
        case WindowExclusionTitleMatch::regex: return regex && regex->match(title).hasMatch();
        }
        return false;
    }

    bool matches(const AXWindowInfo& window) const
    {
        const WindowExclusionRule& r = *rule;
        // A rule that names nothing would otherwise swallow every window of every panel.
        if (!r.enabled || !r.hasCriterion()) return false;
        if (!r.bundleID.isEmpty() && window.owner.bundleID != r.bundleID) return false;
        if (!titleMatches(window.title)) return false;
        if (r.width || r.height) {
            const auto bounds = WindowExclusionFeatures::bounds(window);
            if (!bounds) return false;
            if (r.width && WindowExclusionFeatures::roundedDimension(*bounds, windowserver::kCGWindowBoundsWidth) != r.width)
                return false;
            if (r.height &&
                WindowExclusionFeatures::roundedDimension(*bounds, windowserver::kCGWindowBoundsHeight) != r.height)
                return false;
        }
        if (r.windowLayer && WindowExclusionFeatures::layer(window) != r.windowLayer) return false;
        return true;
    }
};

} // namespace

std::vector<WindowExclusionRule> SwitcherSettings::exclusionRules()
{
    return StoredRecordList::load<WindowExclusionRule>(rulesKey());
}

void SwitcherSettings::saveExclusionRules(const std::vector<WindowExclusionRule>& rules)
{
    StoredRecordList::save(rulesKey(), rules);
}

std::vector<WindowExclusionRule> SwitcherSettings::appendExclusionRules(
    const std::function<std::vector<WindowExclusionRule>(const std::vector<WindowExclusionRule>&)>& choose)
{
    return StoredRecordList::append<WindowExclusionRule>(rulesKey(), choose);
}

std::vector<WindowExclusionDraft> SwitcherSettings::exclusionDrafts()
{
    return StoredRecordList::load<WindowExclusionDraft>(draftsKey());
}

void SwitcherSettings::saveExclusionDrafts(const std::vector<WindowExclusionDraft>& drafts)
{
    StoredRecordList::save(draftsKey(), drafts);
}

void SwitcherSettings::addExclusionDraft(const WindowExclusionDraft& draft)
{
    std::vector<WindowExclusionDraft> drafts{draft};
    for (WindowExclusionDraft& stored : exclusionDrafts())
        if (!stored.sameFeatures(draft)) drafts.push_back(std::move(stored));
    if (drafts.size() > static_cast<size_t>(kMaxExclusionDrafts)) drafts.resize(kMaxExclusionDrafts);
    saveExclusionDrafts(drafts);
}

bool SwitcherSettings::matchesExclusionRule(const WindowExclusionRule& rule, const AXWindowInfo& window)
{
    return CompiledRule(rule).matches(window);
}

QSet<uint32_t> SwitcherSettings::excludedWindowIDs(const std::vector<AXWindowInfo>& windows)
{
    if (!windowExclusionEnabled()) return {};
    const std::vector<WindowExclusionRule> rules = exclusionRules();
    std::vector<CompiledRule> enabled;
    for (const WindowExclusionRule& rule : rules)
        if (rule.enabled) enabled.emplace_back(rule);
    if (enabled.empty()) return {};

    QSet<uint32_t> excluded;
    for (const AXWindowInfo& window : windows) {
        for (const CompiledRule& rule : enabled) {
            if (rule.matches(window)) {
                excluded.insert(window.windowID);
                break;
            }
        }
    }
    return excluded;
}

std::vector<WindowExclusionDraft> SwitcherSettings::decodeExclusionDrafts(const QString& clipboardText)
{
    const QByteArray bytes = clipboardText.toUtf8();
    const auto one = json::decodeObject<WindowExclusionDraft>(
        bytes, [](json::ObjectReader& reader) { return WindowExclusionDraft::fromJson(reader); });
    if (one) return {*one};
    return StoredRecordList::decode<WindowExclusionDraft>(bytes).value_or(std::vector<WindowExclusionDraft>{});
}

} // namespace velmor
