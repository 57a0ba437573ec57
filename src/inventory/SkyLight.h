#pragma once
// The window inventory's layer over the window server: static functions over one set of tables
// behind one lock, with no instances. The tables live in the composition root (SkyLightState), so a
// test's root starts them empty.
//
// Threads: any. The lock (SkyLight::lock()) is held only for table work, never across a
// window-server or accessibility call. Private window-server calls run on the serial queue
// "com.vorn.skyLight.cgs": synchronously from other queues, inline when already on it. Work for one
// app runs on that app's inventory queue; per-process generations drop results computed before a
// purge. Time stamps are dispatch::uptime() seconds.
//
// Concerns: SkyLightCore.cpp (statics, Space and tag queries, queues, generations, graces),
// SkyLight+ElementResolution.cpp (element cache, registration, brute force), SkyLight+Focus.cpp
// (element cache accessors, the bad-element handler and the cross-Space focus),
// SkyLight+Inventory.cpp (the global snapshot), SkyLight+Capture.cpp (window pictures),
// SkyLight+Verdicts.cpp (keep-or-remove, zombie and close-death verdicts, the close blacklist),
// SkyLight+Residue.cpp (ordered-out residue), SkyLight+Zombies.cpp (the zombie scan),
// SkyLight+InventoryBuilder.cpp and SkyLight+InventoryRequests.cpp (the per-app inventory).

#include "inventory/SkyLightLock.h"
#include "platform/Value.h"
#include "platform/ax/Element.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/windowserver/Constants.h"
#include "platform/windowserver/ProcessSerialNumber.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmor {

struct SkyLightState;

class SkyLight {
public:
    SkyLight() = delete;

    // --- Shared types ---

    // A window's identity: the key of every per-window table.
    struct WindowKey {
        int32_t pid = 0;
        uint32_t windowID = 0;
        bool operator==(const WindowKey&) const = default;
    };

    enum class WindowLiveness { alive, dead, unknown };

    // The Spaces of a window surface, sorted ascending by the element resolution.
    struct SurfaceFingerprint {
        std::vector<uint64_t> spaces;
        bool operator==(const SurfaceFingerprint&) const = default;
    };

    // Consecutive brute-force sweeps that did not find a window under one fingerprint.
    struct FailedRootScan {
        SurfaceFingerprint fingerprint;
        int64_t attempts = 0;
        double lastAttemptAt = 0; // uptime of the last counted sweep or of the last reset
        bool operator==(const FailedRootScan&) const = default;
    };

    // A window-list entry: a dictionary with the kCGWindow… keys.
    using WindowInfo = platform::Value;

    // One window of an app's inventory.
    struct OtherSpaceWindow {
        uint32_t windowID = 0;
        QString title;             // kCGWindowName, or empty
        WindowInfo cgWindowInfo;   // the entry as listed
        std::optional<bool> axMinimized;
        bool operator==(const OtherSpaceWindow&) const = default;
    };

    struct SpaceCandidate {
        OtherSpaceWindow window;
        SurfaceFingerprint fingerprint;
        bool onNormalDesktop = false;
        bool operator==(const SpaceCandidate&) const = default;
    };

    // Where a process's next sweep starts, and its windows' failure records.
    struct PIDScanState {
        uint64_t cursor = 0;
        std::map<uint32_t, FailedRootScan> failures;
        bool operator==(const PIDScanState&) const = default;
    };

    struct FocusRecord {
        double at = 0;
        bool unminimize = false;
        bool operator==(const FocusRecord&) const = default;
    };

    struct RaiseFailure {
        int64_t count = 0;
        double firstAt = 0;
        bool operator==(const RaiseFailure&) const = default;
    };

    struct ZombieBruteForceState {
        uint64_t cursor = 0;
        std::set<uint32_t> seenWids;
        std::set<uint32_t> deadWids;
        uint64_t epoch = 0;
        uint64_t runningEpoch = 0;
        uint64_t scanGeneration = 0;
        bool operator==(const ZombieBruteForceState&) const = default;
    };

