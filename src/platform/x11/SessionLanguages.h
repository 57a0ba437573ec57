#pragma once
// The languages the user's session asks for, read from the locale variables as gettext reads
// them: $LANGUAGE (a colon-separated list), else the first set of $LC_ALL, $LC_MESSAGES, $LANG.
// "C" and "POSIX" (with or without a codeset) mean English. Pure; any thread.

#include <QString>
#include <QStringList>

#include <functional>

namespace velmor::x11 {

// Reads one environment variable; empty when unset.
using EnvironmentReader = std::function<QString(const char* name)>;
QString processEnvironment(const char* name);

// The session's locale names, most preferred first, as written ("de_DE.UTF-8@euro"), with "C" and
// "POSIX" written as "en". Empty when no variable is set.
QStringList sessionLocaleNames(const EnvironmentReader& environment = processEnvironment);

// A locale name as a language code: "de_DE.UTF-8@euro" → "de-DE", "sr@latin" → "sr", "C" → "en".
QString languageCode(const QString& localeName);

// The session's languages as codes, most preferred first, duplicates dropped; ["en"] when no
// variable is set, as a session without a locale speaks English.
QStringList sessionLanguages(const EnvironmentReader& environment = processEnvironment);

} // namespace velmor::x11
