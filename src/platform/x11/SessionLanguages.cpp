/*
 * Builds the language list in stages: one locale variable is chosen and split into names, each
 * name is cut down to a code, and repeats are dropped with the order of preference kept.
 */
#include "platform/x11/SessionLanguages.h"

namespace velmor::x11 {

namespace {

bool isPosixLocale(const QString& name)
{
    const QString base = name.section(QLatin1Char('.'), 0, 0);
    return base == QStringLiteral("C") || base == QStringLiteral("POSIX");
}

} // namespace

QString processEnvironment(const char* name) { return qEnvironmentVariable(name); }

QStringList sessionLocaleNames(const EnvironmentReader& environment)
{
    // The first variable that yields a name decides alone, and later ones are not merged in. A
    // value of only ":" yields none, so the next variable is tried.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment(variable).trimmed();
        if (value.isEmpty()) continue;
        QStringList names;
        for (const QString& name : value.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            names << (isPosixLocale(name) ? QStringLiteral("en") : name);
        if (!names.isEmpty()) return names;
    }
    return {};
}

QString languageCode(const QString& localeName)
{
    if (isPosixLocale(localeName)) return QStringLiteral("en");
    QString code = localeName;
    // Without the size fallback, the -1 of a missing mark would empty the code.
    code.truncate(code.indexOf(QLatin1Char('@')) < 0 ? code.size() : code.indexOf(QLatin1Char('@')));
    code.truncate(code.indexOf(QLatin1Char('.')) < 0 ? code.size() : code.indexOf(QLatin1Char('.')));
    return code.replace(QLatin1Char('_'), QLatin1Char('-'));
}

QStringList sessionLanguages(const EnvironmentReader& environment)
{
    QStringList codes;
    for (const QString& name : sessionLocaleNames(environment)) {
        const QString code = languageCode(name);
        // Compared after conversion, so "de_DE.UTF-8:de_DE" gives one "de-DE"; a name like
        // ".UTF-8" leaves nothing and is skipped.
        if (!code.isEmpty() && !codes.contains(code)) codes << code;
    }
    if (codes.isEmpty()) codes << QStringLiteral("en");
    return codes;
}

} // namespace velmor::x11
