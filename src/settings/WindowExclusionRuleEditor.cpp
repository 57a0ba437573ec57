/*
 * Provides two sheets for window exclusion rules: one edits a single rule, the other lists
 * captured drafts and turns them into rules. The editor changes a working copy; its texts, match
 * kind and switch are written there as the user edits, while width, height and layer are parsed in
 * save(), which replaces or appends the rule and then calls back. The drafts sheet treats the
 * stored list as the truth: adopting or clearing writes the settings, then bumpRevision() reloads
 * the shown drafts and rebuilds the rows. Its owner is told in done().
 */
#include "settings/WindowExclusionRuleEditor.h"

#include "services/AppLog.h"
#include "services/Localization.h"
#include "services/SwitcherSettings.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/SettingsSwitch.h"
#include "settings/WindowExclusionRulesSection.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"

#include "platform/screens/SemanticColor.h"
#include "platform/screens/SystemSymbols.h"
#include "services/LocalizationObserver.h"
#include "services/NumberFormat.h"
#include "settings/SettingsRowTexts.h"
#include "ui-kit/DialogButton.h"
#include "ui-kit/PictureLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

// Tab is tested by itself because its Unicode category is control, not space separator; the
// category test covers wider spaces too, such as the ideographic space U+3000.
bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Spaces and tabs (not line breaks) dropped at both ends.
QString trimmedOfSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin])) ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// An absent value becomes an empty field, which optionalInteger() reads back as absent, so opening
// and saving a rule keeps its unset conditions unset.
QString numberText(const std::optional<int64_t>& value) { return value ? QString::number(*value) : QString(); }


QLineEdit* textField(const QString& text, const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    appFont(*field, 12, QFont::Normal);
    field->setPlaceholderText(L(placeholder));
    return field;
}

QVBoxLayout* group(QVBoxLayout* into)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(6);
    into->addLayout(stack);
    return stack;
}

} // namespace

// Reads a whole decimal number with an optional sign. " 42 " gives 42 and "-7" gives -7, while "",
// "+", "12.5" and "3 4" give nothing. The result does not tell empty from invalid; save() makes
// that distinction itself.
std::optional<int64_t> WindowExclusionRuleEditor::optionalInteger(const QString& text)
{
    const QString trimmed = trimmedOfSpaces(text);
    if (trimmed.isEmpty()) return std::nullopt;
    qsizetype digitsFrom = (trimmed[0] == u'+' || trimmed[0] == u'-') ? 1 : 0;
    if (digitsFrom == trimmed.size()) return std::nullopt;
    // Accepts ASCII digits only; a full-width digit, or a line break that the trim keeps, ends in
    // no value.
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i)
        if (trimmed[i] < u'0' || trimmed[i] > u'9') return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    // Digits alone don't guarantee a fit: 9223372036854775808 is one above the 64-bit maximum, so
    // ok is false and no value results.
    if (!ok) return std::nullopt;
    return int64_t(value);
}

