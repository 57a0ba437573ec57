#pragma once
// The window exclusion rules of the settings: the rule list's operations behind the rules card —
// the pasted window features merged in as rules (a rule equal in app, title, match, size and
// layer to one already there is skipped), one rule switched on or off, one removed, and the
// one-line summary a rule's row shows. The stored list is the only copy: every operation reads
// it, writes it whole and adds one to `listRevision`, which the card's drawing follows; what the
// user must be told waits in `alertMessage`. Main thread.
//
// FIXME: this is the card's logic; its view (the gate switch, the list and the header buttons
// presenting the editor and the drafts sheet) comes next.

#include "services/WindowExclusionDraft.h"
#include "services/WindowExclusionRule.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmor {

class WindowExclusionRulesSection {
public:
    static inline const QString kGateKey = QStringLiteral("switcher.windowExclusion.enabled");

    // "com.x · 标题包含「Untitled」 · 尺寸 800×–": the app (only with a bundle identifier), the
    // title with its match, the size (– for a missing side), the layer; "空规则（未设置任何条件）"
    // when none of them is set.
    static QString summary(const WindowExclusionRule& rule);
    // The rule a captured window's features make: a new id, the draft's app, title (untrimmed), size
    // and layer, the match "contains", enabled.
    static WindowExclusionRule ruleFrom(const WindowExclusionDraft& draft);
    // Whether two rules describe the same windows (their names, switches and ids aside).
    static bool sameConditions(const WindowExclusionRule& a, const WindowExclusionRule& b);

    // The paste button: the pasteboard's text decoded as window features, merged in as rules.
    void importFromClipboard();
    // Appends the rules not already described, stores the list (also unchanged); the number added.
    int mergeImportedRules(const std::vector<WindowExclusionRule>& imported);
    void setRuleEnabled(bool enabled, const QUuid& ruleID);
    void removeRule(const QUuid& id);

    int listRevision = 0;
    std::optional<QString> alertMessage;
};

} // namespace velmor
