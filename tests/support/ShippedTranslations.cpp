/*
 * Puts the built translation tables where the program under test looks for them, gathers the texts
 * a widget tree holds, and checks texts against those same tables. Tables are read from the
 * Localization folder beside the test binary, one .lproj folder per language, its JSON files
 * merged into one object. The check collects nothing itself: the caller passes in the texts, such
 * as those gathered from a view.
 */
#include "support/ShippedTranslations.h"

#include "platform/system/System.h"
#include "services/AppLanguage.h"
#include "settings/SettingsHelpButton.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsRowTitle.h"
#include "support/SimEnvironment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace velmor::test {

void installShippedTranslations()
{
    // applicationDirPath() needs an application object, so one is made first.
    ensureQtApplication();
    const QDir shipped(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/Localization"));
    const QDir target(QDir(system::resourcesDirectory()).filePath(QStringLiteral("Localization")));
    for (const QString& folder : shipped.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir().mkpath(target.filePath(folder));
        const QDir from(shipped.filePath(folder));
        // QFile::copy does not overwrite, so a file already in the target folder stays as it is.
        for (const QString& file : from.entryList(QDir::Files))
            QFile::copy(from.filePath(file), QDir(target.filePath(folder)).filePath(file));
    }
}

QStringList interfaceTexts(const QWidget& view, bool shownOnly)
{
    QStringList texts;
    for (const QWidget* part : view.findChildren<QWidget*>()) {
        // Visibility is asked relative to the view, so this works on a view that was never shown
        // itself; only parts hidden inside it are skipped.
        if (shownOnly && !part->isVisibleTo(&view)) continue;
        texts << part->toolTip();
        if (auto* label = qobject_cast<const QLabel*>(part)) texts << label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(part)) texts << button->text();
        if (auto* field = qobject_cast<const QLineEdit*>(part)) texts << field->placeholderText();
        if (auto* picker = qobject_cast<const QComboBox*>(part))
            for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
        // Rows are no QObject subclasses of their own: qobject_cast would take every widget for one.
        if (auto* row = dynamic_cast<const SettingsRow*>(part)) {
            texts << row->title();
            if (const SettingsHelpButton* help = row->rowTitle()->helpButton()) texts << help->helpText();
        }
    }
    // A null QString equals an empty one, so this drops the blanks from parts without a tooltip or
    // text.
    texts.removeAll(QString());
    // The system entry stays in the list: its name is a text to translate, unlike a language's own
    // name.
    for (AppLanguage language : allAppLanguages())
        if (language != AppLanguage::system) texts.removeAll(displayName(language));
    texts.removeDuplicates();
    return texts;
}

bool hasHan(const QString& text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

QJsonObject shippedTable(const char* code)
{
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/Localization/") +
                      QLatin1String(code) + QStringLiteral(".lproj"));
    QJsonObject merged;
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonObject object = QJsonDocument::fromJson(f.readAll()).object();
        // A key found in two files keeps the text of the file listed later.
        for (auto it = object.begin(); it != object.end(); ++it) merged.insert(it.key(), it.value());
    }
    return merged;
}

bool isTranslated(const QString& shown, const QJsonObject& table)
{
    static const QRegularExpression placeholder(QStringLiteral("%[d@u]"));
    const auto translated = [&](const QString& key) { return !table.value(key).toString().isEmpty(); };
    // The whole text is tried before splitting, since a key may itself contain " · ".
    if (translated(shown)) return true;
    const QStringList parts = shown.split(QStringLiteral(" · "));
    return std::all_of(parts.begin(), parts.end(), [&](const QString& part) {
        if (!hasHan(part) || translated(part)) return true;
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (!it.key().contains(placeholder)) continue;
            QStringList pieces = it.key().split(placeholder);
            for (QString& piece : pieces) piece = QRegularExpression::escape(piece);
            // The key "尺寸 %@×%@" splits into "尺寸 ", "×" and "", which join to "尺寸 .+×.+" and match
            // "尺寸 800×–". The pieces are escaped so that a "(" or "." in a key stays literal, and
            // the anchors keep a key from matching only part of the text.
            const QRegularExpression format(QRegularExpression::anchoredPattern(pieces.join(QStringLiteral(".+"))));
            if (format.match(part).hasMatch() && translated(it.key())) return true;
        }
        return false;
    });
}

void expectTranslatedInEveryLanguage(const std::vector<std::pair<const char*, QString>>& shown)
{
    for (const char* code : kShippedLanguageCodes) {
        SCOPED_TRACE(code);
        const QJsonObject table = shippedTable(code);
        for (const auto& [name, text] : shown) EXPECT_TRUE(isTranslated(text, table)) << name << ": " << text.toStdString();
    }
}

} // namespace velmor::test
