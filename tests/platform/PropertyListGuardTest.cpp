/*
 * Feeds property list bytes to PropertyListGuard::check and compares the verdict, mostly along
 * with whether PropertyList::fromBytes then reads or refuses the same bytes. The inputs are Dock
 * files from the simulated writer, XML made by repeating a piece of markup, and binary lists built
 * object by object or damaged in one byte. Limits are tested at the last accepted size and at the
 * first refused one, with inputs derived from the guard's own constants, so they follow when a
 * limit changes.
 */
#include "platform/system/PropertyListGuard.h"

#include "platform/sim/DockPreferencesWriter.h"
#include "platform/system/PropertyList.h"
#include "support/HostilePropertyLists.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmor {

namespace {

using system::PropertyList;
using system::PropertyListGuard;
using Verdict = PropertyListGuard::Verdict;
using Format = sim::DockPreferencesWriter::Format;

// Verdicts are compared as text so that a failed check prints the verdict's name rather than a
// number.
const char* name(Verdict v)
{
    switch (v) {
    case Verdict::acceptable: return "acceptable";
    case Verdict::tooDeep: return "tooDeep";
    case Verdict::sharedContainer: return "sharedContainer";
    case Verdict::tooManyNodes: return "tooManyNodes";
    case Verdict::malformed: return "malformed";
    }
    return "?";
}

// A file that cannot be opened gives an empty array, which the test using it rejects before
// checking anything else.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A Dock file of `count` kept apps as the Dock writes it.
QByteArray dockFile(int count, Format format)
{
    // The directory is deleted when this function returns, so the bytes are read into memory
    // first.
    QTemporaryDir dir;
    std::vector<sim::DockPreferencesWriter::Tile> tiles;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("App%1").arg(i);
        tiles.push_back({QStringLiteral("/Applications/%1.app").arg(name), QStringLiteral("com.test.") + name, name, {}});
    }
    const QString path = dir.filePath(QStringLiteral("com.apple.dock.plist"));
    if (!sim::DockPreferencesWriter::write(path, tiles, format)) return {};
    return readAll(path);
}

// Leaves the plist element open: the text that follows must supply the content and the closing
// tag.
const QByteArray kPlistOpen = "<?xml version=\"1.0\"?><plist version=\"1.0\">";

TEST(PropertyListGuardTest, RealDockFilesOfBothFormatsPassAndRead)
{
    for (Format format : {Format::binary, Format::xml}) {
        SCOPED_TRACE(format == Format::binary ? "binary" : "xml");
        const QByteArray bytes = dockFile(30, format);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_STREQ(name(PropertyListGuard::check(bytes)), "acceptable");
        const auto root = PropertyList::fromBytes(bytes);
        // A fatal check, because the lines below dereference the result.
        ASSERT_TRUE(root);
        ASSERT_TRUE((*root)["persistent-apps"].asArray());
        EXPECT_EQ((*root)["persistent-apps"].asArray()->size(), 30u);
    }
}

TEST(PropertyListGuardTest, XmlNestingIsBoundedAtItsLimit)
{
    // <plist> is one level: 511 arrays inside it reach the limit exactly.
    const QByteArray atLimit = test::nestedXmlArrays(PropertyListGuard::kMaxDepth - 1);
    EXPECT_STREQ(name(PropertyListGuard::check(atLimit)), "acceptable");
    EXPECT_TRUE(PropertyList::fromBytes(atLimit));

    // One array more than above: kMaxDepth arrays plus the plist level make kMaxDepth + 1.
    const QByteArray beyond = test::nestedXmlArrays(PropertyListGuard::kMaxDepth);
    EXPECT_STREQ(name(PropertyListGuard::check(beyond)), "tooDeep");
    EXPECT_FALSE(PropertyList::fromBytes(beyond));
}

