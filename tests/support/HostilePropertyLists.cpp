/*
 * Builds property lists as raw bytes, in XML and binary form, including shapes an ordinary writer
 * would hardly produce. Binary objects are collected in a list and refer to each other by
 * unchecked index, so a container may name a child added after it. The object added first becomes
 * the top one, and bytes() lays out the collected objects with their offset table and trailer.
 */
#include "support/HostilePropertyLists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmor::test {

namespace {

void appendBigEndian(QByteArray& out, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Smallest whole number of bytes that holds the value: 255 gives 1, 256 gives 2, 65536 gives 3.
// The width test comes first because shifting a 64-bit value by 64 is undefined.
int widthFor(uint64_t value)
{
    int width = 1;
    while (width < 8 && value >= (uint64_t(1) << (8 * width))) ++width;
    return width;
}

// A marker with its count: in the low nibble below 15, else 0xF and an integer object.
void appendMarker(QByteArray& out, int kind, uint64_t count)
{
    if (count < 15) {
        out.append(static_cast<char>(kind | static_cast<int>(count)));
        return;
    }
    // A string of 20 bytes starts 5F 10 14: the marker, a one-byte integer object, the count.
    out.append(static_cast<char>(kind | 0x0F));
    // An integer object stores its size as a power of two, so a width of 3 is impossible here.
    const int width = count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : count <= 0xFFFFFFFF ? 4 : 8;
    const int power = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
    out.append(static_cast<char>(0x10 | power));
    appendBigEndian(out, count, width);
}

} // namespace

int BinaryPropertyList::add(Object object)
{
    objects.push_back(std::move(object));
    return static_cast<int>(objects.size()) - 1;
}

int BinaryPropertyList::string(const QByteArray& ascii)
{
    QByteArray payload;
    appendMarker(payload, 0x50, static_cast<uint64_t>(ascii.size()));
    payload.append(ascii);
    return add({0, payload, {}});
}

int BinaryPropertyList::array(const std::vector<int>& items) { return add({0xA0, {}, items}); }

int BinaryPropertyList::dict(const std::vector<std::pair<int, int>>& keysAndValues)
{
    std::vector<int> refs;
    // The format wants all key references before all value references, hence two passes.
    for (const auto& [key, value] : keysAndValues) refs.push_back(key);
    for (const auto& [key, value] : keysAndValues) refs.push_back(value);
    return add({0xD0, {}, refs});
}

int BinaryPropertyList::raw(const QByteArray& bytes) { return add({0, bytes, {}}); }

QByteArray BinaryPropertyList::bytes(int refSize) const
{
    // The count decides, not the highest index, so 256 objects take two-byte references.
    if (refSize == 0) refSize = widthFor(objects.size());
    QByteArray out("bplist00");
    std::vector<uint64_t> offsets;
    for (const Object& object : objects) {
        offsets.push_back(static_cast<uint64_t>(out.size()));
        if (object.marker == 0) {
            out.append(object.payload);
            continue;
        }
        // A dictionary counts pairs, while refs holds two entries for each.
        const uint64_t count = object.marker == 0xD0 ? object.refs.size() / 2 : object.refs.size();
        appendMarker(out, object.marker, count);
        for (int ref : object.refs) appendBigEndian(out, static_cast<uint64_t>(ref), refSize);
    }
    const uint64_t tableOffset = static_cast<uint64_t>(out.size());
    // The table follows every object, so a width that fits its offset fits theirs too.
    const int offsetSize = widthFor(tableOffset);
    for (uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
    // The trailer is 32 bytes: these six, two sizes, then object count, top index 0 and table
    // offset.
    out.append(QByteArray(6, '\0'));
    out.append(static_cast<char>(offsetSize));
    out.append(static_cast<char>(refSize));
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

namespace {

const QByteArray kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

} // namespace

QByteArray nestedXmlArrays(int levels)
{
    return kXmlHeader + "<plist version=\"1.0\">" + QByteArray("<array>").repeated(levels) +
           QByteArray("</array>").repeated(levels) + "</plist>\n";
}

QByteArray unclosedXmlArrays(qsizetype size)
{
    QByteArray out = kXmlHeader + "<plist version=\"1.0\">";
    const QByteArray tag("<array>");
    out.reserve(size);
    while (out.size() + tag.size() <= size) out.append(tag);
    return out;
}

QByteArray sharedReferenceChain(int depth)
{
    // Dictionary 0 is the top; dictionary i refers to dictionary i + 1 twice; the keys come last.
    BinaryPropertyList plist;
    // With depth 3 the dictionaries are 0 to 3, the last one empty, so "a" is 4 and "b" is 5.
    const int keyA = depth + 1;
    for (int i = 0; i < depth; ++i) plist.dict({{keyA, i + 1}, {keyA + 1, i + 1}});
    plist.dict({});
    plist.string("a");
    plist.string("b");
    return plist.bytes();
}

QByteArray nestedBinaryArrays(int levels)
{
    BinaryPropertyList plist;
    // Three levels give 0 to 1 to 2, with the empty array at 2.
    for (int i = 0; i < levels - 1; ++i) plist.array({i + 1});
    plist.array({});
    return plist.bytes();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

} // namespace velmor::test
