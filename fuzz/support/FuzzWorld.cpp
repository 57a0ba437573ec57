#include "support/FuzzWorld.h"

#include <QGuiApplication>

namespace velmor::fuzz {

namespace {

// Qt's image plugins and fonts want an application; offscreen needs no display.
void ensureApplication()
{
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velmor-fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

sim::Desktop::Options optionsIn(const QTemporaryDir& root)
{
    ensureApplication();
    sim::Desktop::Options options;
    options.root = root.path();
    return options;
}

} // namespace

FuzzWorld::FuzzWorld() : desktop(optionsIn(root)) { desktop.install(); }

FuzzWorld& FuzzWorld::shared()
{
    // Never destroyed: libFuzzer leaves through exit(), and the world's teardown order against
    // Qt's own is no part of what is fuzzed.
    static FuzzWorld* world = new FuzzWorld;
    return *world;
}

} // namespace velmor::fuzz

// A target may define this to warm up what its first input would otherwise pay for.
extern "C" __attribute__((weak)) void velmorFuzzWarmUp();

// The world is built before the first input, so its start-up never counts against an input's time.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    velmor::fuzz::FuzzWorld::shared();
    if (velmorFuzzWarmUp) velmorFuzzWarmUp();
    return 0;
}
