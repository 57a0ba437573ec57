/*
 * Keeps a list of rows in step with the stored exclusion rules and turns clicks, pastes and sheets
 * into writes to that store. A write goes to SwitcherSettings first and then to bumpRevision,
 * which queues one redraw; redraw reads the store back, compares it with `drawn` and hands the
 * list two callbacks, rowHeight and makeRow, that index `drawn`. So `drawn` has to be replaced
 * before the list is told, and only there. Queued work and sheet callbacks hold the card through a
 * QPointer, as they may run after it is gone.
 */
#include "settings/WindowExclusionRulesSection.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/screens/Alert.h"
#include "platform/system/Pasteboard.h"
#include "services/AppLog.h"
#include "services/Localization.h"
#include "services/LocalizationObserver.h"
#include "services/NumberFormat.h"
#include "services/SwitcherSettings.h"
#include "settings/SettingsCardList.h"
#include "settings/SettingsRowTexts.h"
#include "settings/SettingsSheetPresenter.h"
#include "settings/SettingsSwitch.h"
#include "settings/SettingsSymbolButton.h"
#include "settings/SettingsToggleRow.h"
#include "settings/WindowExclusionRuleEditor.h"
#include "settings/WindowExclusionRuleRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMultiHash>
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
    // Reached only by a value outside the three enumerators, which is then worded as "contains".
    return QStringLiteral("标题包含「%@」");
}

// "尺寸 %@×%@" filled with both sides: the first placeholder takes the width, the rest the height;
// a translation without two text placeholders gives way to the source text.
std::optional<QString> fillSides(const QString& format, const QString& width, const QString& height)
{
    const qsizetype first = format.indexOf(QStringLiteral("%@"));
    if (first < 0) return std::nullopt;
    // Only the text after the first placeholder is passed on, so the width is never searched for
    // placeholders itself. For 800 and no height, "尺寸 " and 800 are joined to "×–".
    const std::optional<QString> tail = fillTextFormat(format.mid(first + 2), height);
    if (!tail) return std::nullopt;
    return format.left(first) + width + *tail;
}

QString sideText(const std::optional<int64_t>& side) { return side ? QString::number(*side) : QStringLiteral("–"); }

} // namespace

// The presenter is kept by reference, so one passed in has to live as long as the card may present
// a sheet.
WindowExclusionRulesSection::WindowExclusionRulesSection(SettingsSheetPresenter* sheetPresenter, QWidget* parent)
    : PreferenceCard(kTitle, kIcon, tint(), kFooter, {}, parent),
      presenter(sheetPresenter ? *sheetPresenter : SettingsSheetPresenter::overWindow())
{
    const auto headerButton = [](const QString& symbol, const QString& id) {
        auto* button = new SettingsSymbolButton(symbol, 10, QFont::DemiBold, QSize(22, 22));
        button->setObjectName(id);
        return button;
    };
    drafts = headerButton(QStringLiteral("tray.full"), kDraftsId);
    paste = headerButton(QStringLiteral("doc.on.clipboard"), kPasteId);
    add = headerButton(QStringLiteral("plus"), kNewId);
    connect(drafts, &QAbstractButton::clicked, this, [this] { openDrafts(); });
    connect(paste, &QAbstractButton::clicked, this, [this] { importFromClipboard(); });
    connect(add, &QAbstractButton::clicked, this, [this] { startNewRule(); });
    auto* buttons = new QWidget;
    buttons->setAttribute(Qt::WA_TranslucentBackground);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(2);
    // The buttons were made without a parent; adding them to this layout makes `buttons` their
    // parent and owner.
    for (QWidget* button : {static_cast<QWidget*>(drafts), static_cast<QWidget*>(paste), static_cast<QWidget*>(add)})
        buttonRow->addWidget(button, 0, Qt::AlignVCenter);
    setHeaderAccessory(buttons);

    auto* texts = new SettingsRowTexts(*this);
    gate = texts->toggle({QStringLiteral("启用剔除规则"),
                          QStringLiteral("总门控关闭时所有规则暂停生效，规则本身保留；开启后单 App 与全 App 面板构卡时都会剔除命中的卡片。"),
                          kGateKey, false});
    addRow(gate);

    scroll = new SettingsCardList(kListHeight);
    addRow(scroll);

    texts->text(kTitle, [label = titleLabel()](const QString& title) { label->setText(title); });
    texts->text(kFooter, [label = footerLabel()](const QString& footer) { label->setText(footer); });
    texts->text(QStringLiteral("从剪贴板粘贴特征"), [button = paste](const QString& help) { button->setToolTip(help); });
    texts->text(QStringLiteral("新建剔除规则"), [button = add](const QString& help) { button->setToolTip(help); });
    texts->text(QStringLiteral("暂无剔除规则，点右上角 + 新建或粘贴特征"),
                [label = scroll->emptyText()](const QString& text) { label->setText(text); });
    // The rows and the drafts count are drawn in the new language.
    connect(&LocalizationObserver::shared(), &LocalizationObserver::languageChanged, this, [this] {
        // The summaries are worded in the language: every row is measured and drawn again, and the
        // measuring row, worded too, is made anew.
        delete measuringRow;
        // Has to be null before redraw, since rowHeight makes a new measuring row only when it
        // finds none.
        measuringRow = nullptr;
        redraw(true);
    });
    // With no rule stored this sets only the drafts tooltip: two empty lists compare equal and
    // redraw returns early.
    redraw();
}

