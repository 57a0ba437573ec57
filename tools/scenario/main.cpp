// velmor-scenario [FILE]: runs a scenario script (FILE, or standard input) on the simulated desktop in
// virtual time and prints what the system does, one JSON object per line. The language is described
// in tools/scenario/README.md.

#include "scenario/ScenarioRunner.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    // Always headless: panels and views render offscreen, nothing reaches a real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList args = QApplication::arguments();
    if (args.size() > 2 || (args.size() == 2 && (args[1] == QLatin1String("-h") || args[1] == QLatin1String("--help")))) {
        std::fprintf(stderr, "usage: velmor-scenario [FILE]   (reads the script from standard input without FILE)\n");
        return 2;
    }
    QFile file;
    if (args.size() == 2) {
        file.setFileName(args[1]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "velmor-scenario: cannot open %s\n", qPrintable(args[1]));
            return 2;
        }
    } else if (!file.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "velmor-scenario: cannot read standard input\n");
        return 2;
    }
    const QString script = QString::fromUtf8(file.readAll());
    return velmor::scenario::ScenarioRunner::run(script, stdout);
}
