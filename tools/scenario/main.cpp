// velmor-scenario [FILE]: runs a scenario script (FILE, or standard input) on the simulated desktop in
// virtual time and prints what the system does, one JSON object per line. The language is described
// in tools/scenario/README.md.

#include "scenario/ScenarioRunner.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    static const char* const kUsage =
        "usage: velmor-scenario [FILE]   (reads the script from standard input without FILE)\n"
        "Runs a scenario script on the simulated desktop in virtual time and prints what the system does,\n"
        "one JSON object per line. Exit status: 0 ran to its end, 2 script error, 1 the system failed.\n";
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Always headless: panels and views render offscreen, nothing reaches a real display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QStringList args = QApplication::arguments();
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
