#include "platform/system/PropertyListGuard.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace velmor::system {

namespace {

using Verdict = PropertyListGuard::Verdict;

// --- Binary lists ---
//
// "bplist00", the objects, a table of their offsets, and a 32-byte trailer: 6 unused bytes, the
// size of an offset, the size of an object reference, then the object count, the top object and
// the offset table's position as 8-byte big-endian numbers. A container's marker byte holds its
// kind in the high nibble and its count in the low one (0xF: the count follows as an integer
// object), followed by `count` references (a dictionary: `count` keys, then `count` values).

constexpr char kBinaryMagic[] = "bplist00";
constexpr int64_t kMagicSize = 8;
constexpr int64_t kTrailerSize = 32;

class BinaryList {
public:
    explicit BinaryList(const QByteArray& bytes)
        : data(reinterpret_cast<const unsigned char*>(bytes.constData())), size(bytes.size())
    {
    }

    Verdict check()
    {
        if (size < kMagicSize + kTrailerSize) return Verdict::malformed;
        const int64_t trailer = size - kTrailerSize;
        offsetSize = data[trailer + 6];
        refSize = data[trailer + 7];
        const auto objectCount = bigEndian(trailer + 8, 8);
        const auto top = bigEndian(trailer + 16, 8);
        const auto tableOffset = bigEndian(trailer + 24, 8);
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return Verdict::malformed;
        if (!objectCount || !top || !tableOffset || *objectCount == 0 || *top >= *objectCount)
            return Verdict::malformed;
        if (*tableOffset < static_cast<uint64_t>(kMagicSize) || *tableOffset > static_cast<uint64_t>(trailer))
            return Verdict::malformed;
        if (*objectCount > static_cast<uint64_t>(trailer - static_cast<int64_t>(*tableOffset)) / offsetSize)
            return Verdict::malformed;
        count = static_cast<int64_t>(*objectCount);
        table = static_cast<int64_t>(*tableOffset);
        objectsEnd = trailer;
        return walk(static_cast<int64_t>(*top));
    }

private:
    struct Container {
        int64_t refs = 0;     // where the references start
        int64_t refCount = 0; // references to follow (a dictionary's keys and values)
    };
    struct Pending {
        int64_t object = 0;
        int depth = 0;
    };

    // Depth first over the containers from the top object, each entered once; every reference
    // met is a node of the tree libplist would build.
    Verdict walk(int64_t top)
    {
        std::vector<bool> entered(static_cast<size_t>(count), false);
        std::vector<Pending> stack{{top, 1}};
        entered[static_cast<size_t>(top)] = true;
        int64_t nodes = 1;
        while (!stack.empty()) {
            const Pending current = stack.back();
            stack.pop_back();
            const auto marker = markerOf(current.object);
            if (!marker) return Verdict::malformed;
            const auto container = containerAt(current.object, *marker);
            if (!container) {
                if (isContainer(*marker)) return Verdict::malformed;
                continue;
            }
            if (current.depth > PropertyListGuard::kMaxDepth) return Verdict::tooDeep;
            for (int64_t i = 0; i < container->refCount; ++i) {
                const auto ref = bigEndian(container->refs + i * refSize, refSize);
                if (!ref || *ref >= static_cast<uint64_t>(count)) return Verdict::malformed;
                if (++nodes > PropertyListGuard::kMaxNodes) return Verdict::tooManyNodes;
                const auto childMarker = markerOf(static_cast<int64_t>(*ref));
                if (!childMarker) return Verdict::malformed;
                if (!isContainer(*childMarker)) continue;
                if (entered[*ref]) return Verdict::sharedContainer;
                entered[*ref] = true;
                stack.push_back({static_cast<int64_t>(*ref), current.depth + 1});
            }
        }
        return Verdict::acceptable;
    }

    static bool isContainer(unsigned char marker)
    {
        const int kind = marker >> 4;
        return kind == 0xA || kind == 0xB || kind == 0xC || kind == 0xD; // array, ordered set, set, dictionary
    }

    std::optional<unsigned char> markerOf(int64_t object) const
    {
        const auto offset = bigEndian(table + object * offsetSize, offsetSize);
        if (!offset || *offset < static_cast<uint64_t>(kMagicSize) || *offset >= static_cast<uint64_t>(objectsEnd))
            return std::nullopt;
        return data[*offset];
    }

    // The references of a container object; none for another kind or when they do not fit.
    std::optional<Container> containerAt(int64_t object, unsigned char marker) const
    {
        if (!isContainer(marker)) return std::nullopt;
        int64_t at = static_cast<int64_t>(*bigEndian(table + object * offsetSize, offsetSize)) + 1;
        uint64_t n = marker & 0x0F;
        if (n == 0x0F) {
            if (at >= objectsEnd || (data[at] >> 4) != 0x1) return std::nullopt;
            const int width = 1 << (data[at] & 0x0F);
            const auto extended = width <= 8 ? bigEndian(at + 1, width) : std::nullopt;
            if (!extended) return std::nullopt;
            n = *extended;
            at += 1 + width;
        }
        if (at > objectsEnd) return std::nullopt;
        const uint64_t perEntry = (marker >> 4) == 0xD ? 2 : 1;
        const uint64_t room = static_cast<uint64_t>(objectsEnd - at) / static_cast<uint64_t>(refSize);
        if (n > room / perEntry) return std::nullopt;
        return Container{at, static_cast<int64_t>(n * perEntry)};
    }

