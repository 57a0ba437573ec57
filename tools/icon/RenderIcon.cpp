// velmor-render-icon: draws Velmor's SVG icon as the PNG sizes the build installs and embeds.
//   velmor-render-icon SOURCE.svg OUTPUT_FOLDER NAME SIZE...
// writes OUTPUT_FOLDER/<SIZE>x<SIZE>/apps/NAME.png for each size, through Qt's SVG image plugin.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>

#include <cstdio>

// Handles the sizes one by one, checking, drawing and saving each before looking at the next, so
// files written before a bad size stay in place. It returns 2 for bad usage or a bad size, 1 when
// drawing or writing fails, and 0 once every size is done.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program name counts as one, so 5 means at least one size.
    if (arguments.size() < 5) {
        std::fprintf(stderr, "usage: velmor-render-icon SOURCE.svg OUTPUT_FOLDER NAME SIZE...\n");
        return 2;
    }
    const QString source = arguments[1];
    const QDir output(arguments[2]);
    const QString name = arguments[3];
    for (const QString& sizeText : arguments.mid(4)) {
        bool ok = false;
        const int side = sizeText.toInt(&ok);
        if (!ok || side <= 0 || side > 1024) {
            std::fprintf(stderr, "velmor-render-icon: bad size \"%s\"\n", qPrintable(sizeText));
            return 2;
        }
        // A fresh reader for each size, with the size set before read(), draws the vector image at
        // that resolution instead of scaling pixels.
        QImageReader reader(source, "svg");
        reader.setScaledSize(QSize(side, side));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "velmor-render-icon: cannot draw %s: %s (is Qt's SVG image plugin, libqt6svg6, installed?)\n",
                         qPrintable(source), qPrintable(reader.errorString()));
            return 1;
        }
        // One arg() fills both markers: 48 gives 48x48/apps.
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        const QString path = output.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!output.mkpath(folder) || !image.save(path, "png")) {
            std::fprintf(stderr, "velmor-render-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
