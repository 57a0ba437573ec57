// Titles written as COMPOUND_TEXT, as clients outside a UTF-8 locale write WM_NAME: each set a
// client designates reads as its characters, and a broken or unknown sequence never cuts a title
// short or leaves escape bytes in it.

#include "platform/x11/CompoundText.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace velmor::x11::testing {

namespace {

// Encodings such as EUC-JP and ISO-8859-5 are not built into QStringConverter, so the cases that
// name them need a Qt that finds them through ICU.
QByteArray encoded(const char* encoding, const QString& text)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// A 94² set in the left half: the EUC bytes with their high bit cleared.
QByteArray leftHalf(QByteArray euc)
{
    // The parameter is a copy, so its bytes can be changed in place. 0xC3 becomes 0x43: the same
    // position in the set, moved into the range that a left-half designation such as ESC $ ( B
    // covers.
    for (char& byte : euc) byte = char(byte & 0x7F);
    return euc;
}

struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
};

class CompoundTextCases : public ::testing::TestWithParam<Case> {};

TEST_P(CompoundTextCases, ReadAsTheirCharacters)
{
    // QString compares null and empty as equal, so the QString() expected for a lone escape
    // matches either.
    EXPECT_EQ(decodeCompoundText(GetParam().bytes), GetParam().text) << GetParam().name;
}

const QString kReplacement(QChar::ReplacementCharacter);

// The literal "\x9b" "2]abc" is split because the hex escape would otherwise swallow the 2. In the
// extended segment the length bytes 0x80 0x8d mean 0 × 128 + 13: ten bytes of name, the 0x02 and
// two bytes of data, so the z after them is title text again.
INSTANTIATE_TEST_SUITE_P(
    Titles, CompoundTextCases,
    ::testing::Values(
        Case{"ascii", "xterm - ~/src", QStringLiteral("xterm - ~/src")},
        Case{"latin-1 right half by default", "caf\xe9 cr\xe8me", QStringLiteral("café crème")},
        Case{"latin-2", "\x1b-B" + encoded("ISO-8859-2", QStringLiteral("Łódź")), QStringLiteral("Łódź")},
        Case{"cyrillic, back to latin-1", "\x1b-L" + encoded("ISO-8859-5", QStringLiteral("Терминал")) + "\x1b-A\xe9",
             QStringLiteral("Терминалé")},
        Case{"chinese, japanese and korean in one title",
             "\x1b$)A" + encoded("GB2312", QStringLiteral("终端")) + " \x1b$)B" + encoded("EUC-JP", QStringLiteral("ターミナル")) +
                 " \x1b$)C" + encoded("EUC-KR", QStringLiteral("창")),
             QStringLiteral("终端 ターミナル 창")},
        Case{"a 94² set in the left half, then ascii again",
             "\x1b$(B" + leftHalf(encoded("EUC-JP", QStringLiteral("端末"))) + "\x1b(B ok", QStringLiteral("端末 ok")},
        Case{"the short form of a left-half designation", "\x1b$A" + leftHalf(encoded("GB2312", QStringLiteral("窗口"))),
             QStringLiteral("窗口")},
        Case{"half-width katakana", QByteArray("\x1b)I\xb6\xc0\xb6\xc5"), QStringLiteral("ｶﾀｶﾅ")},
        Case{"a utf-8 segment", "a \x1b%G" + QStringLiteral("ẞ🙂").toUtf8() + "\x1b%@ b", QStringLiteral("a ẞ🙂 b")},
        Case{"a utf-8 segment left open", "\x1b%G" + QStringLiteral("ẞ").toUtf8(), QStringLiteral("ẞ")},
        Case{"direction changes show nothing", "\x9b" "2]abc\x9b]", QStringLiteral("abc")},
        Case{"an unknown 96 set reads as replacements", "\x1b-Z\xe1\xe2 ok", kReplacement + kReplacement + QStringLiteral(" ok")},
        Case{"an extended segment shows as one replacement", QByteArray("a\x1b%/1\x80\x8diso8859-99\x02\xe1\xe2z", 21),
             QStringLiteral("a") + kReplacement + QStringLiteral("z")},
        Case{"an escape cut short at the end", "title\x1b$", QStringLiteral("title")},
        Case{"a lone escape", "\x1b", QString()},
        Case{"stray control bytes are skipped", "a\x01\x7f\x85z", QStringLiteral("az")}),
    [](const ::testing::TestParamInfo<Case>& param) {
        // googletest accepts only letters, digits and underscores here and needs unique names, so
        // two cases must not differ in punctuation alone. The cast is needed because isalnum is
        // undefined for negative values, which the UTF-8 bytes of ² are where char is signed.
        std::string name;
        for (const char* c = param.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace

} // namespace velmor::x11::testing