    struct DeadCandidate {
        uint32_t windowID = 0;
        std::optional<ax::Element> element;
    };

    // One consistent picture of every window, taken on the CGS queue and immutable afterwards.
    struct GlobalWindowSnapshot {
        std::vector<WindowInfo> allInfos;                   // front to back, as listed
        std::unordered_map<uint32_t, WindowInfo> infoByWid; // a later entry replaces an earlier one
        std::set<uint32_t> onScreenIDs;
        std::set<uint64_t> visibleSpaces;                   // the current Space of each display
        std::set<uint64_t> normalDesktopSpaces;             // Spaces of type 0
        std::map<uint64_t, int64_t> spaceIndexes;           // position on its display, from 1
        std::map<uint32_t, std::vector<uint64_t>> spacesByWid; // layer-0 windows only
        std::map<uint32_t, uint64_t> tagsByWid;             // layer-0 windows only; bit 60 = ordered out
        std::map<int32_t, std::set<uint32_t>> widsByPid;
        std::map<int32_t, std::vector<size_t>> entryPositionsByPid; // into allInfos, in list order

        // One app's entries, in list order: a build for one app reads these, not every app's.
        std::vector<WindowInfo> entriesOf(int32_t pid) const;
        // Each window's entry whoever owns it, a later entry replacing an earlier one.
        std::vector<WindowInfo> entriesOfWindows(const std::set<uint32_t>& wids) const;
        bool operator==(const GlobalWindowSnapshot&) const = default;
    };

    // What a build without a snapshot reads from the window server, on the CGS queue. One read serves
    // every build asked for before it began (the panel's re-pull and the refreshes at its close give
    // every app a build at once); a build asked for later reads again.
    struct WindowListFacts {
        std::vector<WindowInfo> entries;
        std::set<uint32_t> onScreen;
        std::set<uint64_t> visibleSpaces;
        std::set<uint64_t> normalDesktops;
        // The Spaces of the windows whose builds were asked for together, read with the list (each
        // window asked about alone, as its build would): those builds need not wait on the CGS queue.
        std::map<uint32_t, std::vector<uint64_t>> spacesByWid;
    };

    // An "AXSize" read: the verdict and the read's error code (0 when it succeeded).
    struct GeometryLiveness {
        WindowLiveness liveness = WindowLiveness::unknown;
        int32_t error = 0;
        bool operator==(const GeometryLiveness&) const = default;
    };

    using ElementMap = std::map<uint32_t, ax::Element>;
    using BadElementHandler = std::function<void(int32_t pid, uint32_t wid)>;

    static constexpr double kUnhideRecoveryGrace = 1.5;
    static constexpr double kHideGrace = 3.0;
    static constexpr double kHideProtection = 12.0;
    static constexpr double kCloseAttemptWindow = 3.0;
    static constexpr double kSweepBudgetMilliseconds = 500.0;
    static constexpr int64_t kMaxSweepAttempts = 3;
    static constexpr double kFailedScanRest = 30.0;
    static constexpr float kMessagingTimeout = 1.0f;

    // --- Statics (SkyLightCore) ---
    static SkyLightState& state();
    static windowserver::ConnectionID mainConnection();
    static dispatch::Queue cgsQueue();
    static dispatch::Queue zombieBruteForceQueue();
    static dispatch::Queue accessibilityCommandsQueue();
    static SkyLightLock& lock();
    static dispatch::Semaphore& bruteForceSemaphore();

    // The CGS-queue rule: fn runs inline when already on the CGS queue, else synchronously on it.
    template <class F>
    static auto onCGSQueue(F&& fn) -> decltype(fn())
    {
        return cgsQueue().syncResult(std::forward<F>(fn));
    }