// A sheet destroyed elsewhere has already turned the QPointer null, and one whose closing was
// reported was let go in present, so neither is deleted a second time; deleting null does nothing.
WindowExclusionRulesSection::~WindowExclusionRulesSection()
{
    // A sheet does not outlive the card that presented it; its callbacks are not run.
    delete openSheet.data();
}

SettingsSheetFrame* WindowExclusionRulesSection::sheet() const { return openSheet.data(); }
int WindowExclusionRulesSection::dottedLineCount() const { return scroll->dottedLineCount(); }
QLabel* WindowExclusionRulesSection::emptyText() const { return scroll->emptyText(); }
QScrollArea* WindowExclusionRulesSection::list() const { return scroll; }

void WindowExclusionRulesSection::startNewRule()
{
    WindowExclusionRule rule;
    // The id exists before anything is stored. The editor finds no stored rule with it on Save and
    // therefore appends; a cancelled edit leaves no trace in the store.
    rule.id = QUuid::createUuid();
    rule.titleMatch = WindowExclusionTitleMatch::contains;
    rule.enabled = true;
    editRule(rule);
}

void WindowExclusionRulesSection::editRule(const WindowExclusionRule& rule)
{
    if (openSheet) return; // one sheet at a time
    // Set before the sheet is shown and reset by the closed callback, so editorRule() holds a
    // value just while the editor is up, whether it ends in Save or Cancel.
    editing = rule;
    QPointer<WindowExclusionRulesSection> self(this);
    present(new WindowExclusionRuleEditor(rule, [self] {
                if (self) self->bumpRevision();
            }),
            [self] {
                if (self) self->editing.reset();
            });
}

void WindowExclusionRulesSection::openDrafts()
{
    if (openSheet) return;
    draftsShown = true;
    QPointer<WindowExclusionRulesSection> self(this);
    present(new WindowExclusionDraftsSheet([self] {
                if (self) self->bumpRevision();
            }),
            [self] {
                if (!self) return;
                self->draftsShown = false;
                // Adopting a draft writes the store at once, so a close without Done needs a
                // redraw too. After Done both callbacks bump the revision, and the pending flag
                // joins them into one redraw if they come in the same turn.
                self->bumpRevision();
            });
}

void WindowExclusionRulesSection::present(SettingsSheetFrame* sheet, std::function<void()> closed)
{
    openSheet = sheet;
    // `openSheet` is cleared before `closed` runs, so a callback may already present the next
    // sheet. `closed` runs even when the card is gone, which is why each one passed in checks its
    // own pointer.
    presenter.present(sheet, *this, [self = QPointer<WindowExclusionRulesSection>(this), closed = std::move(closed)] {
        // The sheet itself goes a moment later; it is no longer the card's from now on.
        if (self) self->openSheet = nullptr;
        closed();
    });
}

void WindowExclusionRulesSection::bumpRevision()
{
    // The count moves at once although the drawing waits: the switch handler in makeRow compares
    // it before and after a write. Waiting also lets a row's click handler finish before the list
    // replaces rows.
    ++revision;
    // Drawn once on the next turn, however many changes this one makes.
    if (redrawPending) return;
    redrawPending = true;
    dispatch::main().async([self = QPointer<WindowExclusionRulesSection>(this)] {
        if (self) self->redraw();
    });
}

