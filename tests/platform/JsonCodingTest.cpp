/*
 * Turns a small record into JSON text and back, and pins down both directions. Writing goes from a
 * record through an object writer to bytes. Reading goes from bytes through a reader for each
 * element, and the list is returned only if no element failed. The tests build on one shared
 * record and its encode and decode functions: they compare exact text, round trips and foreign
 * spellings, then damage single fields and expect the whole result to be missing.
 */
#include "platform/json/JsonCoding.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velmor::json {
namespace {

// A record shaped like the stored ones: required text, UUID, date, bool, unsigned 32-bit number,
// and optional integers that are left out when absent.
struct Sample {
    QUuid id;
    QString bundleID;
    QString path;
    std::optional<int> width;
    std::optional<int> windowLayer;
    uint32_t windowID = 0;
    bool enabled = false;
    platform::Date capturedAt;
    bool operator==(const Sample&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Sample; otherwise a failed comparison prints raw bytes. An absent optional prints as none, which
// keeps it apart from a stored 0.
void PrintTo(const Sample& s, std::ostream* os)
{
    *os << "{" << s.id.toString().toStdString() << " " << s.bundleID.toStdString() << " " << s.path.toStdString()
        << " w=" << (s.width ? std::to_string(*s.width) : "none")
        << " layer=" << (s.windowLayer ? std::to_string(*s.windowLayer) : "none") << " wid=" << s.windowID
        << " enabled=" << s.enabled << " at=" << s.capturedAt.secondsSinceReference << "}";
}

// The keys here and in decodeSample must stay the same, or the round trips fail. Optionals are
// handed over even when unset, and the writer then leaves out their key.
QJsonObject encodeSample(const Sample& s)
{
    return ObjectWriter()
        .set(QStringLiteral("id"), s.id)
        .set(QStringLiteral("bundleID"), s.bundleID)
        .set(QStringLiteral("path"), s.path)
        .set(QStringLiteral("width"), s.width)
        .set(QStringLiteral("windowLayer"), s.windowLayer)
        .set(QStringLiteral("windowID"), s.windowID)
        .set(QStringLiteral("enabled"), s.enabled)
        .set(QStringLiteral("capturedAt"), s.capturedAt)
        .object();
}

// No read is checked on its own. After a bad field the function still runs to its end and returns
// a Sample, but the reader remembers the failure and the decoded list or object is then withheld,
// so callers never see the half-filled record.
Sample decodeSample(ObjectReader& r)
{
    Sample s;
    s.id = r.uuid(QStringLiteral("id"));
    s.bundleID = r.string(QStringLiteral("bundleID"));
    s.path = r.string(QStringLiteral("path"));
    s.width = r.optionalInteger<int>(QStringLiteral("width"));
    s.windowLayer = r.optionalInteger<int>(QStringLiteral("windowLayer"));
    s.windowID = r.integer<uint32_t>(QStringLiteral("windowID"));
    s.enabled = r.boolean(QStringLiteral("enabled"));
    s.capturedAt = r.date(QStringLiteral("capturedAt"));
    return s;
}

std::optional<std::vector<Sample>> decodeSamples(const QByteArray& bytes)
{
    return decodeList<Sample>(bytes, decodeSample);
}

const QUuid kId = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b"));

Sample fullSample()
{
    // The window layer is 0 on purpose: a present zero must be written and read back as 0, not
    // taken for an absent value.
    return Sample{kId, QStringLiteral("com.example.editor"), QStringLiteral("/Applications/Editor.app"), 800, 0,
                  4242, true, platform::Date{726842096.5}};
}

TEST(JsonCodingTest, WritesTheDefaultEncodersText)
{
    Sample partial = fullSample();
    partial.width.reset();
    partial.windowLayer.reset();

    const QByteArray text = encodeList(std::vector<Sample>{partial}, encodeSample);

    // Compact, keys in Qt's order, UUID upper-case, date as seconds since 2001, slashes escaped,
    // absent optionals left out rather than null.
    EXPECT_EQ(text, QByteArray(R"([{"bundleID":"com.example.editor","capturedAt":726842096.5,"enabled":true,)"
                               R"("id":"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B","path":"\/Applications\/Editor.app",)"
                               R"("windowID":4242}])"));
}

TEST(JsonCodingTest, ListsRoundTrip)
{
    // The second record holds the awkward values: a UUID of zeros, one optional absent while the
    // other is negative, and a path with doubled slashes, a space and non-ASCII letters.
    Sample other = fullSample();
    other.id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    other.width.reset();
    other.windowLayer = -20;
    // This is 2^32 - 1, the largest value the field can hold; the failure cases below use the next
    // number up, which must be refused.
    other.windowID = 4294967295u;
    other.path = QStringLiteral("/a//b/ 文件/");
    // A moment before the reference date, hence negative. 1.25 is exact in binary, so the
    // comparison needs no tolerance.
    other.capturedAt = platform::Date{-1.25};
    const std::vector<Sample> samples{fullSample(), other};

    auto decoded = decodeSamples(encodeList(samples, encodeSample));

    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, samples);
}

TEST(JsonCodingTest, ReadersAcceptWhatOtherWritersProduce)
{
    // Unescaped slashes, a lower-case UUID, null for an optional, integral numbers written as
    // doubles or with exponents, and keys this reader does not know.
    const QByteArray text = R"([{"id":"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b","bundleID":"com.example.editor",
        "path":"/Applications/Editor.app","width":8e2,"windowLayer":0.0,"windowID":4242.0,"enabled":true,
        "capturedAt":726842096.5,"futureField":{"x":[1,2]}, "height":null}])";

    auto decoded = decodeSamples(text);

    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 1u);
    // Equal to the full record only if 8e2 became 800, 0.0 became 0 and 4242.0 became 4242, with
    // the unknown keys ignored.
    EXPECT_EQ(decoded->front(), fullSample());
}