// Takes the rule by value, so edits stay in the working copy and the stored list is untouched
// until save(); cancel() just closes, and they never reach the settings. The fields are filled
// before their signals are connected, so setting the initial values triggers no write.
WindowExclusionRuleEditor::WindowExclusionRuleEditor(WindowExclusionRule rule, std::function<void()> onSaved,
                                                     QWidget* parent)
    : SettingsSheetFrame(QStringLiteral("编辑剔除规则"), parent), working(std::move(rule)), saved(std::move(onSaved))
{
    setFixedWidth(kWidth);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    auto* stack = new QVBoxLayout(form);
    stack->setContentsMargins(20, 14, 20, 14);
    stack->setSpacing(14);
    // The fields keep their height; what does not fit scrolls.
    stack->setSizeConstraint(QLayout::SetMinimumSize);
    const auto caption = [this](const QString& source, QWidget* into) {
        auto* label = new PictureLabel(L(source), into);
        appFont(*label, 11, QFont::Normal);
        tint(*label, DynamicColor::secondaryLabel());
        return label;
    };

    QVBoxLayout* app = group(stack);
    app->addWidget(caption(QStringLiteral("App（留空则不限定 App）"), form));
    bundleField = textField(working.bundleID, QStringLiteral("bundleID，如 com.apple.Safari"), form);
    appNameField = textField(working.appName, QStringLiteral("App 展示名（仅用于列表展示）"), form);
    app->addWidget(bundleField);
    app->addWidget(appNameField);

    QVBoxLayout* title = group(stack);
    title->addWidget(caption(QStringLiteral("窗口标题（留空则不按标题判定）"), form));
    matchPicker = new SettingsPopUpButton(form);
    matchPicker->setOptions({{QStringLiteral("contains"), L(QStringLiteral("包含"))},
                             {QStringLiteral("equal"), L(QStringLiteral("等于"))},
                             {QStringLiteral("regex"), L(QStringLiteral("正则"))}});
    matchPicker->showValue(rawValue(working.titleMatch));
    // activated comes from a user's choice, not from showValue(). A value that fromRaw() does not
    // recognise keeps the present match kind.
    connect(matchPicker, &QComboBox::activated, this, [this] {
        if (auto value = matchPicker->shownValue())
            working.titleMatch = fromRaw<WindowExclusionTitleMatch>(*value).value_or(working.titleMatch);
    });
    titleField = textField(working.titleText, QStringLiteral("标题文本"), form);
    title->addWidget(matchPicker, 0, Qt::AlignLeading);
    title->addWidget(titleField);

    QVBoxLayout* size = group(stack);
    size->addWidget(caption(QStringLiteral("窗口尺寸（点，留空则不按尺寸判定）"), form));
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    widthField = textField(numberText(working.width), QStringLiteral("宽度"), form);
    heightField = textField(numberText(working.height), QStringLiteral("高度"), form);
    auto* times = new PictureLabel(QStringLiteral("×"), form);
    tint(*times, DynamicColor::secondaryLabel());
    sizeRow->addWidget(widthField);
    sizeRow->addWidget(times);
    sizeRow->addWidget(heightField);
    size->addLayout(sizeRow);

    QVBoxLayout* layer = group(stack);
    layer->addWidget(caption(QStringLiteral("windowLayer 层级（留空则不按层级判定）"), form));
    layerField = textField(numberText(working.windowLayer), QStringLiteral("层级，如 0"), form);
    layer->addWidget(layerField);
    // The texts are the working copy's own; the numbers stay texts until Save.
    connect(bundleField, &QLineEdit::textChanged, this, [this](const QString& text) { working.bundleID = text; });
    connect(appNameField, &QLineEdit::textChanged, this, [this](const QString& text) { working.appName = text; });
    connect(titleField, &QLineEdit::textChanged, this, [this](const QString& text) { working.titleText = text; });

    auto* enabledRow = new QHBoxLayout;
    enabledToggle = new SettingsSwitch(form);
    enabledToggle->setChecked(working.enabled);
    connect(enabledToggle, &QAbstractButton::toggled, this, [this](bool on) { working.enabled = on; });
    auto* enabledLabel = new PictureLabel(L(QStringLiteral("启用此规则")), form);
    appFont(*enabledLabel, 12, QFont::Normal);
    tint(*enabledLabel, DynamicColor::label());
    enabledRow->addWidget(enabledToggle);
    enabledRow->addWidget(enabledLabel);
    enabledRow->addStretch(1);
    stack->addLayout(enabledRow);

    hint = new PictureLabel(L(QStringLiteral("尺寸与层级只能填写整数，无效输入已被忽略")), form);
    appFont(*hint, 11, QFont::Normal);
    tint(*hint, DynamicColor(screens::semanticColor(screens::SemanticColor::orange, screens::Appearance::light),
                             screens::semanticColor(screens::SemanticColor::orange, screens::Appearance::dark)));
    // Starts hidden, and a hidden widget takes no room in the layout, so the first fitFields()
    // measures the fields alone.
    hint->hide();
    stack->addWidget(hint);

    // fitFields() reaches the form through scrollView->widget(), so the form must be set and
    // scrollView assigned before that call.
    scroll->setWidget(form);
    seeThrough(*scroll);
    scrollView = scroll;
    fitFields();
    setContent(scroll);

    addButton(QStringLiteral("取消"), false, false, true, [this] { cancel(); });
    addButton(QStringLiteral("保存"), true, true, false, [this] { save(); });
}

