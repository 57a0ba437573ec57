// The C key on a card: the window's features (app, title, size, layer) go to the pasteboard as the
// JSON text of one exclusion draft and into the stored drafts, from which the exclusion-rules pane
// makes a rule.

#include "switcher/AppWindowSwitcher.h"

#include "platform/json/JsonCoding.h"
#include "platform/system/Pasteboard.h"
#include "services/AppLog.h"
#include "services/EntryTrace.h"
#include "services/SwitcherSettings.h"
#include "services/WindowExclusionDraft.h"
#include "switcher/OpenSession.h"
#include "switcher/SwitcherToasts.h"
#include "switcher/PanelReflow.h"

namespace velmor {

using platform::Value;
using platform::ValueDict;

namespace {

// Reads the highlighted card from the open session, turns it into one draft and hands that same
// draft to the pasteboard and to the settings' store. An index outside the cards ends the call
// with a HUD before the pasteboard is cleared, so what the user had copied earlier stays. The
// helper here only words optional numbers for the log.
QString optionalNumberText(const std::optional<int64_t>& value)
{
    return value ? QString::number(*value) : QStringLiteral("nil");
}

} // namespace

void AppWindowSwitcher::captureExclusionFeatures()
{
    const std::optional<uint32_t> selected = panelReflow().selectedWindowID();
    traceEntry(QStringLiteral("captureExclusionFeatures"), [&] {
        return ValueDict{{QStringLiteral("index"), Value(session().selectedIndex())},
                         {QStringLiteral("wid"), selected ? Value(int64_t(*selected)) : Value()}};
    });
    // The index is signed and the count is cast to int, so a negative index fails too; with no
    // cards even 0 fails, as 0 >= 0. The size_t subscript below relies on this test.
    if (session().selectedIndex() < 0 || session().selectedIndex() >= int(session().cards().size())) {
        appLog(QStringLiteral("[AppWindowSwitcher] 按 C 采集剔除特征失败：高亮下标越界 index=%1 count=%2 wid=0")
                   .arg(session().selectedIndex())
                   .arg(session().cards().size()));
        SwitcherToasts::showNoCardToCaptureHUD();
        return;
    }
    const WindowExclusionDraft draft = WindowExclusionDraft::capturing(session().cards()[size_t(session().selectedIndex())]);
    system::Pasteboard& board = system::pasteboard();
    board.clearContents();
    board.setString(QString::fromUtf8(json::encode(draft.toJson())));
    SwitcherSettings::addExclusionDraft(draft);
    // One arg call fills all seven places in a single pass, so a title holding text such as %4 is
    // logged unchanged; chained calls would substitute into it. The count is read after the add.
    appLog(QStringLiteral("[AppWindowSwitcher] 按 C 采集剔除特征 wid=%1 bundleID=%2 title='%3' 尺寸=%4x%5 layer=%6 草稿总数=%7")
               .arg(QString::number(draft.windowID), draft.bundleID, draft.title, optionalNumberText(draft.width),
                    optionalNumberText(draft.height), optionalNumberText(draft.windowLayer),
                    QString::number(SwitcherSettings::exclusionDrafts().size())));
    SwitcherToasts::showExclusionFeaturesCopiedHUD();
}

} // namespace velmor
