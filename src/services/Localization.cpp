/*
 * Translates interface texts by looking the source text up in a per-language table merged from
 * JSON files. The stored choice is read into LocalizationState once, while a system choice is
 * resolved against the preferred languages each time it is needed. L() first tries the cached
 * choice and table under one lock, then takes the slower path that may read defaults and files.
 * That lock isn't recursive, so it must be released before calling a helper that takes it.
 */
#include "services/Localization.h"

#include "platform/defaults/Defaults.h"
#include "platform/system/System.h"
#include "services/AppServices.h"
#include "services/LocalizationState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmor {

LocalizationState& LocalizationState::shared() { return AppServices::current().shared<LocalizationState>(); }

namespace {

struct LanguageRow {
    AppLanguage language;
    const char* raw;
    const char16_t* name;
};

// The first row doubles as row()'s fallback, and allAppLanguages() returns the languages in this
// order.
const LanguageRow kLanguages[] = {
    {AppLanguage::system, "system", u"跟随系统"}, {AppLanguage::zhHans, "zh-Hans", u"简体中文"},
    {AppLanguage::zhHant, "zh-Hant", u"繁體中文"}, {AppLanguage::en, "en", u"English"},
    {AppLanguage::fr, "fr", u"Français"},         {AppLanguage::ru, "ru", u"Русский"},
    {AppLanguage::es, "es", u"Español"},          {AppLanguage::ar, "ar", u"العربية"},
    {AppLanguage::ko, "ko", u"한국어"},            {AppLanguage::ja, "ja", u"日本語"},
};

// Prefixes of the preferred languages, tested in this order.
const std::pair<const char*, AppLanguage> kSystemPrefixes[] = {
    {"zh-hant", AppLanguage::zhHant}, {"zh-tw", AppLanguage::zhHant}, {"zh-hk", AppLanguage::zhHant},
    {"zh-mo", AppLanguage::zhHant},   {"zh", AppLanguage::zhHans},    {"fr", AppLanguage::fr},
    {"ru", AppLanguage::ru},          {"es", AppLanguage::es},        {"ar", AppLanguage::ar},
    {"ko", AppLanguage::ko},          {"ja", AppLanguage::ja},        {"en", AppLanguage::en},
};

const LanguageRow& row(AppLanguage language)
{
    for (const LanguageRow& r : kLanguages)
        if (r.language == language) return r;
    return kLanguages[0];
}

// The folder of a language's files: inside "Localization" of the resources, else at their top.
std::optional<QString> languageFolder(AppLanguage language)
{
    const QString resources = system::resourcesDirectory();
    if (resources.isEmpty()) return std::nullopt;
    const QString name = rawValue(language) + QStringLiteral(".lproj");
    const QString nested = QDir(resources).filePath(QStringLiteral("Localization/") + name);
    // A nested folder hides a top-level one of the same name; the two are not merged.
    if (QFileInfo(nested).isDir()) return nested;
    const QString top = QDir(resources).filePath(name);
    if (QFileInfo(top).isDir()) return top;
    return std::nullopt;
}

// Every member of the object must be a string, or the file adds nothing.
std::optional<LocalizationTable> readTableFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return decodeLocalizationTable(file.readAll());
}

LocalizationTable loadTable(AppLanguage language)
{
    // Stays empty when the language has no folder, so L() then shows the source texts.
    LocalizationTable table;
    const std::optional<QString> folder = languageFolder(language);
    if (!folder) return table;
    // Files merge in name order; a text found in several files takes the last file's value.
    const QFileInfoList entries = QDir(*folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // suffix() is the part after the last dot and the match is case-sensitive, so "a.b.json"
        // counts and "a.JSON" doesn't.
        if (entry.suffix() != QStringLiteral("json")) continue;
        const std::optional<LocalizationTable> part = readTableFile(entry.filePath());
        if (!part) continue;
        // insert() replaces the value of an existing key, which is what lets later files win.
        for (auto it = part->begin(); it != part->end(); ++it) table.insert(it.key(), it.value());
    }
    return table;
}

} // namespace

std::optional<LocalizationTable> decodeLocalizationTable(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    LocalizationTable table;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One non-string member rejects the whole file: {"a":"b","n":1} yields none, not a table
        // with just "a".
        if (!it.value().isString()) return std::nullopt;
        table.insert(it.key(), it.value().toString());
    }
    return table;
}

QString rawValue(AppLanguage language) { return QString::fromLatin1(row(language).raw); }

