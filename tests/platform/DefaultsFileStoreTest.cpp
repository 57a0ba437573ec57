/*
 * Checks a settings store that keeps its entries in one JSON file. The tests write through one
 * FileStore and then open another on the same folder, so what the second one reads can only have
 * come from disk. The fixture gives each test its own temporary folder and collects the lines the
 * platform reports, which is how refused values and unreadable files are noticed. The last test
 * writes through the free set function, which needs the store installed first.
 */
#include "platform/defaults/FileStore.h"

#include "platform/Diagnostics.h"
#include "platform/defaults/MemoryStore.h"
#include "platform/dispatch/VirtualTimeEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace velmor::defaults {
namespace {

using platform::Date;
using platform::ValueArray;
using platform::ValueDict;

// Answers empty bytes for a file that cannot be opened as well as for an empty one, so the result
// alone does not prove that the file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Creates the folders first, since QFile makes none on open. A failed ASSERT leaves this helper
// but not the test that called it, and it needs the void return type to compile.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class DefaultsFileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The sink holds a pointer to this fixture, so TearDown has to take it out before the
        // fixture and its reports are destroyed.
        platform::setReportSink([this](const QString& line) { reports.append(line); });
    }
    void TearDown() override { platform::setReportSink({}); }

    QString defaultsPath() const { return folder.filePath(QStringLiteral("velmor/defaults.json")); }
    QStringList filesBeside() const
    {
        return QDir(folder.filePath(QStringLiteral("velmor"))).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    dispatch::VirtualTimeEnvironment env;
    QTemporaryDir folder;
    QStringList reports;
};

TEST_F(DefaultsFileStoreTest, EveryKindSurvivesTheFile)
{
    // Several of these lose something as a plain JSON number: 25.0 could come back as an integer,
    // 18446744073709551615 fits neither a signed 64-bit integer nor a double exactly, and JSON has
    // no infinity. The byte array states its length, 17, because the constructor would otherwise
    // stop at the zero byte, after 15.
    const std::map<QString, Value> values{
        {QStringLiteral("bool"), Value(true)},
        {QStringLiteral("integer"), Value(-25)},
        {QStringLiteral("integer.whole.double"), Value(25.0)},
        {QStringLiteral("integer.large"), Value(int64_t{1} << 62)},
        {QStringLiteral("integer.unsigned.max"), Value(std::numeric_limits<uint64_t>::max())},
        {QStringLiteral("double"), Value(0.1)},
        {QStringLiteral("double.infinite"), Value(-std::numeric_limits<double>::infinity())},
        {QStringLiteral("string"), Value(QStringLiteral("中文 \"quoted\" /path"))},
        {QStringLiteral("data"), Value(QByteArray("[{\"id\":\"A\\/B\"}]\0\xff", 17))},
        {QStringLiteral("date"), Value(Date{726842096.25})},
        {QStringLiteral("array"), Value(ValueArray{Value("en"), Value(1), Value(ValueArray{})})},
        {QStringLiteral("dictionary"),
         Value(ValueDict{{QStringLiteral("n"), Value(1.5)}, {QStringLiteral("d"), Value(ValueDict{})}})},
    };
    {
        FileStore store(folder.path());
        for (const auto& [key, value] : values) store.set(key, value);
        EXPECT_EQ(store.snapshot(), values);
    }
    FileStore reloaded(folder.path());
    EXPECT_EQ(reloaded.snapshot(), values);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();

    // NaN never equals itself, so it is checked apart.
    reloaded.set(QStringLiteral("double.nan"), Value(std::nan("")));
    auto nan = FileStore(folder.path()).get(QStringLiteral("double.nan"));
    ASSERT_TRUE(nan && nan->kind() == Value::Kind::real);
    EXPECT_TRUE(std::isnan(*nan->asDouble()));
}

TEST_F(DefaultsFileStoreTest, TheSimulatedDesktopsSettingsAreKeptApartFromTheUsers)
{
    // A user's settings as every earlier version wrote them.
    writeAll(defaultsPath(), R"({"velmor.addedApps": {"type": "data", "value": "W10="}})");
    // W10= is Base64 for the two bytes [], so the user's store answers those bytes below, while
    // the simulated store opened on the same folder finds nothing.
    FileStore user(folder.path(), FileStore::kUserFile);
    FileStore simulated(folder.path(), FileStore::kSimulatedFile);
    EXPECT_EQ(user.get(QStringLiteral("velmor.addedApps")), Value(QByteArray("[]")));
    EXPECT_FALSE(simulated.get(QStringLiteral("velmor.addedApps")));

    simulated.set(QStringLiteral("app.dockAutoListen"), Value(true));
    user.set(QStringLiteral("app.language"), Value(QStringLiteral("en")));
    // Fresh stores find one key in the simulated file and two in the user's, so neither write
    // spilled over. Leaving out the file name opens the user's file.
    EXPECT_EQ(FileStore(folder.path(), FileStore::kSimulatedFile).snapshot(),
              (std::map<QString, Value>{{QStringLiteral("app.dockAutoListen"), Value(true)}}));
    EXPECT_EQ(FileStore(folder.path()).snapshot(),
              (std::map<QString, Value>{{QStringLiteral("velmor.addedApps"), Value(QByteArray("[]"))},
                                        {QStringLiteral("app.language"), Value(QStringLiteral("en"))}}));
    EXPECT_EQ(simulated.filePath(), folder.filePath(QStringLiteral("velmor/simulated/defaults.json")));
}

