#pragma once
// COMPOUND_TEXT, the ISO 2022 text type of the ICCCM's older properties: a client that is not in a
// UTF-8 locale (xterm under LANG=C, many Motif and Xt programs) writes a non-ASCII WM_NAME in it, and
// sets no _NET_WM_NAME. Read as UTF-8, such a title shows as escape debris on its card.

#include <QByteArrayView>
#include <QString>

namespace velmor::x11 {

// The text of one COMPOUND_TEXT item. Knows the designations clients write: ASCII and JIS-Roman to
// the left half; the ISO 8859 right halves, JIS X 0201 Katakana; GB 2312, JIS X 0208 and KS C 5601
// to either half; UTF-8 between ESC % G and ESC % @. Bytes in a set it does not know, and broken
// sequences, read as U+FFFD, so a title is never cut short.
QString decodeCompoundText(QByteArrayView bytes);

} // namespace velmor::x11