void WindowExclusionRulesSection::redraw(bool anew)
{
    // Cleared first, so a change made from here on queues a redraw of its own. If a language
    // change redraws while one is queued, the queued one still runs and normally finds nothing to
    // do.
    redrawPending = false;
    // Updated ahead of the comparison below, because the number of drafts can change while the
    // rules stay the same.
    drafts->setToolTip(localizedNumberFormat(QStringLiteral("采集草稿（%d 条）"),
                                             static_cast<long long>(SwitcherSettings::exclusionDrafts().size())));
    const std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    // The rules as drawn (a write that changed nothing shown, a removal of a rule gone already).
    if (!anew && std::equal(rules.begin(), rules.end(), drawn.begin(), drawn.end(),
                            [](const WindowExclusionRule& rule, const DrawnRule& shown) { return shown.rule == rule; }))
        return;

    // A rule stored as drawn keeps its summary, its height and its row; rules are found by id, so
    // thousands of them cost no more than a look-up each.
    QMultiHash<QUuid, size_t> before;
    // The hash holds positions in `drawn`, so `drawn` must stay untouched until the new list is
    // complete. It is a multi hash because stored ids may repeat.
    before.reserve(qsizetype(drawn.size()));
    if (!anew)
        for (size_t i = 0; i < drawn.size(); ++i) before.insert(drawn[i].rule.id, i);
    std::vector<DrawnRule> next;
    next.reserve(rules.size());
    for (const WindowExclusionRule& rule : rules) {
        auto same = before.find(rule.id);
        while (same != before.end() && same.key() == rule.id && !(drawn[same.value()].rule == rule)) ++same;
        // The search can stop at the end or on another id, so the key is checked again. A match is
        // erased once used, so two identical stored rules claim two drawn entries, not the same
        // one twice.
        if (same != before.end() && same.key() == rule.id) {
            // Copied rather than moved: the search for the top row below still reads the old
            // entries. With A, B and C drawn and B switched off since, A and C bring their
            // measured heights along and B starts afresh.
            next.push_back(drawn[same.value()]);
            before.erase(same);
        } else {
            next.push_back(DrawnRule{rule});
        }
    }
    QHash<QUuid, size_t> firstAt;
    firstAt.reserve(qsizetype(next.size()));
    // Walking backwards works because insert replaces an earlier value, so the lowest index is the
    // one that remains.
    for (size_t i = next.size(); i-- > 0;) firstAt.insert(next[i].rule.id, i); // an id's first rule wins

    // The view stays on the rules it shows: the first rule in view where it is now, else the first
    // rule after it that is still there (a rule removed above the view does not move it).
    std::optional<SettingsCardList::RowPosition> top;
    // Has to be read before the list gets its new rows. With A, B, C drawn and B on top at offset
    // 5, removing A gives B at index 0, still at offset 5; removing B gives C at index 1 with
    // offset 0. If no rule from there on is left, no position is passed.
    if (const std::optional<SettingsCardList::RowPosition> shownTop = scroll->topRow())
        for (size_t i = shownTop->index; i < drawn.size() && !top; ++i)
            if (const auto at = firstAt.constFind(drawn[i].rule.id); at != firstAt.constEnd())
                top = SettingsCardList::RowPosition{at.value(), i == shownTop->index ? shownTop->offset : 0};

    // When drawing anew nothing is put aside, so makeRow finds no row to keep and builds each one
    // in the new language.
    if (!anew)
        for (const auto& [index, view] : scroll->madeRows()) {
            auto* row = static_cast<WindowExclusionRuleRow*>(view);
            keptRows.insert(row->rule().id, row);
        }
    drawn = std::move(next);
    scroll->setLongRows({drawn.size(), [this](size_t index, int width) { return rowHeight(index, width); },
                         [this](size_t index) { return makeRow(index); }},
                        top);
    // Only rows asked for during the call above may be reused. Later requests, as the user
    // scrolls, find this empty and build a row, so no pointer to a row the list has dropped can be
    // handed out.
    keptRows.clear();
}

int WindowExclusionRulesSection::rowHeight(size_t index, int width)
{
    if (!measuringRow) {
        // In the list, so that it measures with the fonts and direction the rows have; never shown.
        measuringRow = new WindowExclusionRuleRow(WindowExclusionRule{}, scroll->content());
        measuringRow->hide();
    }
    // Where no summary can make a row taller, no summary is worded or measured.
    if (const std::optional<int> uniform = measuringRow->uniformHeight()) return *uniform;
    // One height is cached per rule, for the last width asked. A new entry has width -1 and is
    // measured at, say, 400; asking again at 400 costs nothing, while 380 measures again but
    // reuses the worded summary.
    DrawnRule& entry = drawn[index];
    if (entry.heightWidth != width) {
        if (!entry.summaryText) entry.summaryText = summary(entry.rule);
        entry.height = measuringRow->heightFor(*entry.summaryText, width);
        entry.heightWidth = width;
    }
    return entry.height;
}