    // --- Space and tag queries (SkyLightCore) ---
    static std::vector<uint64_t> spacesForWindow(uint32_t wid);                       // CGS queue
    static std::map<uint32_t, std::vector<uint64_t>> spacesByWindow(const std::vector<uint32_t>& wids); // caller's thread
    static std::vector<uint64_t> currentSpaceIDs();                                   // CGS queue
    static std::vector<uint64_t> currentSpaceIDs(const platform::Value& displaySpaces);
    static uint64_t mainDisplayCurrentSpace();                                        // CGS queue for its call
    static std::set<uint64_t> normalDesktopSpaces(const std::optional<platform::Value>& displaySpaces = std::nullopt);
    static std::map<uint64_t, int64_t> spaceIndexes(const std::optional<platform::Value>& displaySpaces = std::nullopt);
    static std::optional<bool> isOnlyOnSpecialSpaces(uint32_t wid, const std::set<uint64_t>& normalDesktopSpaces,
                                                     const std::map<uint32_t, std::vector<uint64_t>>& spacesByWid);
    static std::optional<bool> isSpecialSpaceWindow(uint32_t wid); // CGS queue
    static std::optional<bool> computeSpecialSpaceVerdict(uint32_t wid);
    static std::map<uint32_t, uint64_t> windowTags(const std::vector<uint32_t>& wids); // caller's thread
    static std::set<uint32_t> onScreenWindowIDs();                                    // caller's thread

    // --- Queues and generations (SkyLightCore) ---
    static dispatch::Queue inventoryQueue(int32_t pid); // the caller holds the lock
    static uint64_t repairGeneration(int32_t pid);      // takes the lock itself

    // --- Grace records (SkyLightCore) ---
    static void markUnhidden(int32_t pid);
    static void markHidden(int32_t pid);
    static bool isInUnhideRecoveryGrace(int32_t pid);
    static bool isInHideGrace(int32_t pid);
    static bool isHideProtected(int32_t pid, uint32_t wid);      // the caller holds the lock
    static void recordCloseAttempt(int32_t pid, uint32_t wid);   // the caller holds the lock
    static bool hasRecentCloseAttempt(int32_t pid, uint32_t wid);

    // --- Element resolution (SkyLight+ElementResolution) ---
    static void ensureMessagingTimeout();
    static GeometryLiveness axGeometryLiveness(const ax::Element& element);
    static ElementMap enumerateWindowElements(int32_t pid, const std::set<uint32_t>& wanted);
    static std::pair<ElementMap, uint64_t> bruteForceSweep(int32_t pid, std::set<uint32_t> wanted, uint64_t cursor,
                                                           double budgetMilliseconds);
    static ElementMap bruteForceResolve(int32_t pid, uint64_t generation, const std::vector<SpaceCandidate>& candidates);
    static void registerResolvedElements(int32_t pid, uint64_t generation, const ElementMap& elements);
    static void cacheElement(int32_t pid, uint32_t wid, const ax::Element& element); // the caller holds the lock
    static std::optional<ax::Element> resolveElement(int32_t pid, uint32_t wid, uint64_t generation);
    // resolveElement at the pid's current repair generation, run on (and blocking for) the pid's
    // inventory queue, so it is serialised with the inventory's other work for the app. Not on that queue.
    static std::optional<ax::Element> resolveElementOnInventoryQueue(int32_t pid, uint32_t wid);
    static std::optional<ax::Element> resolveFreshElement(int32_t pid, uint32_t wid, uint64_t generation);
    static void scheduleElementRepair(int32_t pid, uint32_t wid);
    static void repairElement(int32_t pid, uint32_t wid, uint64_t generation);
    static std::optional<WindowInfo> windowInfo(uint32_t wid);
    static WindowLiveness specialSpaceWindowVerdict(int32_t pid, uint32_t wid);
    static void purgeWindow(int32_t pid, uint32_t wid); // the caller holds the lock
    static void revokeRegistration(int32_t pid, uint32_t wid, const QString& reason);
    static void invalidateDeadWindow(int32_t pid, uint32_t wid, const QString& reason);
    static void removeCachedAXElements(int32_t pid);
    // A process quit: every table keyed by its pid drops it, its repair generation and inventory
    // queue once the work already queued for it has finished. Main thread.
    static void forgetProcess(int32_t pid);
    // "AXRole" is "AXWindow", and "AXMinimized" is true or "AXSubrole" is "AXStandardWindow".
    static bool isStandardWindowElement(const ax::Element& element);

