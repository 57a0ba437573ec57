// velmor: the resident app on the simulated desktop or, with --desktop=x11, on the X11 session's
// windows; with --tour DIR, the scripted screenshot tour written into DIR.

#include "app/AppDelegate.h"
#include "app/FontWarmup.h"
#include "app/SubsystemLinks.h"
#include "platform/defaults/FileStore.h"
#include "platform/defaults/MemoryStore.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RealExecutor.h"
#include "platform/screens/QtWindowing.h"
#include "platform/screens/Windowing.h"
#include "platform/sim/DemoWorld.h"
#include "platform/sim/Desktop.h"
#include "platform/system/AllocatorArenas.h"
#include "platform/system/ClipboardPasteboard.h"
#include "platform/system/HostSystem.h"
#include "platform/system/NetworkHttpTransport.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/StartUpFilePages.h"
#include "platform/system/System.h"
#include "platform/workspace/OwnIcon.h"
#include "platform/x11/ClickCatchers.h"
#include "platform/x11/Desktop.h"
#include "platform/x11/EventsBackend.h"
#include "platform/x11/QtRequestFlush.h"
#include "platform/x11/ScreenBackdrop.h"
#include "platform/x11/SessionLanguages.h"
#include "platform/x11/SessionSystem.h"
#include "services/AppLanguage.h"
#include "services/AppLog.h"
#include "services/AppServices.h"
#include "switcher/ThumbnailPrewarm.h"
#include "tour/Tour.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <memory>


using namespace velmor;

namespace {

// A second after the start-up UI prewarm.
constexpr dispatch::Seconds kStartUpFilePagesDelay = ThumbnailPrewarm::kStartupUIPrewarmDelay + 1.0;

// A second start waits this long for the running instance to take its request: that one may still
// be starting on a busy machine.
constexpr std::chrono::milliseconds kHandOverWait{15000};

// A desktop session announces its display through these; without one, Qt's default platform
// would abort on start.
QString displayName()
{
    const QString x11 = qEnvironmentVariable("DISPLAY");
    return x11.isEmpty() ? qEnvironmentVariable("WAYLAND_DISPLAY") : x11;
}
bool hasDisplay() { return !displayName().isEmpty(); }

} // namespace