    // The big-endian number of `width` bytes at `at`, none when it does not lie inside the file.
    std::optional<uint64_t> bigEndian(int64_t at, int width) const
    {
        if (at < 0 || width < 1 || width > 8 || at > size - width) return std::nullopt;
        uint64_t value = 0;
        for (int i = 0; i < width; ++i) value = (value << 8) | data[at + i];
        return value;
    }

    const unsigned char* data;
    int64_t size;
    int offsetSize = 0;
    int refSize = 0;
    int64_t count = 0;
    int64_t table = 0;
    int64_t objectsEnd = 0;
};

// --- XML lists ---
//
// The count must never fall below libplist's own depth, whatever its tokenizer makes of odd input.
// So every "<name" that does not close itself counts as an opening, wherever it stands (real files
// have no "<" inside comments, declarations or attribute values, so nothing real is overcounted),
// while a closing tag counts only outside every stretch that libplist might skip (comments,
// declarations, processing instructions, the inside of a tag), each taken as far as any reading of
// quotes and brackets lets it reach, and only when it names the innermost opening. A tag ends at
// the first ">" outside double quotes, as libplist ends it, which decides whether it closes itself.

class XmlList {
public:
    explicit XmlList(const QByteArray& bytes) : text(bytes.constData()), size(bytes.size()) {}

    Verdict check()
    {
        std::vector<QByteArrayView> open;
        qsizetype skippedUntil = 0; // closing tags before here do not count
        for (qsizetype at = find('<', 0); at >= 0; at = find('<', at + 1)) {
            if (at < skippedUntil) {
                if (!isMarkup(at)) open.push_back({});
            } else if (startsWith(at, "<!--")) {
                skippedUntil = widestEnd(at + 4, "-->");
            } else if (startsWith(at, "<?")) {
                skippedUntil = widestEnd(at + 2, "?>");
            } else if (startsWith(at, "<!")) {
                skippedUntil = widestEnd(at + 2, ">");
            } else if (startsWith(at, "</")) {
                const QByteArrayView name = nameAt(at + 2);
                if (!open.empty() && open.back() == name) open.pop_back();
            } else {
                const qsizetype tagEnd = endOutside(at + 1, ">", Hiding{true, false, false});
                const bool selfClosing = tagEnd < size + 1 && tagEnd >= at + 3 && text[tagEnd - 2] == '/';
                skippedUntil = widestEnd(at + 1, ">");
                if (!selfClosing) open.push_back(nameAt(at + 1));
            }
            if (static_cast<int>(open.size()) > PropertyListGuard::kMaxDepth) return Verdict::tooDeep;
        }
        return Verdict::acceptable;
    }

private:
    // What hides an end marker: text in double quotes, in single quotes, inside square brackets.
    struct Hiding {
        bool doubleQuotes = false;
        bool singleQuotes = false;
        bool brackets = false;
    };

    qsizetype find(char c, qsizetype from) const
    {
        if (from >= size) return -1;
        const void* found = std::memchr(text + from, c, static_cast<size_t>(size - from));
        return found ? static_cast<const char*>(found) - text : -1;
    }

    bool startsWith(qsizetype at, const char* prefix) const
    {
        const qsizetype n = static_cast<qsizetype>(std::strlen(prefix));
        return at + n <= size && std::memcmp(text + at, prefix, static_cast<size_t>(n)) == 0;
    }

    // "</", "<?" and "<!" open nothing.
    bool isMarkup(qsizetype at) const
    {
        return at + 1 < size && (text[at + 1] == '/' || text[at + 1] == '?' || text[at + 1] == '!');
    }

    // An element's name: up to white space, "/" or ">".
    QByteArrayView nameAt(qsizetype at) const
    {
        qsizetype end = at;
        while (end < size && !std::strchr(" \t\r\n/>", text[end])) ++end;
        return QByteArrayView(text + at, end - at);
    }

    // Just past the first `marker` from `at` that `hiding` leaves visible; past the end of the
    // text (size + 1) when there is none, so an unfinished stretch reaches further than any other.
    qsizetype endOutside(qsizetype at, const char* marker, Hiding hiding) const
    {
        const qsizetype n = static_cast<qsizetype>(std::strlen(marker));
        char quote = 0;
        int brackets = 0;
        for (qsizetype i = at; i < size; ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if ((c == '"' && hiding.doubleQuotes) || (c == '\'' && hiding.singleQuotes)) {
                quote = c;
            } else if (c == '[' && hiding.brackets) {
                ++brackets;
            } else if (c == ']' && hiding.brackets) {
                if (brackets > 0) --brackets;
            } else if (brackets == 0 && startsWith(i, marker)) {
                return i + n;
            }
        }
        return size + 1;
    }

    qsizetype widestEnd(qsizetype at, const char* marker) const
    {
        return std::max({endOutside(at, marker, Hiding{false, false, false}),
                         endOutside(at, marker, Hiding{true, false, false}),
                         endOutside(at, marker, Hiding{true, false, true}),
                         endOutside(at, marker, Hiding{true, true, true})});
    }

    const char* text;
    qsizetype size;
};

} // namespace

PropertyListGuard::Verdict PropertyListGuard::check(const QByteArray& bytes)
{
    // libplist takes a list for binary exactly when it starts with the magic; anything else goes
    // to its XML parser.
    if (bytes.size() >= kMagicSize && std::memcmp(bytes.constData(), kBinaryMagic, kMagicSize) == 0)
        return BinaryList(bytes).check();
    return XmlList(bytes).check();
}

} // namespace velmor::system
