/*
 * Finds out which apps the Dock holds and in what order. loadPersistentApps takes the order from
 * the Dock's preferences; loadLiveOrderedApps takes it from the titles in the Dock's accessibility
 * list and uses the preferences to turn each title into an app. Both put the Finder first when it
 * exists and list a bundle identifier once. A result of none means the source could not be read,
 * which callers must keep apart from a short list.
 */
#include "launcher/DockBarApp.h"

#include "platform/ax/Accessibility.h"
#include "platform/ax/Constants.h"
#include "platform/system/PreferencesDomain.h"
#include "platform/system/System.h"
#include "platform/workspace/Bundle.h"
#include "platform/workspace/Files.h"
#include "platform/workspace/Workspace.h"

#include <QDir>
#include <QUrl>

#include <map>
#include <set>

namespace velmor {

namespace {

using platform::Value;

// The same text serves two purposes: this one names the preferences domain, the next one the
// running process.
const QString kDockDomain = QStringLiteral("com.apple.dock");
const QString kDockBundleID = QStringLiteral("com.apple.dock");
const QString kFinderBundleID = QStringLiteral("com.apple.finder");
const QString kFinderPath = QStringLiteral("/System/Library/CoreServices/Finder.app");

// The string under key when it is one and not empty.
std::optional<QString> nonEmptyString(const Value& dict, const char* key)
{
    auto s = dict[key].asString();
    if (!s || s->isEmpty()) return std::nullopt;
    return s;
}

// The last resort for a name: a display name of "Foo.app" becomes "Foo".
QString nameFromPath(const QString& path)
{
    return workspace::files::displayName(path).remove(QStringLiteral(".app"));
}

// The "tile-data" of every kept app, in file order; none when the preferences cannot be read.
std::optional<std::vector<Value>> persistentTiles()
{
    system::PreferencesDomain dock = system::preferences(kDockDomain);
    // Only a failed synchronisation counts as unreadable. Readable preferences without a
    // "persistent-apps" array give an empty vector, and items without a "tile-data" dictionary are
    // passed over.
    if (!dock.synchronize()) return std::nullopt;
    std::vector<Value> tiles;
    const Value items = dock.copyAppValue(QStringLiteral("persistent-apps"));
    if (const platform::ValueArray* array = items.asArray()) {
        for (const Value& item : *array) {
            const Value& tile = item["tile-data"];
            if (tile.asDict()) tiles.push_back(tile);
        }
    }
    return tiles;
}

// Searches depth first, the element itself before its children, and returns the first list met.
// levelsBelow limits the descent: 0 tests this element alone. Children that cannot be read end
// their own branch, while the search goes on with the siblings.
std::optional<ax::Element> findList(const ax::Element& element, int levelsBelow)
{
    if (ax::copyAttribute(element, ax::kAXRoleAttribute).value.asString() == ax::kAXListRole) return element;
    if (levelsBelow == 0) return std::nullopt;
    const ax::AttributeResult children = ax::copyAttribute(element, ax::kAXChildrenAttribute);
    const platform::ValueArray* array = children.ok() ? children.value.asArray() : nullptr;
    if (!array) return std::nullopt;
    for (const Value& child : *array) {
        if (auto childElement = child.asElement()) {
            if (auto found = findList(*childElement, levelsBelow - 1)) return found;
        }
    }
    return std::nullopt;
}

} // namespace

// Supplies the Finder from its fixed system path instead of from a tile. None when no bundle
// exists there.
std::optional<DockBarApp> DockBarApp::finderEntry()
{
    const QString path = system::systemPath(kFinderPath);
    if (!workspace::files::exists(path)) return std::nullopt;
    DockBarApp finder{QString(), kFinderBundleID, path};
    const auto running = workspace::runningApplications(kFinderBundleID);
    if (!running.empty()) {
        if (auto name = running.front().localizedName()) finder.name = *name;
    }
    // The name is still null when no running Finder supplied one; the bundle is asked next, its
    // localized display name first.
    if (finder.name.isNull()) {
        const auto bundle = workspace::Bundle::open(path);
        if (auto name = bundle ? bundle->localizedInfoValue(QStringLiteral("CFBundleDisplayName")).asString() : std::nullopt)
            finder.name = *name;
        else if (auto bundleName = bundle ? bundle->infoValue(QStringLiteral("CFBundleName")).asString() : std::nullopt)
            finder.name = *bundleName;
        else
            finder.name = QStringLiteral("Finder");
    }
    return finder;
}

// Turns one tile into an app, or into none as soon as a required part is missing: a usable path,
// an existing bundle, an identifier. The name can't fail, as it ends in a fallback.
std::optional<DockBarApp> DockBarApp::app(const Value& tileData)
{
    // 1: a file URL of an ".app" bundle.
    const auto urlString = tileData["file-data"]["_CFURLString"].asString();
    if (!urlString) return std::nullopt;
    // Strict parsing makes a malformed URL invalid where Qt's default mode would try to repair it.
    const QUrl url(*urlString, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (path.isEmpty() || QFileInfo(path).suffix() != QLatin1String("app")) return std::nullopt;
    path = QDir::cleanPath(path);
    // 2, 3
    if (!workspace::files::exists(path)) return std::nullopt;
    const std::optional<workspace::Bundle> bundle = workspace::Bundle::open(path);
    // 4
    std::optional<QString> bundleID = nonEmptyString(tileData, "bundle-identifier");
    // The tile's own identifier wins and the bundle only fills in. Without either the tile is
    // dropped, because the identifier is what entries are told apart by.
    if (!bundleID && bundle) bundleID = bundle->bundleIdentifier();
    if (!bundleID || bundleID->isEmpty()) return std::nullopt;
    // 5
    DockBarApp app{QString(), *bundleID, path};
    // loadLiveOrderedApps looks apps up by this name, so the order of the sources also decides
    // which Dock title finds the tile.
    if (auto label = nonEmptyString(tileData, "file-label")) app.name = *label;
    else if (auto display = bundle ? bundle->infoValue(QStringLiteral("CFBundleDisplayName")).asString() : std::nullopt)
        app.name = *display;
    else if (auto name = bundle ? bundle->infoValue(QStringLiteral("CFBundleName")).asString() : std::nullopt)
        app.name = *name;
    else
        app.name = nameFromPath(path);
    return app;
}

std::optional<std::vector<DockBarApp>> DockBarApp::loadPersistentApps()
{
    const std::optional<std::vector<Value>> tiles = persistentTiles();
    if (!tiles) return std::nullopt;
    std::vector<DockBarApp> out;
    std::set<QString> seen;
    if (auto finder = finderEntry()) {
        seen.insert(finder->bundleID);
        out.push_back(std::move(*finder));
    }
    for (const Value& tile : *tiles) {
        auto app = DockBarApp::app(tile);
        // insert reports false for an identifier already seen, so the first tile of an app keeps
        // its place and a Finder tile adds nothing to the entry above.
        if (!app || !seen.insert(app->bundleID).second) continue;
        out.push_back(std::move(*app));
    }
    return out;
}

std::optional<ax::Element> DockBarApp::dockListElement()
{
    // Without the accessibility permission the Dock's elements cannot be read; none is returned
    // here and requestSync turns to the preferences.
    if (!ax::isProcessTrusted()) return std::nullopt;
    const auto docks = workspace::runningApplications(kDockBundleID);
    if (docks.empty()) return std::nullopt;
    // Looks at the application element and up to four levels below it.
    return findList(ax::createApplication(docks.front().processIdentifier()), 4);
}

std::optional<std::vector<QString>> DockBarApp::liveTitles()
{
    const std::optional<ax::Element> list = dockListElement();
    if (!list) return std::nullopt;
    const ax::AttributeResult children = ax::copyAttribute(*list, ax::kAXChildrenAttribute);
    const platform::ValueArray* array = children.ok() ? children.value.asArray() : nullptr;
    if (!array) return std::nullopt;
    std::vector<QString> titles;
    for (const Value& child : *array) {
        const auto element = child.asElement();
        if (!element) return std::nullopt; // not an array of elements
        const ax::AttributeResult title = ax::copyAttribute(*element, ax::kAXTitleAttribute);
        // An item without a readable title is left out and the rest still count.
        if (auto text = title.ok() ? title.value.asString() : std::nullopt) titles.push_back(*text);
    }
    return titles;
}

// Both sources are needed: the titles give the order, the tiles give identifier and path. With
// tiles A and B and live titles B, C, A, the result is the Finder, B, A; C has no tile, as with an
// app that is merely running, and drops out.
std::optional<std::vector<DockBarApp>> DockBarApp::loadLiveOrderedApps()
{
    const std::optional<std::vector<QString>> titles = liveTitles();
    if (!titles) return std::nullopt;
    const std::optional<std::vector<Value>> tiles = persistentTiles();
    if (!tiles) return std::nullopt;

    // Name → app; a later entry of the same name replaces the earlier one.
    std::map<QString, DockBarApp> byName;
    const std::optional<DockBarApp> finder = finderEntry();
    if (finder) byName[finder->name] = *finder;
    for (const Value& tile : *tiles) {
        if (auto app = DockBarApp::app(tile)) byName[app->name] = std::move(*app);
    }

    std::vector<DockBarApp> out;
    std::set<QString> seen;
    if (finder) {
        seen.insert(finder->bundleID);
        out.push_back(*finder);
    }
    for (const QString& title : *titles) {
        auto it = byName.find(title);
        // Skips titles that match no tile as well as apps already listed, the Finder's own title
        // among them.
        if (it == byName.end() || !seen.insert(it->second.bundleID).second) continue;
        out.push_back(it->second);
    }
    return out;
}

} // namespace velmor