    // --- Element cache accessors (SkyLight+Focus) ---
    static std::optional<ax::Element> cachedElement(int32_t pid, uint32_t wid);
    static bool isEvictedBadElement(int32_t pid, uint32_t wid, const ax::Element& element);
    static void evictBadElement(int32_t pid, uint32_t wid, const ax::Element& element);
    // Set by the window monitor; called with neither lock held, from any thread.
    static void setBadElementHandler(BadElementHandler handler);
    static BadElementHandler badElementHandler();

    // --- Cross-Space focus (SkyLight+Focus) ---
    // Brings the window to the front, from another Space too; returns at once and runs the sequence
    // later on the accessibility-commands queue, one at a time in request order. False only when the
    // process has no serial number (nothing queued); a repeat within 1.0 s with the same unminimize
    // flag is swallowed and answers true. Without a crossSpace value it is derived from the Spaces.
    static bool focus(uint32_t windowID, int32_t pid, std::optional<ax::Element> element, bool unminimize,
                      std::optional<bool> crossSpace = std::nullopt);
    // The 256-byte record that makes the window key in its app.
    static QByteArray keyWindowEventRecord(uint32_t wid);
    static void postKeyWindowEvent(windowserver::ProcessSerialNumber psn, uint32_t wid); // CGS queue

    static constexpr double kFocusRepeatWindow = 1.0;
    static constexpr int64_t kRaiseFailureLimit = 3;
    static constexpr double kRaiseFailureSpan = 3.5;
    static constexpr double kSpaceArrivalWatch = 0.8;

    // --- Global snapshot (SkyLight+Inventory) ---
    static std::optional<GlobalWindowSnapshot> makeGlobalWindowSnapshot(); // on the CGS queue
    static std::optional<GlobalWindowSnapshot> globalWindowSnapshotSync(); // any thread

    // --- Capture (SkyLight+Capture) ---
    // The window's picture through the window server's capture, scaled down (never up) to width ×
    // height (see the .cpp for how the two combine). Point size = pixel size. Blocks the caller.
    static std::optional<QImage> captureWindowImage(uint32_t wid, int width, int height, bool lightweight,
                                                    bool exactSize, uint8_t quality);
    // The windows' pictures as the window server reads them, unscaled, in order (none where a window
    // has none): one entry on the CGS queue for all of them, their reads under way together.
    static std::vector<std::optional<QImage>> captureWindowImages(const std::vector<uint32_t>& wids, bool lightweight,
                                                                  uint8_t quality);
    // A picture captureWindowImages read, scaled as captureWindowImage scales its own. Any thread.
    static std::optional<QImage> scaledWindowImage(const QImage& capture, int width, int height, bool exactSize,
                                                   uint8_t quality);

    // "[12, 40]": how the log lines print window numbers.
    static QString widList(const std::set<uint32_t>& wids);

    // --- Verdicts (SkyLight+Verdicts) ---
    // Keep-or-remove, zombie and close-death verdicts, the close blacklist and the surface-absent
    // rule. Synchronous; the monitor and the inventory run them on the CGS queue. Each takes the
    // lock only around its table work, so the caller must not hold it (isBlacklisted excepted).
    static constexpr double kPersistentAbsence = 5.0; // absent from the window server: a zombie
    static constexpr double kLoginResidueAge = 20.0;  // a login residue's single-window listing empty
    static constexpr double kSurfaceAbsentAge = 3.0;  // the switcher hides an absent surface