TEST(JsonCodingTest, AFailureAnywhereFailsTheWholeList)
{
    const QByteArray good = encode(encodeSample(fullSample()));
    // Builds a list of two records, the first good and the second with one field changed, so a
    // failure after a successful element must still discard both. A null pointer removes the key,
    // while the text "null" stores a JSON null. The value is wrapped in brackets because Qt parses
    // only an object or array at the top level: "1.5" is parsed as [1.5] and element 0 is taken.
    auto withField = [&](const char* key, const char* json) {
        QJsonObject o = encodeSample(fullSample());
        if (json)
            o.insert(QString::fromLatin1(key), QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0));
        else
            o.remove(QString::fromLatin1(key));
        return QByteArray("[") + good + "," + encode(o) + "]";
    };

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not JSON", "[{"},
        {"empty bytes", ""},
        {"an object, not an array", good},
        {"an element that is not an object", "[" + good + ",5]"},
        {"a required key missing", withField("bundleID", nullptr)},
        {"a required key null", withField("enabled", "null")},
        {"a number for a string", withField("path", "5")},
        {"a string for an integer", withField("windowID", "\"4242\"")},
        {"a fraction for an integer", withField("windowID", "1.5")},
        {"a negative unsigned", withField("windowID", "-1")},
        {"an unsigned above 32 bits", withField("windowID", "4294967296")},
        {"a fraction for an optional integer", withField("width", "800.5")},
        {"a number for a bool", withField("enabled", "1")},
        {"zero for a bool", withField("enabled", "0")},
        {"a string for a bool", withField("enabled", "\"true\"")},
        {"a string for a date", withField("capturedAt", "\"2024-01-01\"")},
        {"a malformed UUID", withField("id", "\"6F1C2A3B\"")},
        {"a braced UUID", withField("id", "\"{6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B}\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Going through the same decoder as the successful tests shows that the changed field, not
        // the helper, causes the refusal.
        EXPECT_FALSE(decodeSamples(c.bytes).has_value());
    }

    // An empty list is a list, not a failure.
    auto empty = decodeSamples("[]");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(JsonCodingTest, IntegerReadsAreRangeChecked)
{
    struct Case {
        const char* json;
        // An empty expectation means that the read must fail for that type, not that the key is
        // absent.
        std::optional<int64_t> asInt64;
        std::optional<uint16_t> asUInt16;
        std::optional<uint64_t> asUInt64;
    };
    // The values sit on the borders of the types: 65535 fits 16 bits and 65536 does not.
    // 18446744073709549568 is 2^64 - 2048, the largest double below 2^64, so it fits uint64_t
    // without rounding up out of range.
    const Case cases[] = {
        {"2", 2, 2, 2},
        {"2.0", 2, 2, 2},
        {"-3", -3, std::nullopt, std::nullopt},
        {"65535", 65535, 65535, 65535},
        {"65536", 65536, std::nullopt, 65536},
        {"-9223372036854775808", INT64_MIN, std::nullopt, std::nullopt},
        {"9223372036854775807", INT64_MAX, std::nullopt, uint64_t(INT64_MAX)},
        {"18446744073709549568", std::nullopt, std::nullopt, 18446744073709549568ull},
        {"1e300", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonObject o = QJsonDocument::fromJson(QByteArray(R"({"n":)") + c.json + "}").object();
        // One reader for each type, since a failure stays with its reader: 65536 fails as uint16_t
        // and must still be read as uint64_t.
        ObjectReader a(o), b(o), d(o);
        EXPECT_EQ(a.optionalInteger<int64_t>(QStringLiteral("n")), c.asInt64);
        // An absent key also gives an empty optional, so ok() is what shows that an out-of-range
        // number counts as an error.
        EXPECT_EQ(a.ok(), c.asInt64.has_value());
        EXPECT_EQ(b.optionalInteger<uint16_t>(QStringLiteral("n")), c.asUInt16);
        EXPECT_EQ(d.optionalInteger<uint64_t>(QStringLiteral("n")), c.asUInt64);
    }
}

TEST(JsonCodingTest, RecordChecksOfTheirOwnFailTheList)
{
    // A stored enumeration text the record does not know fails like a wrong type.
    auto decodeMatch = [](ObjectReader& r) {
        QString match = r.string(QStringLiteral("titleMatch"));
        // The text is judged only if it was read, so a missing or mistyped key is not also
        // reported as an unknown value.
        if (r.ok() && match != QLatin1String("equal") && match != QLatin1String("contains"))
            r.fail(QStringLiteral("titleMatch"), QStringLiteral("unknown value"));
        return match;
    };
    QString why;
    EXPECT_FALSE(decodeList<QString>(R"([{"titleMatch":"equal"},{"titleMatch":"fuzzy"}])", decodeMatch, &why));
    // Elements are counted from 0, so the second one is element 1; the key and the reason follow.
    EXPECT_EQ(why, QStringLiteral("element 1: titleMatch: unknown value"));
    EXPECT_EQ(decodeList<QString>(R"([{"titleMatch":"contains"}])", decodeMatch),
              std::optional<std::vector<QString>>(std::vector<QString>{QStringLiteral("contains")}));
}

TEST(JsonCodingTest, SingleObjectsDecodeAlone)
{
    const QByteArray one = encode(encodeSample(fullSample()));
    EXPECT_EQ(decodeObject<Sample>(one, decodeSample), fullSample());
    // A list holding one good record is still not an object, so it is refused here although
    // decodeList would take it.
    EXPECT_FALSE(decodeObject<Sample>("[" + one + "]", decodeSample).has_value());
    EXPECT_FALSE(decodeObject<Sample>(R"({"id":"x"})", decodeSample).has_value());
}

} // namespace
} // namespace velmor::json