TEST_F(DefaultsFileStoreTest, EntriesCarryTheirType)
{
    FileStore store(folder.path());
    store.set(QStringLiteral("switcher.count"), Value(3));
    store.set(QStringLiteral("switcher.scale"), Value(3.0));
    store.set(QStringLiteral("velmor.addedApps"), Value(QByteArray("[]")));

    // Reads the raw file instead of asking the store. JSON has one kind of number, so 3 and 3.0
    // differ there by the type tag alone.
    const QJsonObject root = QJsonDocument::fromJson(readAll(defaultsPath())).object();
    EXPECT_EQ(root.value(QStringLiteral("switcher.count")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")}, {QStringLiteral("value"), 3}}));
    EXPECT_EQ(root.value(QStringLiteral("switcher.scale")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("double")}, {QStringLiteral("value"), 3.0}}));
    EXPECT_EQ(root.value(QStringLiteral("velmor.addedApps")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("data")}, {QStringLiteral("value"), QStringLiteral("W10=")}}));

    // The number 3.0 is still a double after a reload, so it reads as it was written.
    EXPECT_EQ(FileStore(folder.path()).get(QStringLiteral("switcher.scale")), Value(3.0));
}

TEST_F(DefaultsFileStoreTest, EachWriteReplacesTheFileWhole)
{
    FileStore store(folder.path());
    store.set(QStringLiteral("a"), Value(1));
    const QByteArray before = readAll(defaultsPath());

    // A reader that opened the file before a write keeps reading the complete old file: the write
    // goes to a new file that is renamed over the old one, never into the old one in place.
    QFile reader(defaultsPath());
    // Opened before the two changes and read after them: had the store rewritten the same file in
    // place, this handle would see the new bytes.
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    store.set(QStringLiteral("b"), Value(QString(4096, QLatin1Char('x'))));
    store.remove(QStringLiteral("a"));

    EXPECT_EQ(reader.readAll(), before);
    const auto onDisk = FileStore::decodeFile(readAll(defaultsPath()));
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(*onDisk, store.snapshot());
    EXPECT_EQ(onDisk->count(QStringLiteral("a")), 0u);
    // No temporary file is left behind.
    EXPECT_EQ(filesBeside(), QStringList{QStringLiteral("defaults.json")});
}

TEST_F(DefaultsFileStoreTest, UnreadableFileIsSetAsideAndKept)
{
    struct Case {
        const char* name;
        QByteArray contents;
    };
    // The file must parse, be an object, tag its entries with a known type and hold values that
    // fit the tag. So 1 under bool is refused rather than read as true, and 1.5 under integer is
    // not cut to 1. Entries nested in an array are held to the same rule.
    const Case cases[] = {
        {"not JSON", "{\"app.logEnabled\": {\"type\": \"bool\", \"value\": tr"},
        {"not an object", "[1, 2]"},
        {"an untyped entry", R"({"app.logEnabled": true})"},
        {"a mistyped entry", R"({"app.logEnabled": {"type": "bool", "value": 1}})"},
        {"a fraction tagged integer", R"({"n": {"type": "integer", "value": 1.5}})"},
        {"an unknown type", R"({"n": {"type": "url", "value": "x"}})"},
        {"a bad nested entry", R"({"n": {"type": "array", "value": [{"type": "string", "value": 5}]}})"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the set-aside file and the fresh one of the previous round, because the checks
        // below expect one file and one report per case.
        QDir(folder.filePath(QStringLiteral("velmor"))).removeRecursively();
        reports.clear();
        writeAll(defaultsPath(), c.contents);

        FileStore store(folder.path());
        EXPECT_TRUE(store.snapshot().empty());
        EXPECT_TRUE(store.isPersistent());
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports[0].contains(QStringLiteral("set aside"))) << reports[0].toStdString();

        const QStringList files = filesBeside();
        // A single file means the old one was moved, not copied, and that no new defaults.json
        // appears until something is set.
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(files[0].startsWith(QStringLiteral("defaults.json.unreadable-"))) << files[0].toStdString();
        const QString aside = folder.filePath(QStringLiteral("velmor/") + files[0]);
        EXPECT_EQ(readAll(aside), c.contents);

        // New settings go to a fresh file; the set-aside one stays as it was.
        store.set(QStringLiteral("app.logEnabled"), Value(true));
        EXPECT_EQ(FileStore(folder.path()).get(QStringLiteral("app.logEnabled")), Value(true));
        EXPECT_EQ(readAll(aside), c.contents);
    }
}

TEST_F(DefaultsFileStoreTest, ItemsTheFileCannotHoldAreRefused)
{
    FileStore store(folder.path());
    store.set(QStringLiteral("k"), Value(1));
    // A Size is not a kind the file can hold. The refused set keeps the earlier 1 instead of
    // removing the key, and reports once.
    store.set(QStringLiteral("k"), Value(platform::Size{1, 2}));
    EXPECT_EQ(store.get(QStringLiteral("k")), Value(1));
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(DefaultsFileStoreTest, WritesThroughTheStandardDefaultsReachTheFile)
{
    FileStore file(folder.path());
    MemoryStore global;
    // The standard defaults now point at these two locals, so null is installed again before the
    // locals go out of scope.
    install(&file, &global);
    set(QStringLiteral("switcher.panelTheme"), Value("glass"));
    install(nullptr, nullptr);

    EXPECT_EQ(FileStore(folder.path()).get(QStringLiteral("switcher.panelTheme")), Value("glass"));
}

} // namespace
} // namespace velmor::defaults
