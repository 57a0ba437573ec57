#pragma once
// Interface texts are written in Simplified Chinese and passed through L() where they are shown; L()
// answers the text in the effective interface language from the translation tables shipped in the
// resources ("Localization/<code>.lproj/*.json"), or the source text when there is none. Log texts
// are never translated. Any thread.

#include "services/AppLanguage.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace velmor {

QString L(const QString& source);

using LocalizationTable = QHash<QString, QString>;
// One translation file: a JSON object whose members are all strings; none for anything else.
std::optional<LocalizationTable> decodeLocalizationTable(const QByteArray& bytes);
// A language's table, loaded on first use and kept (an unreadable folder gives an empty table).
std::shared_ptr<const LocalizationTable> localizationTable(AppLanguage language);

} // namespace velmor