    static std::set<uint32_t> keepVerdicts(int32_t pid, const std::set<uint32_t>& missing, const ElementMap& elements);
    static std::set<uint32_t> zombieWindows(int32_t pid, const std::set<uint32_t>& ids, const ElementMap& elements);
    static bool closeDeathVerdict(const ax::Element& element, int32_t pid, uint32_t wid, bool missingFromList);
    static bool closeDeathVerdict(int32_t pid, uint32_t wid);
    static std::set<uint32_t> windowServerWindowIDs(int32_t pid);
    static bool isAXMinimized(const ax::Element& element);
    static void blacklistWindow(int32_t pid, uint32_t wid);
    static bool isBlacklisted(int32_t pid, uint32_t wid); // the caller holds the lock
    // True: go on now. False: not now; when a deferred release succeeds, onDeferredRelease runs on main.
    static bool releaseBlacklistedWindow(int32_t pid, uint32_t wid, const ax::Element& element,
                                         std::function<void()> onDeferredRelease);
    static bool releaseBlacklistedWindowSync(int32_t pid, uint32_t wid, const ax::Element& element);
    // present: the windows the window server lists for the app; none: asked here.
    static std::set<uint32_t> surfaceAbsentHideSet(const std::optional<std::set<uint32_t>>& present, int32_t pid,
                                                   const std::set<uint32_t>& windows, const ElementMap& elements);
    // Whether the running app is hidden; an app that does not run is not.
    static bool isAppHidden(int32_t pid);
    // "alive", "dead", "unknown".
    static QString livenessWord(WindowLiveness liveness);
    // A double as the log lines print it: the shortest digits that read back as the same double, in
    // fixed notation with at least one decimal ("800.0", "0.5", "0.0001") between 1e-4 and 1e16, with
    // an exponent outside ("1e-05").
    static QString doubleText(double value);

    // --- Ordered-out residue (SkyLight+Residue) ---
    // Windows the window server lists with a normal layer and size but neither draws nor lists alone.
    static constexpr double kOrderedOutResidueGrace = 5.0;
    using TagMap = std::map<uint32_t, uint64_t>;
    using DeadSetCompletion = std::function<void(std::set<uint32_t> dead)>;

    // The windows residue for 5.0 s or more. prune: forget the app's other windows' records.
    static std::set<uint32_t> orderedOutResidueCheck(int32_t pid, const std::set<uint32_t>& windows,
                                                     const std::vector<WindowInfo>& infos,
                                                     const std::set<uint32_t>& onScreen, const TagMap& tags, bool prune);
    // snapshot null: one is taken on the CGS queue (nothing hidden when that fails).
    static std::set<uint32_t> orderedOutResidueWindows(int32_t pid, const std::set<uint32_t>& windows,
                                                       const GlobalWindowSnapshot* snapshot);
    static std::map<int32_t, std::set<uint32_t>> sweepOrderedOutResidue(
        const std::map<int32_t, std::set<uint32_t>>& windowsByPid, const GlobalWindowSnapshot* snapshot);
    // Ordered out right now, without grace or tables.
    static std::set<uint32_t> immediateOrderedOutWindows(int32_t pid, const std::set<uint32_t>& windows,
                                                         const std::vector<WindowInfo>& infos, const TagMap& tags,
                                                         const std::set<uint32_t>& hiddenExceptions);
    static bool isOrderedOutHit(uint32_t wid, int32_t pid); // CGS queue
    // The windows among wids that isOrderedOutHit() answers true for, all in one turn of the CGS queue.
    static std::set<uint32_t> orderedOutHits(const std::vector<uint32_t>& wids, int32_t pid);
    static bool orderedOutHitOnQueue(uint32_t wid, int32_t pid); // on the CGS queue already
    // Calls completion once, on the calling thread, with the windows found dead.
    static void preActionDeathCheck(const std::vector<DeadCandidate>& windows, int32_t pid,
                                    const DeadSetCompletion& completion);
    // The same on a global queue; completion runs there.
    static void preActionDeathCheckAsync(std::vector<DeadCandidate> windows, int32_t pid, DeadSetCompletion completion);
    // The same for many apps at once: one turn of the CGS queue finds every app's hits, the apps with
    // hits are judged side by side on a global queue, and completion runs once on main with every
    // app's dead windows.
    using DeadCandidatesByApp = std::vector<std::pair<int32_t, std::vector<DeadCandidate>>>;
    static void preActionDeathChecks(DeadCandidatesByApp apps, DeadSetCompletion completion);
    // Which of an app's ordered-out hits are dead: the element decides where there is one.
    static std::set<uint32_t> judgeOrderedOutHits(const std::vector<DeadCandidate>& windows, int32_t pid,
                                                  const std::set<uint32_t>& hits);