int main(int argc, char** argv)
{
    system::limitAllocatorArenas(); // before any thread allocates
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    // The command line is read before any Qt application exists, so --help works without a display.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velmor, a keyboard-driven launcher and window switcher."));
    // --help-all is kept for those who know it from other Qt programs; Qt's own options (-platform,
    // …) are not taken here, so it shows the same help.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")));
    parser.addOption(QCommandLineOption(QStringLiteral("help-all"), QStringLiteral("Displays this help as well: no options of Qt's own are taken.")));
    parser.addVersionOption();
    const QCommandLineOption tourOption(QStringLiteral("tour"),
                                        QStringLiteral("Play the scripted tour and write screenshots and the log into <dir>."),
                                        QStringLiteral("dir"));
    const QCommandLineOption loginItemOption(QStringLiteral("login-item"),
                                             QStringLiteral("Started as a login item (stays in the background)."));
    const QCommandLineOption desktopOption(
        QStringLiteral("desktop"),
        QStringLiteral("The windows to act on: sim (a simulated desktop, the default) or x11 (this X11 session's, "
                       "through its EWMH window manager). VELMOR_DESKTOP gives the same choice; the option wins."),
        QStringLiteral("sim|x11"));
    parser.addOption(tourOption);
    parser.addOption(loginItemOption);
    parser.addOption(desktopOption);
    // Without an application object the parser cannot name the program itself.
    const QString usage = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("velmor"));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "velmor: %s\n%s", qPrintable(parser.errorText()), qPrintable(usage));
        return 2;
    }
    // Every word is an option: a stray one (a locale name, a file) would otherwise be ignored unseen.
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty()) {
        std::fprintf(stderr, "velmor: unexpected argument \"%s\"\n%s", qPrintable(stray.front()), qPrintable(usage));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(usage), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("velmor %s\n", qPrintable(system::HostSystem::buildVersion()));
        return 0;
    }
    const QString desktopChoice = parser.isSet(desktopOption) ? parser.value(desktopOption)
                                                              : qEnvironmentVariable("VELMOR_DESKTOP", QStringLiteral("sim"));
    if (desktopChoice != QStringLiteral("sim") && desktopChoice != QStringLiteral("x11")) {
        std::fprintf(stderr, "velmor: unknown desktop \"%s\" (sim or x11)\n", qPrintable(desktopChoice));
        return 2;
    }
    // The tour is scripted against the simulated desktop: only an explicit --desktop=x11 is refused.
    if (parser.isSet(tourOption) && parser.isSet(desktopOption) && desktopChoice == QStringLiteral("x11")) {
        std::fprintf(stderr, "velmor: the tour plays on the simulated desktop only (drop --desktop=x11)\n");
        return 2;
    }
    const bool onX11 = desktopChoice == QStringLiteral("x11") && !parser.isSet(tourOption);
    // Checked before Qt starts, which would abort on a display it cannot reach; never a fallback to
    // simulated windows.
    std::unique_ptr<x11::Desktop> x11Desktop;
    if (onX11) {
        auto opened = x11::Desktop::open();
        if (!opened.desktop) {
            std::fprintf(stderr, "velmor: cannot use the X11 desktop: %s\n", qPrintable(opened.error));
            return 2;
        }
        x11Desktop = std::move(opened.desktop);
    }
    // One Velmor per user and desktop: a second start hands its request to the running one and
    // ends, before it loads anything a display needs. The tour is a batch run beside any other.
    std::unique_ptr<system::SingleInstance> singleInstance;
    if (!parser.isSet(tourOption)) {
        const QString folder = system::SingleInstance::runtimeFolder();
        const QString name = system::SingleInstance::nameFor(onX11 ? QStringLiteral("x11") : QStringLiteral("sim"), displayName());
        system::SingleInstance::Claim claimed = system::SingleInstance::claim(folder, name);
        if (claimed.anotherRuns) {
            // A login start has nothing to ask of the instance that runs already.
            if (parser.isSet(loginItemOption)) return 0;
            QString why;
            if (system::SingleInstance::handOver(folder, name, system::SingleInstance::Request::showMainWindow,
                                                 kHandOverWait, &why))
                return 0;
            std::fprintf(stderr, "velmor: Velmor runs already on this desktop but did not take the request: %s\n", qPrintable(why));
            return 1;
        }
        if (!claimed.instance)
            std::fprintf(stderr, "velmor: %s; a second start will not find this one\n", qPrintable(claimed.error));
        singleInstance = std::move(claimed.instance);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::fprintf(stderr, "velmor: no display found, running offscreen\n");
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmor"));
    QApplication::setWindowIcon(workspace::own::applicationIcon());
    // Qt's raster engine cuts a large fill, picture draw or conversion into strips for its global
    // thread pool and waits for them: a wake-up of a pool thread per strip, dearer than the strip
    // itself for the panel's sizes. One pool thread takes the strips in turn, woken once.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QApplication::setQuitOnLastWindowClosed(false); // resident: closing a window never quits

    if (parser.isSet(tourOption)) return tour::runTour(parser.value(tourOption));

    dispatch::RealExecutor executor;
    defaults::FileStore settings(QString(), x11Desktop ? defaults::FileStore::kUserFile : defaults::FileStore::kSimulatedFile);
    defaults::MemoryStore globalDomain;
    defaults::install(&settings, &globalDomain);

    // The simulated desktop answers every service the X11 desktop does not make real (yet).
    sim::Desktop desktop;
    desktop.recorder().setKeepsEntries(false);
    desktop.install();
    desktop.setQuiet(true);
    if (!x11Desktop) {
        sim::DemoWorld::populate(desktop);
        // The demo speaks the session's language, as the X11 desktop does.
        desktop.setPreferredLanguages(x11::sessionLanguages());
    }
    desktop.setLaunchedAsLoginItem(parser.isSet(loginItemOption));
    desktop.setQuiet(false);
    if (x11Desktop) x11Desktop->install();
    desktop.setTerminateHandler([] { QApplication::quit(); });
    // What stays real on Linux: the clipboard and HTTP.
    system::ClipboardPasteboard pasteboard;
    system::NetworkHttpTransport httpTransport;
    system::installPasteboard(&pasteboard);
    system::installHttpTransport(&httpTransport);

    // What stays real on Linux: our windows, the tray icon, alerts and menus through Qt; the caches
    // folder, the resources beside the binary, the launch event and the login item (an XDG
    // autostart entry) from the host.
    screens::QtWindowing windowing;
    screens::WindowingService* simulatedWindowing = screens::installWindowing(&windowing);
    // On an X11 display, what our windows ask of the server (a fade's opacity frame by frame) goes
    // out before the main loop waits, not with the next event that happens to come in.
    x11::QtRequestFlush qtRequestFlush;
    // On X11 our key panels take the keyboard from the connection that holds the hot keys, and
    // our windows that only take clicks are input-only windows of that connection; without a
    // compositing manager our clear windows are cut to what they draw.
    if (x11Desktop) {
        windowing.setKeyboardHolder(&x11Desktop->events());
        windowing.setClickCatcher(&x11Desktop->clickCatchers());
        windowing.setBackdrop(&x11Desktop->backdrop());
        if (qtRequestFlush.active()) {
            windowing.setRequestFlush([&qtRequestFlush] { qtRequestFlush.flush(); });
            windowing.setUnmanagedMap([&qtRequestFlush](uint64_t window, bool raised) { qtRequestFlush.map(window, raised); });
            windowing.setStackUnder([&qtRequestFlush](uint64_t window, uint64_t sibling) { qtRequestFlush.stackUnder(window, sibling); });
            windowing.setPaintsWholeAfterMap([&qtRequestFlush](uint64_t window) { qtRequestFlush.paintsWhole(window); });
            windowing.setWhenDisplayCaughtUp([&qtRequestFlush](std::function<void()> work) { qtRequestFlush.whenCaughtUp(std::move(work)); });
        }
    }
    system::HostSystem::Options hostOptions;
    hostOptions.launchedAsLoginItem = parser.isSet(loginItemOption);
    hostOptions.executablePath = QCoreApplication::applicationFilePath();
    hostOptions.appleEventsReachApps = !x11Desktop;
    if (x11Desktop) hostOptions.launchArguments = {QStringLiteral("--desktop=x11")};
    system::HostSystem host(system::service(), hostOptions);
    system::Service* simulatedSystem = system::install(&host);
    // On X11 the session answers the languages, our own identity and what a Mac's Dock would.
    std::unique_ptr<x11::SessionSystem> sessionSystem;
    if (x11Desktop) {
        x11::SessionSystem::Options sessionOptions;
        sessionOptions.executablePath = hostOptions.executablePath;
        sessionSystem = std::make_unique<x11::SessionSystem>(host, std::move(sessionOptions));
        system::install(sessionSystem.get());
    }

    int status = 0;
    {
        linkSubsystems();
        AppServices services;
        // The font configuration is read on a pool thread while main goes on starting: a first
        // panel asked for right after the hot keys are taken finds it read instead of waiting for it.
        warmFontsInBackground();
        const system::ProcessInfo build = system::processInfo();
        const QString version = QStringLiteral("%1 (%2)").arg(build.shortVersionString, build.bundleVersion);
        const QString language = rawValue(effectiveAppLanguage());
        if (x11Desktop)
            appLog(QStringLiteral("[Velmor] %1 running on the X11 desktop display=%2 wm=%3 settings=%4 language=%5")
                       .arg(version, x11Desktop->displayName(), x11Desktop->windowManagerName(), settings.filePath(), language));
        else
            appLog(QStringLiteral("[Velmor] %1 running on the simulated desktop settings=%2 language=%3")
                       .arg(version, settings.filePath(), language));
        AppDelegate delegate;
        if (singleInstance)
            singleInstance->serve([&delegate](system::SingleInstance::Request) { delegate.showMainWindowForSecondStart(); });
        dispatch::main().async([&delegate] { delegate.applicationDidFinishLaunching(); });
        // Start-up is over once the prewarms have drawn the first panel: the code and tables only
        // starting used need not stay resident. What later panels use comes back on its first
        // touch, from the page cache.
        dispatch::main().asyncAfter(kStartUpFilePagesDelay, [] {
            dispatch::global(dispatch::QoS::utility).async([] {
                const std::int64_t released = system::releaseStartUpFilePages();
                appLog(QStringLiteral("[Velmor] start-up file pages let go: %1 MB").arg(double(released) / (1 << 20), 0, 'f', 1));
            });
        });
        status = QApplication::exec();
        singleInstance.reset();
    }
    windowing.setKeyboardHolder(nullptr);
    windowing.setClickCatcher(nullptr);
    windowing.setBackdrop(nullptr);
    windowing.setRequestFlush(nullptr);
    windowing.setUnmanagedMap(nullptr);
    windowing.setStackUnder(nullptr);
    windowing.setPaintsWholeAfterMap(nullptr);
    // The host lies over the X11 desktop's system service: it goes first.
    system::install(simulatedSystem);
    x11Desktop.reset();
    system::installHttpTransport(nullptr);
    system::installPasteboard(nullptr);
    screens::installWindowing(simulatedWindowing);
    defaults::install(nullptr, nullptr);
    return status;
}
