// The per-app window inventory: `dump inventory pid=N [snapshot] [scan]` builds one app's inventory
// now, on the app's inventory queue; `inventory request|refresh|all` drive the requests the switcher
// and the window monitor make, whose results print when a later `settle` or `advance` delivers them.

#include "inventory/SkyLight.h"
#include "scenario/OutputLine.h"
#include "scenario/ValueJson.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScriptError.h"
#include "scenario/ScriptLine.h"

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::scenario {

namespace {

// Builds or requests window inventories through SkyLight and writes them as JSON. The `dump`
// handler works synchronously: it takes the optional snapshot and the repair generation, runs the
// build on the pid's queue and fills the line it was given. The `inventory` handler only passes
// requests on; for `request` and `all` a callback writes a line of its own when the result
// arrives. Both go through the same conversion, so the field names agree.
QJsonObject windowJson(const SkyLight::OtherSpaceWindow& window)
{
    QJsonObject out{{"windowID", static_cast<qint64>(window.windowID)}, {"title", window.title}};
    // The key is left out when the state is unknown, so a missing key differs from false.
    if (window.axMinimized) out.insert(key("axMinimized"), *window.axMinimized);
    return out;
}

QJsonArray windowsJson(const std::vector<SkyLight::OtherSpaceWindow>& windows)
{
    QJsonArray out;
    for (const auto& w : windows) out.append(windowJson(w));
    return out;
}

// The inventory with its own field names.
QJsonObject inventoryJson(const SkyLight::OtherSpaceInventory& inventory)
{
    QJsonArray ghosts;
    // QJsonValue has no unsigned constructor; widening to qint64 keeps IDs above 2147483647
    // positive.
    for (uint32_t wid : inventory.ghostWindowIDs) ghosts.append(static_cast<qint64>(wid));
    return {{"windows", windowsJson(inventory.windows)},
            {"unresolvedWindows", windowsJson(inventory.unresolvedWindows)},
            {"ghostWindowIDs", ghosts},
            {"hasRetryableUnresolved", inventory.hasRetryableUnresolved},
            {"isAuthoritative", inventory.isAuthoritative}};
}

// Spreads the inventory's fields over the line itself instead of nesting them. QJsonObject
// iterates in key order, so `ghostWindowIDs` comes first and `windows` last.
void addInventory(OutputLine& out, const SkyLight::OtherSpaceInventory& inventory)
{
    const QJsonObject fields = inventoryJson(inventory);
    for (auto it = fields.begin(); it != fields.end(); ++it) out.add(it.key(), it.value());
}

int32_t pidOf(const ScriptLine& line) { return static_cast<int32_t>(line.integer(key("pid"))); }

const DumpRegistrar inventoryDump("inventory", [](ScenarioContext&, const ScriptLine& line, OutputLine& out) {
    line.allowOnly({key("pid")}, {key("snapshot"), key("scan")}, 1);
    const int32_t pid = pidOf(line);
    const bool scan = line.hasWord(key("scan"));
    std::optional<SkyLight::GlobalWindowSnapshot> snapshot;
    if (line.hasWord(key("snapshot"))) snapshot = SkyLight::globalWindowSnapshotSync();
    // Read before the build is queued, so the build receives the generation as of this moment.
    const uint64_t generation = SkyLight::repairGeneration(pid);
    dispatch::Queue queue;
    {
        // The lock covers only the queue lookup. Holding it through the wait below could deadlock
        // with queued work that takes the same lock.
        std::lock_guard lock(SkyLight::lock());
        queue = SkyLight::inventoryQueue(pid);
    }
    // Capturing locals by reference works because the call waits for the result; without a
    // snapshot the build gets a null pointer.
    const SkyLight::OtherSpaceInventory inventory = queue.syncResult(
        [&] { return SkyLight::buildInventory(pid, generation, scan, snapshot ? &*snapshot : nullptr); });
    out.add(key("pid"), pid);
    addInventory(out, inventory);
});

const CommandRegistrar inventoryCommand("inventory", [](ScenarioContext& ctx, const ScriptLine& line) {
    const QString op = line.subcommand({key("request"), key("refresh"), key("all")});
    if (op == QLatin1String("request")) {
        line.allowOnly({key("pid")}, {}, 1);
        const int32_t pid = pidOf(line);
        // The pid is captured by value because this handler's locals may be gone when the result
        // arrives; the context must outlive the request.
        SkyLight::requestInventory(pid, [&ctx, pid](SkyLight::OtherSpaceInventory inventory) {
            OutputLine out(key("inventory"));
            out.add(key("op"), key("request")).add(key("pid"), pid);
            addInventory(out, inventory);
            ctx.write(out);
        });
    } else if (op == QLatin1String("refresh")) {
        line.allowOnly({key("pid")}, {}, 1);
        SkyLight::requestInventoryRefresh(pidOf(line));
    } else {
        line.allowOnly({key("pids")}, {key("snapshot")}, 1);
        std::vector<int32_t> pids;
        for (int64_t pid : line.integerList(key("pids"))) pids.push_back(static_cast<int32_t>(pid));
        // Shared ownership lets the snapshot outlive this handler. The pointer stays empty without
        // the `snapshot` word or when the capture yields nothing.
        SkyLight::SnapshotPtr snapshot;
        if (line.hasWord(key("snapshot"))) {
            if (auto taken = SkyLight::globalWindowSnapshotSync())
                snapshot = std::make_shared<const SkyLight::GlobalWindowSnapshot>(std::move(*taken));
        }
        SkyLight::inventories(pids, snapshot, [&ctx](std::map<int32_t, SkyLight::OtherSpaceInventory> values) {
            // JSON keys are strings and sort as text, so pid 1000 is listed before pid 200.
            QJsonObject byPid;
            for (const auto& [pid, inventory] : values) byPid.insert(QString::number(pid), inventoryJson(inventory));
            OutputLine out(key("inventory"));
            out.add(key("op"), key("all")).add(key("inventories"), byPid);
            ctx.write(out);
        });
    }
});

} // namespace

} // namespace velmor::scenario