    // --- Zombie scan (SkyLight+Zombies) ---
    // Suspect surfaces without an element are searched for in the app's whole element space, one
    // 500 ms sweep after another on the zombie queue; found alive they are registered, not found
    // once the space is exhausted they are zombies.
    static constexpr uint64_t kZombieScanCursorCap = 100000;
    struct ZombieScanGrant {
        uint64_t epoch = 0;
        uint64_t cursor = 0;
        bool operator==(const ZombieScanGrant&) const = default;
    };
    struct ZombieSweepOutcome {
        bool finished = false;
        std::set<uint32_t> declared;
        bool operator==(const ZombieSweepOutcome&) const = default;
    };
    struct InventoryZombies {
        std::set<uint32_t> zombies;
        std::set<uint32_t> exhausted;
        bool operator==(const InventoryZombies&) const = default;
    };

    static void startZombieScan(int32_t pid, uint64_t generation, const std::set<uint32_t>& candidates);
    // The caller holds the lock.
    static std::optional<ZombieScanGrant> beginZombieScan(int32_t pid, uint64_t generation,
                                                          const std::set<uint32_t>& candidates);
    static void runZombieScan(int32_t pid, uint64_t generation, uint64_t epoch, uint64_t cursor); // zombie queue
    // The caller holds the lock.
    static ZombieSweepOutcome finishZombieSweep(int32_t pid, uint64_t epoch, uint64_t generation, uint64_t cursor);
    static void endZombieScan(int32_t pid, uint64_t epoch); // the caller holds the lock
    // Declared zombies still listed for the app and not registered; forgets the others. The caller
    // holds the lock.
    static InventoryZombies zombieWindowsForInventory(int32_t pid, const std::set<uint32_t>& registered,
                                                      const std::set<uint32_t>& present);

    // --- Per-app inventory (SkyLight+InventoryRequests, SkyLight+InventoryBuilder) ---
    // One app's windows that are not on screen: other Spaces, full-screen Spaces, minimized, hidden.
    struct OtherSpaceInventory {
        std::vector<OtherSpaceWindow> windows;           // judged real, in the window server's order, then AX-only ones
        std::vector<OtherSpaceWindow> unresolvedWindows; // on special Spaces, not yet judged (ghosts included)
        bool hasRetryableUnresolved = false;             // another brute force may still resolve some
        std::set<uint32_t> ghostWindowIDs;               // unresolved surfaces unregistered for 5.0 s or more
        // False means no information: the lists are empty and prove nothing about the app's windows.
        bool isAuthoritative = false;
        bool operator==(const OtherSpaceInventory&) const = default;
    };
    using InventoryCompletion = std::function<void(OtherSpaceInventory)>;
    using InventoriesCompletion = std::function<void(std::map<int32_t, OtherSpaceInventory>)>;
    using SnapshotPtr = std::shared_ptr<const GlobalWindowSnapshot>;