WindowExclusionRuleRow* WindowExclusionRulesSection::makeRow(size_t index)
{
    const WindowExclusionRule& rule = drawn[index].rule;
    // The id alone is not enough: a rule edited under the same id needs a new row, as a row never
    // changes its rule. Taking the row out of the hash keeps it from being given to a second
    // index.
    for (auto same = keptRows.find(rule.id); same != keptRows.end() && same.key() == rule.id; ++same)
        if (same.value()->rule() == rule) {
            WindowExclusionRuleRow* row = same.value();
            keptRows.erase(same);
            return row;
        }
    auto* row = new WindowExclusionRuleRow(rule);
    // A copy, since `rule` refers into `drawn`, which the next redraw replaces while the
    // connections below live on.
    const QUuid id = rule.id;
    connect(row->enabledSwitch(), &QAbstractButton::clicked, this, [this, row, id](bool on) {
        // setRuleEnabled bumps the revision only when it finds the id, so an unchanged count means
        // nothing was stored.
        const int before = revision;
        setRuleEnabled(on, id);
        // A rule gone meanwhile changes nothing: the switch shows the rule as drawn again.
        if (revision == before) row->enabledSwitch()->setChecked(row->rule().enabled);
    });
    connect(row->editButton(), &QAbstractButton::clicked, this, [this, row] { editRule(row->rule()); });
    connect(row->removeButton(), &QAbstractButton::clicked, this, [this, id] { removeRule(id); });
    return row;
}

std::vector<WindowExclusionRuleRow*> WindowExclusionRulesSection::rows() const
{
    std::vector<WindowExclusionRuleRow*> made;
    made.reserve(scroll->madeRows().size());
    for (const auto& [index, view] : scroll->madeRows()) made.push_back(static_cast<WindowExclusionRuleRow*>(view));
    return made;
}

WindowExclusionRuleRow* WindowExclusionRulesSection::revealRule(const QUuid& id)
{
    // A position in `drawn` is also the row's index in the list, so the distance from the start
    // can be passed on. Of repeated ids the first is taken.
    const auto found = std::find_if(drawn.begin(), drawn.end(), [&](const DrawnRule& entry) { return entry.rule.id == id; });
    if (found == drawn.end()) return nullptr;
    return static_cast<WindowExclusionRuleRow*>(scroll->revealRow(size_t(found - drawn.begin())));
}

void WindowExclusionRulesSection::setAlertMessage(std::optional<QString> message)
{
    alertText = std::move(message);
    // Several messages set before the alert comes up share one alert, which shows the last.
    // Clearing the message in that time does not cancel the queued call; presentAlert then finds
    // no text and returns.
    if (!alertText || alertPending) return;
    alertPending = true;
    dispatch::main().async([self = QPointer<WindowExclusionRulesSection>(this)] {
        if (self) self->presentAlert();
    });
}

void WindowExclusionRulesSection::presentAlert()
{
    alertPending = false;
    if (!alertText) return;
    screens::Alert alert;
    alert.setMessageText(L(QStringLiteral("提示")));
    alert.setInformativeText(*alertText);
    alert.addButton(L(QStringLiteral("确定")));
    alert.runModal();
    // Reset only after runModal returns, so alertMessage() still gives the text while the alert is
    // on screen.
    alertText.reset();
}

QString WindowExclusionRulesSection::summaryTitle(const QString& title)
{
    if (title.size() <= kSummaryTitleCharacters) return title;
    qsizetype cut = kSummaryTitleCharacters;
    // The limit counts UTF-16 units. If unit 200 is the first half of a surrogate pair, 199 units
    // are kept and the ellipsis follows; a title of exactly 200 units is returned whole above.
    if (title.at(cut - 1).isHighSurrogate()) --cut; // never half a character
    return title.left(cut) + QChar(0x2026);
}

