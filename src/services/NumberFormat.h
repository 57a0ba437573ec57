#pragma once
// Interface texts with one number or one text in them ("已跳过 %d 个其他空间窗口", "录制快捷键时，%@ 为保留键，
// 请勿使用。"): the format is translated as a whole and the value goes in afterwards by a substitution
// that checks the placeholder, never through printf, so a translation with a wrong, extra or missing
// placeholder can neither crash nor show garbage. Any thread.

#include <QString>

#include <optional>

namespace velmor {

// The format with its one placeholder replaced by the number and every "%%" by "%". A placeholder is
// "%" with an optional position "1$", an optional length (h, hh, l, ll, q, z, t, j) and the
// conversion d, i or u. None unless the format holds exactly one placeholder and it is that number.
std::optional<QString> fillNumberFormat(const QString& format, long long number);

// L(sourceFormat) filled with the number; a translation that fillNumberFormat refuses gives way to
// the source format.
QString localizedNumberFormat(const QString& sourceFormat, long long number);

// The same for a text: the placeholder is "%@" or "%1$@".
std::optional<QString> fillTextFormat(const QString& format, const QString& text);
QString localizedTextFormat(const QString& sourceFormat, const QString& text);

} // namespace velmor
