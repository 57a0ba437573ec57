// The system Dock's preference file, as outside input: whatever bytes the file holds reach the
// property-list checks, libplist, the preference reader with its item rule, and the simulated Dock
// that shows the same file to the live reader. Beside "no crash", it checks that every list the
// checks let through is no deeper and (binary) no larger than they promise.

#include "support/FuzzWorld.h"

#include "launcher/DockBarApp.h"
#include "platform/sim/BundleWriter.h"
#include "platform/system/PropertyList.h"
#include "platform/system/PropertyListGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using namespace velmor;
using system::PropertyListGuard;

struct Shape {
    int depth = 0;
    int64_t nodes = 0;
};

// The depth of containers and the node count of a parsed tree, without recursion.
Shape shapeOf(plist_t root)
{
    Shape shape;
    std::vector<std::pair<plist_t, int>> stack{{root, 1}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        ++shape.nodes;
        const plist_type type = plist_get_node_type(node);
        if (type != PLIST_ARRAY && type != PLIST_DICT) continue;
        shape.depth = std::max(shape.depth, depth);
        if (type == PLIST_ARRAY) {
            const uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) stack.push_back({plist_array_get_item(node, i), depth + 1});
            continue;
        }
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!key) break;
            free(key);
            ++shape.nodes; // the key
            stack.push_back({item, depth + 1});
        }
        free(it);
    }
    return shape;
}

void checkPromises(const QByteArray& bytes)
{
    if (PropertyListGuard::check(bytes) != PropertyListGuard::Verdict::acceptable) return;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return;
    const Shape shape = shapeOf(root);
    plist_free(root);
    const bool binary = bytes.startsWith("bplist00");
    if (shape.depth > PropertyListGuard::kMaxDepth || (binary && shape.nodes > PropertyListGuard::kMaxNodes)) {
        std::fprintf(stderr, "the checks let through a list %d deep with %lld nodes\n", shape.depth,
                     static_cast<long long>(shape.nodes));
        std::abort();
    }
}

// The bundles the seeds' items point at ("file:///tmp/velmor-fuzz-apps/<name>.app/"), so the
// item rule gets past "the path exists" to the bundle. A fixed folder, because the seeds are fixed
// bytes; it is only ever written with the same content.
void writeBundles()
{
    for (const char* name : {"Safari", "Mail", "Notes", "Calendar"}) {
        const QString path = QStringLiteral("/tmp/velmor-fuzz-apps/%1.app").arg(QLatin1String(name));
        sim::BundleWriter::write(path, {QStringLiteral("com.apple.") + QLatin1String(name), QLatin1String(name)});
    }
}

} // namespace

// The bundles, and the shared instances and caches the readers create on first use.
extern "C" void velmorFuzzWarmUp()
{
    writeBundles();
    QDir().mkpath(QFileInfo(fuzz::FuzzWorld::shared().desktop.dockPreferencesPath()).path());
    (void)DockBarApp::loadPersistentApps();
    (void)DockBarApp::loadLiveOrderedApps();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::FuzzWorld& world = fuzz::FuzzWorld::shared();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    checkPromises(bytes);
    QFile file(world.desktop.dockPreferencesPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return 0;
    file.close();
    auto persistent = DockBarApp::loadPersistentApps();
    auto live = DockBarApp::loadLiveOrderedApps();
    (void)persistent;
    (void)live;
    return 0;
}