QString WindowExclusionRulesSection::summary(const WindowExclusionRule& rule)
{
    QStringList parts;
    if (!rule.bundleID.isEmpty()) parts << (rule.appName.isEmpty() ? rule.bundleID : rule.appName);
    if (!rule.titleText.isEmpty()) parts << localizedTextFormat(titleFormat(rule.titleMatch), summaryTitle(rule.titleText));
    if (rule.width || rule.height) {
        const QString source = QStringLiteral("尺寸 %@×%@");
        const QString w = sideText(rule.width);
        const QString h = sideText(rule.height);
        // Tries the translation, then the source text, and last the unfilled source, so a
        // translation that lost a placeholder still leaves both sides readable.
        parts << fillSides(L(source), w, h).value_or(fillSides(source, w, h).value_or(source));
    }
    // Tests whether a layer is set, not its value: layer 0 is a condition and is shown. A rule
    // with only width 900 and layer 0 reads "尺寸 900×– · 层级 0".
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
    // Texts are compared exactly, case included. Because the switch is left out, a stored rule
    // that is off still counts as present, and pasting its features again neither adds a copy nor
    // turns it on.
    return a.bundleID == b.bundleID && a.titleText == b.titleText && a.titleMatch == b.titleMatch && a.width == b.width &&
           a.height == b.height && a.windowLayer == b.windowLayer;
}

void WindowExclusionRulesSection::importFromClipboard()
{
    const std::optional<QString> text = system::pasteboard().string();
    if (!text || text->isEmpty()) {
        setAlertMessage(L(QStringLiteral("剪贴板中没有可粘贴的特征内容")));
        return;
    }
    // This local name hides the `drafts` button member for the rest of the method.
    const std::vector<WindowExclusionDraft> drafts = SwitcherSettings::decodeExclusionDrafts(*text);
    if (drafts.empty()) {
        setAlertMessage(L(QStringLiteral("剪贴板内容不是有效的窗口特征")));
        return;
    }
    std::vector<WindowExclusionRule> rules;
    for (const WindowExclusionDraft& draft : drafts) rules.push_back(ruleFrom(draft));
    const int added = mergeImportedRules(rules);
    appLog(QStringLiteral("[WindowExclusion] 剪贴板导入规则 解析=%1 新增=%2").arg(drafts.size()).arg(added));
    // Reports the rules added, not the features read: three pasted features that are all stored
    // already give a count of 0, while the log line has both numbers.
    setAlertMessage(localizedNumberFormat(QStringLiteral("已导入 %d 条剔除规则"), added));
}

int WindowExclusionRulesSection::mergeImportedRules(const std::vector<WindowExclusionRule>& imported)
{
    const std::vector<WindowExclusionRule> added =
        SwitcherSettings::appendExclusionRules([&](const std::vector<WindowExclusionRule>& stored) {
            std::vector<WindowExclusionRule> fresh;
            const auto describedIn = [](const std::vector<WindowExclusionRule>& rules, const WindowExclusionRule& rule) {
                return std::any_of(rules.begin(), rules.end(),
                                   [&](const WindowExclusionRule& r) { return sameConditions(r, rule); });
            };
            // Each rule is checked against the store and against those accepted before it in the
            // same paste. With A stored and A, B, B pasted, only the first B is fresh and the
            // result is 1.
            for (const WindowExclusionRule& rule : imported)
                if (!describedIn(stored, rule) && !describedIn(fresh, rule)) fresh.push_back(rule);
            return fresh;
        });
    bumpRevision();
    return int(added.size());
}

void WindowExclusionRulesSection::setRuleEnabled(bool enabled, const QUuid& ruleID)
{
    // Works on the list as stored now, not on `drawn`, which may be a turn behind; saving the
    // drawn rules would undo changes made since.
    std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    auto it = std::find_if(rules.begin(), rules.end(), [&](const WindowExclusionRule& r) { return r.id == ruleID; });
    // Leaves without saving or bumping, which the switch handler in makeRow relies on to put its
    // switch back.
    if (it == rules.end()) return;
    it->enabled = enabled;
    SwitcherSettings::saveExclusionRules(rules);
    appLog(QStringLiteral("[WindowExclusion] 规则启停 id=%1 enabled=%2").arg(idText(ruleID), logBool(enabled)));
    bumpRevision();
}

void WindowExclusionRulesSection::removeRule(const QUuid& id)
{
    std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    // Every rule with this id goes, not just the first. An id that is gone already still saves and
    // bumps; the redraw then finds the rules as drawn and leaves the rows alone.
    std::erase_if(rules, [&](const WindowExclusionRule& r) { return r.id == id; });
    SwitcherSettings::saveExclusionRules(rules);
    appLog(QStringLiteral("[WindowExclusion] 移除规则 id=%1 剩余=%2").arg(idText(id)).arg(rules.size()));
    bumpRevision();
}

} // namespace velmor