    static constexpr double kGhostSurfaceAge = 5.0;
    static constexpr int kInventoryRefreshPasses = 3;
    static constexpr double kInventoryRefreshSpacing = 0.1;

    // Completion on main, exactly once; a result that went stale is delivered as the empty
    // non-authoritative inventory.
    static void requestInventory(int32_t pid, InventoryCompletion completion);
    // Many apps from one snapshot (none: each build asks the window server); completion on main with
    // one entry per distinct pid.
    static void inventories(const std::vector<int32_t>& pids, SnapshotPtr snapshot, InventoriesCompletion completion);
    // A background build that registers, resolves and starts zombie scans; delivers nothing.
    static void requestInventoryRefresh(int32_t pid);
    // The same for many apps at once (a reconcile's apps): one queued turn of the CGS queue reads the
    // window list and their windows' Spaces, then each app's refresh goes to its queue, where its
    // build finds all it needs read and holds no thread waiting on the CGS queue.
    static void requestInventoryRefreshes(const std::vector<int32_t>& pids);
    // On the CGS queue: the list kept from a read begun after askedAt, or a new read kept for the
    // builds asked for before it, with the Spaces of spacesOf's layer-0 windows; none when the
    // window server answered nothing usable.
    static std::shared_ptr<const WindowListFacts> readWindowListFacts(uint64_t askedAt,
                                                                      const std::set<int32_t>& spacesOf = {});

    static void performInventoryRequest(int32_t pid, uint64_t repairGeneration, uint64_t token,
                                        InventoryCompletion completion,
                                        std::optional<uint64_t> askedAt = std::nullopt); // the app's inventory queue
    static void deliverRequestedInventory(int32_t pid, uint64_t repairGeneration, uint64_t token,
                                          const InventoryCompletion& completion, OtherSpaceInventory inventory); // main
    // Raises the inventory generation and answers (the new token, whether a loop may start): not
    // when a loop for this repair generation already runs. The caller holds the lock.
    static std::pair<uint64_t, bool> claimInventoryRefresh(int32_t pid, uint64_t repairGeneration);
    // A pass scheduled after another reads a list of its own (askedAt none).
    static void runInventoryRefresh(int32_t pid, uint64_t repairGeneration, uint64_t token, int passes,
                                    std::optional<uint64_t> askedAt = std::nullopt);
    static void scheduleInventoryRefresh(int32_t pid, uint64_t repairGeneration, uint64_t token, int passes);
    static uint64_t inventoryGeneration(int32_t pid); // 0 when absent; takes the lock

    // The builder: synchronous, on the app's inventory queue, never with the lock held. snapshot
    // null: the window server is asked directly. scanUnresolved: also brute-force unresolved
    // special-Space windows and start zombie scans (background refreshes only).
    // askedAt: windowListReads() when the build was asked for (none: now); a window list read that
    // began after it serves the build.
    static OtherSpaceInventory buildInventory(int32_t pid, uint64_t generation, bool scanUnresolved,
                                              const GlobalWindowSnapshot* snapshot,
                                              std::optional<uint64_t> askedAt = std::nullopt);
    // The window list reads for builds begun so far: a build asked for now needs one begun later.
    static uint64_t windowListReads();
    // The caller holds the lock.
    static std::set<uint32_t> ghostSurfaces(int32_t pid, const std::vector<SpaceCandidate>& candidates, double now);
    static bool isRetryableUnresolved(const SpaceCandidate& candidate, const std::set<uint32_t>& ghosts, int32_t pid,
                                      double now);
};

} // namespace velmor

template <>
struct std::hash<velmor::SkyLight::WindowKey> {
    size_t operator()(const velmor::SkyLight::WindowKey& k) const noexcept
    {
        return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(k.pid)) << 32) | k.windowID);
    }
};
