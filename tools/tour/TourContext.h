#pragma once
// What a tour step works with: the virtual clock, the simulated desktop with its demo world, and the
// output folder where it saves screenshots. One per tour; main thread.

#include <QString>
#include <QStringList>

namespace velmor::dispatch {
class VirtualTimeEnvironment;
}
namespace velmor::sim {
class Desktop;
}
class QWidget;

namespace velmor::tour {

class TourContext {
public:
    TourContext(dispatch::VirtualTimeEnvironment& environment, sim::Desktop& desktop, QString outputDir);

    dispatch::VirtualTimeEnvironment& environment() { return env; }
    sim::Desktop& desktop() { return simDesktop; }
    const QString& outputDir() const { return dir; }

    // Renders the widget (QWidget::grab) to "<NN>-<name>.png" in the output folder, NN counting the
    // tour's screenshots; answers false (and logs why) when the file cannot be written.
    bool saveScreenshot(QWidget& widget, const QString& name);
    // Puts the translations the application ships into the simulated bundle (as a start of the app has
    // them) and drops the tables read before, so that every language is read again from them.
    void useShippedTranslations();
    // The screenshots written so far (file names).
    const QStringList& screenshots() const { return written; }
    bool hasFailed() const { return failed; }
    void fail() { failed = true; }

private:
    dispatch::VirtualTimeEnvironment& env;
    sim::Desktop& simDesktop;
    QString dir;
    QStringList written;
    bool failed = false;
};

} // namespace velmor::tour
