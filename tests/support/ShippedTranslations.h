#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QWidget;

namespace velmor::test {

// Copies the translations the build ships (beside the test binary) into the simulated app bundle's
// resources, so L() answers as it does for the user. Call after the SimEnvironment exists.
void installShippedTranslations();

// The codes of the languages that ship tables, in the picker's order.
inline constexpr const char* kShippedLanguageCodes[] = {"zh-Hant", "en", "fr", "ru", "es", "ar", "ko", "ja"};

// Every interface text of a view: its labels, buttons and placeholders, each settings row's title,
// help text and choices, and every tooltip; hidden parts too unless `shownOnly`. The language
// picker names each language in its own: those names are no text to translate.
QStringList interfaceTexts(const QWidget& view, bool shownOnly = false);

// Whether a text holds Chinese characters (a text left in the source language does).
bool hasHan(const QString& text);

// The texts of a language's tables as the build ships them, merged.
QJsonObject shippedTable(const char* code);

// A shown text is translated when the table has it, or when each of its " · " parts is data (no
// Chinese in it: an app's name), a text of the table or a format of it filled in ("尺寸 800×–" by
// "尺寸 %@×%@").
bool isTranslated(const QString& shown, const QJsonObject& table);

// Expects every shown text (named by the view that shows it) to be translated in every shipped
// language's tables.
void expectTranslatedInEveryLanguage(const std::vector<std::pair<const char*, QString>>& shown);

} // namespace velmor::test