std::optional<AppLanguage> appLanguageFromRaw(const QString& raw)
{
    // The match is exact, so "EN" or a bare "zh" gives none.
    for (const LanguageRow& r : kLanguages)
        if (raw == QLatin1String(r.raw)) return r.language;
    return std::nullopt;
}

const std::vector<AppLanguage>& allAppLanguages()
{
    static const std::vector<AppLanguage> all = [] {
        std::vector<AppLanguage> out;
        for (const LanguageRow& r : kLanguages) out.push_back(r.language);
        return out;
    }();
    return all;
}

QString displayName(AppLanguage language)
{
    const QString name = QString::fromUtf16(row(language).name);
    // Only the system row's name is translated; the others appear in their own language and
    // script.
    return language == AppLanguage::system ? L(name) : name;
}

AppLanguage currentAppLanguage()
{
    LocalizationState& state = LocalizationState::shared();
    {
        std::lock_guard guard(state.lock);
        if (state.chosen) return *state.chosen;
    }
    // Read without holding the lock; a missing or unknown stored value counts as system.
    const AppLanguage stored =
        appLanguageFromRaw(defaults::string(QStringLiteral("app.language")).value_or(QString())).value_or(AppLanguage::system);
    std::lock_guard guard(state.lock);
    // setLanguage() may have filled this while the defaults were being read; its newer choice must
    // not be overwritten by the older value.
    if (!state.chosen) state.chosen = stored;
    return *state.chosen;
}

AppLanguage resolvedSystemLanguage()
{
    for (const QString& preferred : system::preferredLanguages()) {
        const QString code = preferred.toLower();
        // The order of the preferred languages wins over the table's: "de-DE", "fr-FR" gives
        // French. Within one code the specific Chinese prefixes are tested before "zh", so
        // "zh-Hant-TW" gives zhHant and "zh-Hans-CN" falls through to zhHans.
        for (const auto& [prefix, language] : kSystemPrefixes)
            if (code.startsWith(QLatin1String(prefix))) return language;
    }
    return AppLanguage::en;
}

AppLanguage effectiveAppLanguage()
{
    const AppLanguage chosen = currentAppLanguage();
    return chosen == AppLanguage::system ? resolvedSystemLanguage() : chosen;
}

bool isRightToLeft() { return effectiveAppLanguage() == AppLanguage::ar; }

void applyAppleLanguagesOverride()
{
    const AppLanguage chosen = currentAppLanguage();
    if (chosen == AppLanguage::system) {
        // Removing the key drops an override left by an earlier choice, so the system's own
        // language order applies again.
        defaults::remove(QStringLiteral("AppleLanguages"));
        return;
    }
    // English comes second, for whatever has no resources in the chosen language.
    defaults::set(QStringLiteral("AppleLanguages"),
                  platform::Value(platform::ValueArray{platform::Value(rawValue(chosen)), platform::Value(QStringLiteral("en"))}));
}

std::shared_ptr<const LocalizationTable> localizationTable(AppLanguage language)
{
    LocalizationState& state = LocalizationState::shared();
    {
        std::lock_guard guard(state.lock);
        if (auto it = state.tables.find(language); it != state.tables.end()) return it->second;
    }
    // Files are read without the lock, so a slow load doesn't block L() on other threads.
    auto loaded = std::make_shared<const LocalizationTable>(loadTable(language));
    std::lock_guard guard(state.lock);
    // Two threads may load the same table; the first one stored serves both.
    auto [it, inserted] = state.tables.emplace(language, std::move(loaded));
    return it->second;
}

QString L(const QString& source)
{
    // The common case costs one lock and one lookup: a concrete choice whose table is loaded.
    {
        LocalizationState& state = LocalizationState::shared();
        std::unique_lock guard(state.lock);
        if (state.chosen && *state.chosen != AppLanguage::system) {
            // Source texts are already Simplified Chinese, so no table is needed for it.
            if (*state.chosen == AppLanguage::zhHans) return source;
            if (auto it = state.tables.find(*state.chosen); it != state.tables.end()) {
                const LocalizationTable& table = *it->second; // tables are never released
                // The const table can be searched unlocked, which keeps the lock short.
                guard.unlock();
                auto found = table.constFind(source);
                return found == table.constEnd() ? source : found.value();
            }
        }
    }
    // Reached while the choice is not cached yet, is system, or has no loaded table. The lock is
    // released by now, as the calls below take it again.
    const AppLanguage language = effectiveAppLanguage();
    if (language == AppLanguage::zhHans) return source;
    const std::shared_ptr<const LocalizationTable> table = localizationTable(language);
    auto it = table->constFind(source);
    return it == table->constEnd() ? source : it.value();
}

} // namespace velmor
