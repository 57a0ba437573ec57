#include "platform/x11/CompoundText.h"

#include <QStringDecoder>

#include <algorithm>

namespace velmor::x11 {

namespace {

constexpr char kEsc = 0x1B;
constexpr unsigned char kCsi = 0x9B;

// What a half of the code table holds now, named by the decoder that reads its bytes. The 94²
// sets are read as their EUC forms, which are the sets in the right half; a left-half byte gets its
// high bit set first.
struct Half {
    const char* decoder = nullptr; // nullptr: a set this reader does not know
    bool doubleByte = false;
};

constexpr Half kAscii{"ISO-8859-1", false};

Half ninetySixSet(char final)
{
    switch (final) {
    case 'A': return {"ISO-8859-1"};
    case 'B': return {"ISO-8859-2"};
    case 'C': return {"ISO-8859-3"};
    case 'D': return {"ISO-8859-4"};
    case 'F': return {"ISO-8859-7"};
    case 'G': return {"ISO-8859-6"};
    case 'H': return {"ISO-8859-8"};
    case 'L': return {"ISO-8859-5"};
    case 'M': return {"ISO-8859-9"};
    case 'b': return {"ISO-8859-15"};
    default: return {};
    }
}

Half ninetyFourSquaredSet(char final)
{
    switch (final) {
    case 'A': return {"GB2312", true};
    case '@':
    case 'B': return {"EUC-JP", true};
    case 'C': return {"EUC-KR", true};
    default: return {};
    }
}

// Collects bytes under one decoder at a time and decodes each run whole, so that a double-byte
// character is never split.
class Output {
public:
    void add(const Half& half, char byte)
    {
        if (!half.decoder) {
            unknown();
            return;
        }
        if (half.decoder != current) flush();
        current = half.decoder;
        run.append(byte);
    }
    void unknown()
    {
        flush();
        text.append(QChar::ReplacementCharacter);
    }
    QString finish()
    {
        flush();
        return text;
    }

private:
    void flush()
    {
        if (run.isEmpty()) return;
        QStringDecoder decoder(current);
        text.append(decoder.isValid() ? decoder.decode(run) : QString(QChar::ReplacementCharacter));
        run.clear();
    }

    QString text;
    QByteArray run;
    const char* current = nullptr;
};

} // namespace

QString decodeCompoundText(QByteArrayView bytes)
{
    Half left = kAscii;
    Half right = ninetySixSet('A');
    Output out;
    const qsizetype n = bytes.size();
    // The byte at `i`, or 0 past the end (never a final byte).
    auto at = [&](qsizetype i) { return i < n ? bytes[i] : char(0); };
    auto isIntermediate = [&](qsizetype i) { return i < n && bytes[i] >= 0x20 && bytes[i] <= 0x2F; };
    for (qsizetype i = 0; i < n;) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (bytes[i] == kEsc) {
            const char a = at(i + 1), b = at(i + 2), c = at(i + 3);
            qsizetype length = 3;
            if (a == '(' && (b == 'B' || b == 'J')) {
                left = kAscii;
            } else if (a == ')' && b == 'I') {
                right = {"Shift_JIS"}; // its single bytes A1–DF are the half-width Katakana
            } else if (a == '-' && b) {
                right = ninetySixSet(b);
            } else if (a == '$' && (b == '(' || b == ')') && c) {
                (b == '(' ? left : right) = ninetyFourSquaredSet(c);
                length = 4;
            } else if (a == '$' && (b == 'A' || b == '@' || b == 'B')) {
                left = ninetyFourSquaredSet(b);
            } else if (a == '%' && b == 'G') {
                // UTF-8 up to ESC % @, or to the end.
                qsizetype end = i + 3;
                while (end < n && !(bytes[end] == kEsc && at(end + 1) == '%' && at(end + 2) == '@')) ++end;
                for (qsizetype k = i + 3; k < end; ++k) out.add({"UTF-8"}, bytes[k]);
                i = std::min(n, end + 3);
                continue;
            } else if (a == '%' && b == '/' && c >= '0' && c <= '4') {
                // An extended segment: its length in two bytes, then an encoding's name and its
                // bytes. Not read; it shows as one U+FFFD.
                const int m = static_cast<unsigned char>(at(i + 4)) & 0x7F, l = static_cast<unsigned char>(at(i + 5)) & 0x7F;
                out.unknown();
                i = std::min(n, i + 6 + qsizetype(m * 128 + l));
                continue;
            } else {
                // Any other sequence (or one cut short) is skipped whole: its intermediate bytes
                // and its final byte.
                length = 1;
                while (isIntermediate(i + length)) ++length;
                if (i + length < n) ++length;
            }
            i += length;
            continue;
        }
        if (byte == kCsi) {
            // Direction changes (CSI 1 ], CSI 2 ], CSI ]): nothing to show.
            ++i;
            while (i < n && bytes[i] != ']') ++i;
            i = std::min(n, i + 1);
            continue;
        }
        if (byte == ' ' || byte == '\t' || byte == '\n') out.add(kAscii, char(byte)); // in every set
        else if (byte > 0x20 && byte < 0x7F) out.add(left, left.doubleByte ? char(byte | 0x80) : char(byte));
        else if (byte >= 0xA0) out.add(right, char(byte));
        // Other control bytes have no place in compound text and are skipped.
        ++i;
    }
    return out.finish();
}

} // namespace velmor::x11
