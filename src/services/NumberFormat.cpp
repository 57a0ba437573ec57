/*
 * Fills the single placeholder of a format by scanning it character by character. The number and
 * text functions differ only in the Placeholder rules and the value they pass on. The localized
 * variants try the translation first, then the source format, and return the source unfilled if
 * that is refused too.
 */
#include "services/NumberFormat.h"

#include "services/AppLog.h"
#include "services/Localization.h"

#include <functional>

namespace velmor {

namespace {

bool isLengthModifier(QChar c)
{
    return c == u'h' || c == u'l' || c == u'q' || c == u'z' || c == u't' || c == u'j';
}

// What one kind of argument accepts after "%" and its position.
struct Placeholder {
    bool takesLength = false;
    std::function<bool(QChar)> isConversion;
};

std::optional<QString> fillFormat(const QString& format, const Placeholder& placeholder, const QString& value)
{
    QString out;
    out.reserve(format.size() + value.size());
    int placeholders = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        // The pair is consumed whole, so its second "%" can't start a placeholder: "%%d" yields
        // "%d".
        if (j < format.size() && format[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        // A position: digits followed by "$"; only the first argument exists.
        qsizetype digitsEnd = j;
        while (digitsEnd < format.size() && format[digitsEnd].isDigit()) ++digitsEnd;
        // "%1$d" moves j on to the "d"; "%2$d" and a width such as "%5d" are refused. Digits too
        // large for an int convert to 0 and are refused as well.
        if (digitsEnd > j) {
            if (digitsEnd >= format.size() || format[digitsEnd] != u'$') return std::nullopt;
            if (QStringView(format).mid(j, digitsEnd - j).toInt() != 1) return std::nullopt;
            j = digitsEnd + 1;
        }
        int lengthChars = 0;
        // At most two are skipped, so "%lld" passes while the third "l" of "%llld" fails as a
        // conversion.
        while (placeholder.takesLength && j < format.size() && isLengthModifier(format[j]) && lengthChars < 2) {
            ++j;
            ++lengthChars;
        }
        if (j >= format.size() || !placeholder.isConversion(format[j])) return std::nullopt;
        if (++placeholders > 1) return std::nullopt;
        // The value goes straight to the output and is never scanned, so a "%" inside it stays as
        // it is.
        out += value;
        i = j;
    }
    // Refuses a format without a placeholder, which would silently drop the value.
    if (placeholders != 1) return std::nullopt;
    return out;
}

const Placeholder& numberPlaceholder()
{
    static const Placeholder p{true, [](QChar c) { return c == u'd' || c == u'i' || c == u'u'; }};
    return p;
}

const Placeholder& textPlaceholder()
{
    static const Placeholder p{false, [](QChar c) { return c == u'@'; }};
    return p;
}

QString localizedFormat(const QString& sourceFormat, const Placeholder& placeholder, const QString& value)
{
    const QString translated = L(sourceFormat);
    if (auto filled = fillFormat(translated, placeholder, value)) return *filled;
    // Equal texts mean the source format itself was refused, so there is no translation to report.
    if (translated != sourceFormat)
        appLog(QStringLiteral("[Localization] 译文占位符不符，改用原文 format=%1").arg(translated));
    return fillFormat(sourceFormat, placeholder, value).value_or(sourceFormat);
}

} // namespace

std::optional<QString> fillNumberFormat(const QString& format, long long number)
{
    return fillFormat(format, numberPlaceholder(), QString::number(number));
}

QString localizedNumberFormat(const QString& sourceFormat, long long number)
{
    return localizedFormat(sourceFormat, numberPlaceholder(), QString::number(number));
}

std::optional<QString> fillTextFormat(const QString& format, const QString& text)
{
    return fillFormat(format, textPlaceholder(), text);
}

QString localizedTextFormat(const QString& sourceFormat, const QString& text)
{
    return localizedFormat(sourceFormat, textPlaceholder(), text);
}

} // namespace velmor