TEST(PropertyListGuardTest, AMegabyteOfOpenArraysIsUnreadableWithoutReachingTheLibrary)
{
    // Parsing this overflows the library's stack; it must not get that far.
    const QByteArray bytes = test::unclosedXmlArrays(1400000);
    // None of these arrays is closed, yet the verdict is tooDeep and not malformed: the depth
    // limit is what stops the check.
    EXPECT_STREQ(name(PropertyListGuard::check(bytes)), "tooDeep");
    EXPECT_FALSE(PropertyList::fromBytes(bytes));
}

// Each unit is repeated 600 times inside <plist>: whatever the library skips (comments, quoted
// attribute values, instructions, declarations) must not hide an opening from the count, nor let
// a closing tag that the library never sees lower it.
TEST(PropertyListGuardTest, MarkupTheLibrarySkipsNeverHidesNesting)
{
    struct Case {
        const char* unit;
        const char* verdict;
    };
    const Case cases[] = {
        // nested for the library, so refused
        {"<array a=\"></array>\">", "tooDeep"},
        {"<array><!-- </array> -->", "tooDeep"},
        {"<!-- --><array>", "tooDeep"},
        {"<array><?x \"?></array>\"?>", "tooDeep"},
        {"<array><!DOCTYPE x [ \"]></array>\" ]>", "tooDeep"},
        {"<array><!DOCTYPE x \"></array>\">", "tooDeep"},
        {"<array x=\"/\">", "tooDeep"},
        {"<array a=\">\" >", "tooDeep"},
        {"<array/><array>", "tooDeep"},
        {"<dict><key>a</key>", "tooDeep"},
        {"<array></arr>", "tooDeep"}, // a closing tag of another name closes nothing
        // flat for the library, and for the count
        {"<array></array>", "acceptable"},
        {"<array/>", "acceptable"},
        {"<array ></array >", "acceptable"},
        {"<string>&lt;array&gt;</string>", "acceptable"},
        {"<array><![CDATA[x]]></array>", "acceptable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        // A unit that leaves one container open adds a level per repeat: 600 and the plist level
        // make 601, above the limit of 512. A unit that closes what it opens stays near the top
        // however often it is repeated. So a single miscounted tag per unit flips the verdict.
        const QByteArray bytes = kPlistOpen + QByteArray(c.unit).repeated(600) + "</plist>";
        EXPECT_STREQ(name(PropertyListGuard::check(bytes)), c.verdict);
    }
}

TEST(PropertyListGuardTest, BinaryContainersSharedOrCyclicAreRefusedAtOnce)
{
    // 24 levels of shared references would expand to 2^24 dictionaries.
    const QByteArray chain = test::sharedReferenceChain(24);
    // The file stays under 2 KB although expanding it would make over 16 million dictionaries, so
    // a limit on file size would not catch it.
    EXPECT_LT(chain.size(), 2048);
    EXPECT_STREQ(name(PropertyListGuard::check(chain)), "sharedContainer");
    EXPECT_FALSE(PropertyList::fromBytes(chain));

    // Objects are numbered from 0 in the order they are added, and containers refer to them by
    // that number. Here object 0 holds object 1, which holds object 0 again.
    test::BinaryPropertyList cycle;
    cycle.array({1});
    cycle.array({0});
    EXPECT_STREQ(name(PropertyListGuard::check(cycle.bytes())), "sharedContainer");

    // The shortest cycle: an array whose one item is itself.
    test::BinaryPropertyList itself;
    itself.array({0});
    EXPECT_STREQ(name(PropertyListGuard::check(itself.bytes())), "sharedContainer");

    // Writers share equal strings among many containers; that expands linearly and is fine.
    test::BinaryPropertyList sharedLeaves;
    // Object 0 holds the dictionaries 1 to 3, and each of those pairs key 4 with value 5. Every
    // dictionary has one parent; the two strings are what is shared.
    sharedLeaves.array({1, 2, 3});
    for (int i = 0; i < 3; ++i) sharedLeaves.dict({{4, 5}});
    sharedLeaves.string("tile-type");
    sharedLeaves.string("file-tile");
    EXPECT_STREQ(name(PropertyListGuard::check(sharedLeaves.bytes())), "acceptable");
    EXPECT_TRUE(PropertyList::fromBytes(sharedLeaves.bytes()));
}

TEST(PropertyListGuardTest, BinaryDepthAndSizeAreBoundedAtTheirLimits)
{
    // Binary lists have no plist element around them, so kMaxDepth arrays fit here, where the XML
    // test had room for one fewer.
    EXPECT_STREQ(name(PropertyListGuard::check(test::nestedBinaryArrays(PropertyListGuard::kMaxDepth))), "acceptable");
    EXPECT_TRUE(PropertyList::fromBytes(test::nestedBinaryArrays(PropertyListGuard::kMaxDepth)));
    EXPECT_STREQ(name(PropertyListGuard::check(test::nestedBinaryArrays(PropertyListGuard::kMaxDepth + 1))), "tooDeep");
    EXPECT_STREQ(name(PropertyListGuard::check(test::nestedBinaryArrays(20000))), "tooDeep");

    // The top array and its items: one string referenced over and over.
    auto wide = [](int items) {
        test::BinaryPropertyList plist;
        // Every item refers to object 1, the string added next. A reference counts as a node each
        // time, so kMaxNodes - 1 items and the top array reach the limit exactly, though the file
        // holds two objects.
        plist.array(std::vector<int>(static_cast<size_t>(items), 1));
        plist.string("x");
        return plist.bytes();
    };
    EXPECT_STREQ(name(PropertyListGuard::check(wide(PropertyListGuard::kMaxNodes - 1))), "acceptable");
    EXPECT_STREQ(name(PropertyListGuard::check(wide(PropertyListGuard::kMaxNodes))), "tooManyNodes");
}

TEST(PropertyListGuardTest, BinaryTablesPointingOutsideTheFileAreMalformed)
{
    test::BinaryPropertyList plist;
    plist.array({1, 2});
    plist.string("a");
    plist.string("b");
    // The undamaged list must pass first; otherwise the refusals below could have some other cause
    // than the changed byte.
    const QByteArray good = plist.bytes();
    ASSERT_STREQ(name(PropertyListGuard::check(good)), "acceptable");

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Works on a fresh copy each time, so a case differs from the good list in one byte.
    auto patched = [&](qsizetype at, char byte) {
        QByteArray b = good;
        b[at] = byte;
        return b;
    };
    // A binary list ends in a 32-byte trailer of big-endian numbers. The low byte of the offset
    // table's position is therefore the file's last byte, and is enough on its own in a file this
    // small.
    const qsizetype trailer = good.size() - 32;
    const qsizetype table = static_cast<unsigned char>(good[good.size() - 1]);
    // Byte 8 is the array's marker, 0xA for the type and then the count, so 0xAE claims 14 items;
    // byte 9 is its first reference. In the trailer, byte 7 is the reference size, and 15, 23 and
    // 31 are the low bytes of the object count, the top object and the table position.
    const Case cases[] = {
        {"too short for a trailer", QByteArray("bplist00").append(20, '\0')},
        {"reference to an object beyond the count", patched(9, 7)},
        {"object offset past the objects", patched(table, static_cast<char>(0x7F))},
        {"offset table past the trailer", patched(trailer + 31, static_cast<char>(0x7F))},
        {"top object beyond the count", patched(trailer + 23, 9)},
        {"object count larger than the table", patched(trailer + 15, 100)},
        {"zero reference size", patched(trailer + 7, 0)},
        {"array count past the end", patched(8, static_cast<char>(0xAE))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(name(PropertyListGuard::check(c.bytes)), "malformed");
        EXPECT_FALSE(PropertyList::fromBytes(c.bytes));
    }
}

} // namespace

} // namespace velmor
