/*
 * Builds the AppleScript that reopens and activates an app, and makes bundle ids printable for the
 * log.
 */
#include "actions/ReopenScript.h"

#include <algorithm>

namespace velmor {

// The id is spliced between quotes in the script, so a quote, backslash or line break must not
// pass. Explicit ASCII ranges also refuse letters such as é.
bool ReopenScript::isAcceptedBundleID(const QString& bundleID)
{
    if (bundleID.isEmpty()) return false;
    return std::all_of(bundleID.begin(), bundleID.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
               u == u'-';
    });
}

std::optional<QString> ReopenScript::source(const QString& bundleID)
{
    if (!isAcceptedBundleID(bundleID)) return std::nullopt;
    return QStringLiteral("tell application id \"") + bundleID +
           QStringLiteral("\"\n    reopen\n    activate\nend tell\nreturn \"ok\"");
}

QString ReopenScript::loggable(const QString& bundleID)
{
    QString out;
    out.reserve(bundleID.size());
    for (QChar c : bundleID) {
        const char16_t u = c.unicode();
        if (u == u'\n') out += QStringLiteral("\\n");
        else if (u == u'\r') out += QStringLiteral("\\r");
        else if (u == u'\t') out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else out += c;
    }
    return out;
}

} // namespace velmor
