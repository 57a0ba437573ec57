#include "services/NumberFormat.h"

#include "services/AppLog.h"
#include "services/Localization.h"

namespace velmor {

namespace {

bool isLengthModifier(QChar c)
{
    return c == u'h' || c == u'l' || c == u'q' || c == u'z' || c == u't' || c == u'j';
}

} // namespace

std::optional<QString> fillNumberFormat(const QString& format, long long number)
{
    QString out;
    out.reserve(format.size() + 8);
    int placeholders = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (j < format.size() && format[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        // A position: digits followed by "$"; only the first argument exists.
        qsizetype digitsEnd = j;
        while (digitsEnd < format.size() && format[digitsEnd].isDigit()) ++digitsEnd;
        if (digitsEnd > j) {
            if (digitsEnd >= format.size() || format[digitsEnd] != u'$') return std::nullopt;
            if (QStringView(format).mid(j, digitsEnd - j).toInt() != 1) return std::nullopt;
            j = digitsEnd + 1;
        }
        int lengthChars = 0;
        while (j < format.size() && isLengthModifier(format[j]) && lengthChars < 2) {
            ++j;
            ++lengthChars;
        }
        if (j >= format.size()) return std::nullopt;
        const QChar conversion = format[j];
        if (conversion != u'd' && conversion != u'i' && conversion != u'u') return std::nullopt;
        if (++placeholders > 1) return std::nullopt;
        out += QString::number(number);
        i = j;
    }
    if (placeholders != 1) return std::nullopt;
    return out;
}

QString localizedNumberFormat(const QString& sourceFormat, long long number)
{
    const QString translated = L(sourceFormat);
    if (auto filled = fillNumberFormat(translated, number)) return *filled;
    if (translated != sourceFormat)
        appLog(QStringLiteral("[Localization] 译文占位符不符，改用原文 format=%1").arg(translated));
    return fillNumberFormat(sourceFormat, number).value_or(sourceFormat);
}

} // namespace velmor
