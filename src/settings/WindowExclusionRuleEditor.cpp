#include "settings/WindowExclusionRuleEditor.h"

#include "services/AppLog.h"
#include "services/Localization.h"
#include "services/SwitcherSettings.h"
#include "settings/SettingsPopUpButton.h"
#include "settings/SettingsSwitch.h"
#include "ui-kit/AppFont.h"
#include "ui-kit/DynamicColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace velmor {

namespace {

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

QString numberText(const std::optional<int64_t>& value) { return value ? QString::number(*value) : QString(); }

QLabel* caption(const QString& source, QWidget* parent)
{
    auto* label = new QLabel(L(source), parent);
    appFont(*label, 11, QFont::Normal);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().light());
    label->setPalette(palette);
    return label;
}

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

std::optional<int64_t> WindowExclusionRuleEditor::optionalInteger(const QString& text)
{
    const QString trimmed = trimmedOfSpaces(text);
    if (trimmed.isEmpty()) return std::nullopt;
    qsizetype digitsFrom = (trimmed[0] == u'+' || trimmed[0] == u'-') ? 1 : 0;
    if (digitsFrom == trimmed.size()) return std::nullopt;
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i)
        if (trimmed[i] < u'0' || trimmed[i] > u'9') return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return int64_t(value);
}

WindowExclusionRuleEditor::WindowExclusionRuleEditor(WindowExclusionRule rule, std::function<void()> onSaved,
                                                     QWidget* parent)
    : SettingsSheetFrame(QStringLiteral("编辑剔除规则"), parent), working(std::move(rule)), saved(std::move(onSaved))
{
    setFixedWidth(kWidth);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    auto* stack = new QVBoxLayout(form);
    stack->setContentsMargins(20, 14, 20, 14);
    stack->setSpacing(14);
    // The fields keep their height; what does not fit scrolls.
    stack->setSizeConstraint(QLayout::SetMinimumSize);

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
    auto* times = new QLabel(QStringLiteral("×"), form);
    QPalette secondary = times->palette();
    secondary.setColor(QPalette::WindowText, DynamicColor::secondaryLabel().light());
    times->setPalette(secondary);
    sizeRow->addWidget(widthField);
    sizeRow->addWidget(times);
    sizeRow->addWidget(heightField);
    size->addLayout(sizeRow);

    QVBoxLayout* layer = group(stack);
    layer->addWidget(caption(QStringLiteral("windowLayer 层级（留空则不按层级判定）"), form));
    layerField = textField(numberText(working.windowLayer), QStringLiteral("层级，如 0"), form);
    layer->addWidget(layerField);

    auto* enabledRow = new QHBoxLayout;
    enabledToggle = new SettingsSwitch(form);
    enabledToggle->setChecked(working.enabled);
    connect(enabledToggle, &QAbstractButton::toggled, this, [this](bool on) { working.enabled = on; });
    auto* enabledLabel = new QLabel(L(QStringLiteral("启用此规则")), form);
    appFont(*enabledLabel, 12, QFont::Normal);
    enabledRow->addWidget(enabledToggle);
    enabledRow->addWidget(enabledLabel);
    enabledRow->addStretch(1);
    stack->addLayout(enabledRow);

    hint = new QLabel(L(QStringLiteral("尺寸与层级只能填写整数，无效输入已被忽略")), form);
    appFont(*hint, 11, QFont::Normal);
    QPalette orange = hint->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
    hint->setPalette(orange);
    hint->hide();
    stack->addWidget(hint);

    scroll->setWidget(form);
    scroll->setMaximumHeight(kMaxScrollHeight);
    scroll->setMinimumHeight(std::min(kMaxScrollHeight, form->sizeHint().height()));
    setContent(scroll);

    addButton(QStringLiteral("取消"), false, false, true, [this] { cancel(); });
    addButton(QStringLiteral("保存"), true, true, false, [this] { save(); });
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

void WindowExclusionRuleEditor::readFields()
{
    working.bundleID = bundleField->text();
    working.appName = appNameField->text();
    working.titleText = titleField->text();
}

void WindowExclusionRuleEditor::save()
{
    readFields();
    // 1-2. The numbers; a text that is there but no integer leaves its condition out.
    bool invalid = false;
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
    SwitcherSettings::saveExclusionRules(rules);
    // 7-8.
    if (saved) saved();
    close();
}

void WindowExclusionRuleEditor::cancel() { close(); }

} // namespace velmor
