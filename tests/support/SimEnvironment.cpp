#include "support/SimEnvironment.h"

#include "app/SubsystemLinks.h"

#include <QApplication>

namespace velmor::test {

void ensureQtApplication()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velmor-tests";
    static char* argv[] = {name, nullptr};
    // Lives for the whole process: widgets of every test need it, and Qt does not allow a second.
    new QApplication(argc, argv);
}

sim::Desktop::Options SimEnvironment::withRoot(sim::Desktop::Options options, const QTemporaryDir& root)
{
    options.root = root.path();
    return options;
}

SimEnvironment::SimEnvironment() : SimEnvironment(sim::Desktop::Options{}) {}

SimEnvironment::SimEnvironment(sim::Desktop::Options options) : sim(withRoot(std::move(options), root))
{
    ensureQtApplication();
    linkSubsystems();
    sim.install();
}

SimEnvironment::~SimEnvironment() = default;

} // namespace velmor::test