// Measures the form and fixes the scroll area's height to it. It has to run again after the hint's
// visibility changes, because that alters the needed height.
void WindowExclusionRuleEditor::fitFields()
{
    // As tall as the fields (and the hint, while shown) need, up to the limit; beyond it they scroll.
    QWidget* form = scrollView->widget();
    form->ensurePolished();
    form->layout()->activate();
    // The larger of hint and minimum counts as the need. A need equal to kMaxScrollHeight still
    // fits, so the bar stays off; one pixel more is capped and lets the bar appear.
    const QSize wanted = form->layout()->sizeHint().expandedTo(form->layout()->minimumSize());
    scrollView->setFixedHeight(std::min(kMaxScrollHeight, wanted.height()));
    // Indicators only where there is something to scroll.
    scrollView->setVerticalScrollBarPolicy(wanted.height() > kMaxScrollHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QString WindowExclusionRuleEditor::widthText() const { return widthField->text(); }
QString WindowExclusionRuleEditor::heightText() const { return heightField->text(); }
QString WindowExclusionRuleEditor::layerText() const { return layerField->text(); }

QLineEdit* WindowExclusionRuleEditor::field(const QString& name) const
{
    if (name == u"bundleID") return bundleField;
    if (name == u"appName") return appNameField;
    if (name == u"titleText") return titleField;
    if (name == u"widthText") return widthField;
    if (name == u"heightText") return heightField;
    if (name == u"layerText") return layerField;
    return nullptr;
}

// Turns the three number texts into conditions, tidies the other texts, stores the rule and
// closes. The list is read from the settings at this moment, so other rules added or changed while
// the sheet was open are kept.
void WindowExclusionRuleEditor::save()
{
    // 1-2. The numbers; a text that is there but no integer leaves its condition out.
    bool invalid = false;
    // Separates blank from wrong: "" and "  " simply mean no condition, whereas "12a" also sets
    // invalid. Both return nothing, so a bad entry clears the number the rule had before.
    const auto number = [&invalid](const QString& text) {
        const std::optional<int64_t> value = optionalInteger(text);
        if (!value && !trimmedOfSpaces(text).isEmpty()) invalid = true;
        return value;
    };
    working.width = number(widthText());
    working.height = number(heightText());
    working.windowLayer = number(layerText());
    invalidHint = invalid;
    hint->setVisible(invalid);
    fitFields();
    // 3. The texts without whitespace or line breaks around them.
    working.bundleID = working.bundleID.trimmed();
    working.appName = working.appName.trimmed();
    working.titleText = working.titleText.trimmed();
    // 4-6. Replace by id, else append.
    std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    const QString id = working.id.toString(QUuid::WithoutBraces).toUpper();
    auto it = std::find_if(rules.begin(), rules.end(), [&](const WindowExclusionRule& r) { return r.id == working.id; });
    if (it != rules.end()) {
        *it = working;
        appLog(QStringLiteral("[WindowExclusion] 编辑规则 id=%1").arg(id));
    } else {
        rules.push_back(working);
        appLog(QStringLiteral("[WindowExclusion] 新建规则 id=%1 总数=%2").arg(id).arg(rules.size()));
    }
    // Saved before the callback, so a listener that reads the rules again sees this change.
    SwitcherSettings::saveExclusionRules(rules);
    // 7-8.
    if (saved) saved();
    close();
}

void WindowExclusionRuleEditor::cancel() { close(); }

// --- Drafts sheet ---

namespace {

// "尺寸 %d×%d" filled with both sides: the first placeholder takes the width, the rest of the text
// is filled with the height; a translation that does not hold two plain placeholders gives way to
// the source text.
std::optional<QString> fillSize(const QString& format, int64_t width, int64_t height)
{
    // Worked through with 800 and 600: the first %d is at index 3, so the left part is "尺寸 ", the
    // rest "×%d" is filled with the height, and the result is "尺寸 800×600". first + 2 skips the
    // two characters of the placeholder.
    const qsizetype first = format.indexOf(QStringLiteral("%d"));
    if (first < 0) return std::nullopt;
    const std::optional<QString> tail = fillNumberFormat(format.mid(first + 2), height);
    if (!tail) return std::nullopt;
    return format.left(first) + QString::number(width) + *tail;
}

// Tries the translation, then the source text, and at last returns the unfilled source so that
// some text is shown.
QString sizeText(int64_t width, int64_t height)
{
    const QString source = QStringLiteral("尺寸 %d×%d");
    return fillSize(L(source), width, height).value_or(fillSize(source, width, height).value_or(source));
}

} // namespace

QString WindowExclusionDraftsSheet::titleLine(const WindowExclusionDraft& draft)
{
    return draft.title.isEmpty() ? L(QStringLiteral("（无标题窗口）")) : draft.title;
}

// Joins the known parts in a fixed order. The app name wins over the bundle ID, a size needs both
// sides, and the window ID is added without a condition, so there is at least one part. With the
// source texts a full line reads "App · 尺寸 800×600 · 层级 0 · windowID 42".
QString WindowExclusionDraftsSheet::detailLine(const WindowExclusionDraft& draft)
{
    QStringList parts;
    if (!draft.appName.isEmpty()) parts << draft.appName;
    else if (!draft.bundleID.isEmpty()) parts << draft.bundleID;
    if (draft.width && draft.height) parts << sizeText(*draft.width, *draft.height);
    if (draft.windowLayer) parts << localizedNumberFormat(QStringLiteral("层级 %d"), *draft.windowLayer);
    parts << localizedNumberFormat(QStringLiteral("windowID %u"), draft.windowID);
    return parts.join(QStringLiteral(" · "));
}

WindowExclusionDraftsSheet::WindowExclusionDraftsSheet(std::function<void()> onChanged, QWidget* parent)
    : SettingsSheetFrame(QStringLiteral("采集草稿"), parent), changed(std::move(onChanged)), shown(SwitcherSettings::exclusionDrafts())
{
    setFixedSize(kWidth, kHeight);
    auto* trashButton = new QToolButton(this);
    trashButton->setAutoRaise(true);
    trashButton->setFont(screens::SystemSymbols::font(13, QFont::Normal));
    trashButton->setText(QString(screens::SystemSymbols::glyph(QStringLiteral("trash")).value_or(QChar(u'×'))));
    trashButton->setStyleSheet(QStringLiteral("QToolButton { color: rgb(255, 59, 48); border: none; }"
                                              "QToolButton:disabled { color: rgba(255, 59, 48, 90); }"));
    texts().text(QStringLiteral("清空草稿"), [trashButton](const QString& tip) { trashButton->setToolTip(tip); });
    connect(trashButton, &QToolButton::clicked, this, [this] { clearAll(); });
    trash = trashButton;
    addHeaderAccessory(trashButton);

    auto* holder = new QWidget(this);
    content = new QStackedLayout(holder);
    emptyText = new PictureLabel(holder);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    appFont(*emptyText, 12, QFont::Normal);
    tint(*emptyText, DynamicColor::secondaryLabel());
    texts().text(QStringLiteral("暂无草稿：在切换器面板高亮卡片按 C 即可采集"),
                 [label = emptyText](const QString& text) { label->setText(text); });
    auto* scroll = new QScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listView = new QWidget(scroll);
    listRows = new QVBoxLayout(listView);
    listRows->setContentsMargins(20, 8, 20, 8);
    listRows->setSpacing(0);
    scroll->setWidget(listView);
    seeThrough(*scroll);
    // Page 0 is the empty text and page 1 the list; rebuildRows() picks the list by that index, so
    // this order must stay.
    content->addWidget(emptyText);
    content->addWidget(scroll);
    setContent(holder);

    addButton(QStringLiteral("完成"), true, true, false, [this] { done(); });
    // Registered last, since rebuildRows() uses the list layout, the stack and the trash button,
    // which must exist by then. Going through texts() lets the translated row texts be made again
    // when the language changes.
    texts().text(QString(), [this](const QString&) { rebuildRows(); });
}

bool WindowExclusionDraftsSheet::showsEmptyState() const { return content->currentWidget() == emptyText; }

// Rebuilds the list from the drafts in shown, without reading the settings; reloadDrafts() does
// that first. The button pointers are cleared at the start because their buttons are deleted with
// the rows.
void WindowExclusionDraftsSheet::rebuildRows()
{
    adoptButtons.clear();
    // takeAt() hands the item over, so both it and its widget are deleted here. The stretch at the
    // end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = listRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const WindowExclusionDraft draft = shown[i];
        auto* row = new QWidget(listView);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        auto* text = new QVBoxLayout;
        text->setSpacing(3);
        auto* title = new PictureLabel(titleLine(draft), row);
        appFont(*title, 13, QFont::Medium);
        tint(*title, DynamicColor::label());
        auto* detail = new PictureLabel(detailLine(draft), row);
        appFont(*detail, 11, QFont::Normal);
        tint(*detail, DynamicColor::secondaryLabel());
        text->addWidget(title);
        text->addWidget(detail);
        line->addLayout(text, 1);
        auto* adoptButton = new DialogButton(L(QStringLiteral("采纳为规则")), {DialogButtonRole::secondary}, row);
        connect(adoptButton, &QAbstractButton::clicked, this, [this, draft] { adopt(draft); });
        line->addWidget(adoptButton);
        adoptButtons.push_back(adoptButton);
        listRows->addWidget(row);
        // Dividers go between rows: three drafts get two, one draft gets none.
        if (i + 1 < shown.size()) {
            listRows->addWidget(divider(listView));
        }
    }
    listRows->addStretch(1);
    content->setCurrentWidget(shown.empty() ? static_cast<QWidget*>(emptyText) : content->widget(1));
    trash->setEnabled(!shown.empty());
}

// Builds a rule from the draft and adds it unless a stored rule has the same conditions. The draft
// is removed in both cases, so adopting a duplicate simply clears it from the list.
void WindowExclusionDraftsSheet::adopt(const WindowExclusionDraft& draft)
{
    std::vector<WindowExclusionRule> rules = SwitcherSettings::exclusionRules();
    const WindowExclusionRule rule = WindowExclusionRulesSection::ruleFrom(draft);
    const bool exists = std::any_of(rules.begin(), rules.end(), [&](const WindowExclusionRule& r) {
        return WindowExclusionRulesSection::sameConditions(r, rule);
    });
    if (!exists) {
        rules.push_back(rule);
        SwitcherSettings::saveExclusionRules(rules);
        appLog(QStringLiteral("[WindowExclusion] 草稿采纳为规则 id=%1 wid=%2")
                   .arg(rule.id.toString(QUuid::WithoutBraces).toUpper())
                   .arg(draft.windowID));
    }
    removeDraft(draft.id);
}

// Works on a fresh read of the stored drafts, not on shown, and matches by id, so drafts stored
// since the sheet opened survive. An id that is already gone changes nothing in the list, yet it
// is saved and the rows are rebuilt.
void WindowExclusionDraftsSheet::removeDraft(const QUuid& id)
{
    std::vector<WindowExclusionDraft> drafts = SwitcherSettings::exclusionDrafts();
    std::erase_if(drafts, [&](const WindowExclusionDraft& d) { return d.id == id; });
    SwitcherSettings::saveExclusionDrafts(drafts);
    bumpRevision();
}

void WindowExclusionDraftsSheet::clearAll()
{
    SwitcherSettings::saveExclusionDrafts({});
    appLog(QStringLiteral("[WindowExclusion] 清空采集草稿"));
    bumpRevision();
}

// The common last step of removing and clearing; callers save first, because the reload reads the
// settings again.
void WindowExclusionDraftsSheet::bumpRevision()
{
    ++revision;
    reloadDrafts();
}

void WindowExclusionDraftsSheet::reloadDrafts()
{
    shown = SwitcherSettings::exclusionDrafts();
    rebuildRows();
}

// Runs the callback whether or not a draft was adopted or removed, and does so before closing.
void WindowExclusionDraftsSheet::done()
{
    if (changed) changed();
    close();
}

} // namespace velmor
