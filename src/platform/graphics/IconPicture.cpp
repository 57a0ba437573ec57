/*
 * Loads icon files into premultiplied images of a limited size and keeps costly SVGs away from
 * Qt's renderer. The content of a file is sniffed first: SVG goes on to the SVG path, other
 * formats straight to a scaled decode. SVG text passes the size, compression and plugin tests,
 * then one parse that builds a graph of children and references, then a walk that adds up the
 * drawing cost, and only then reaches the reader. A refused SVG is reported and gives a null
 * image.
 */
#include "platform/graphics/IconPicture.h"

#include "platform/Diagnostics.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <vector>

namespace velmor::graphics {

namespace {

// One element of an SVG: what it contains and what it draws again by reference.
struct SvgElement {
    std::vector<int> children;
    QStringList references; // ids: <use href="#id">, fill="url(#id)", …
};

// Whether the SVG stays within the bounds; `why` says how it does not.
bool withinBounds(const QByteArray& svg, const SvgBounds& bounds, QString* why)
{
    static const QRegularExpression urlReference(QStringLiteral("url\\(\\s*['\"]?#([^)'\"\\s]+)"));
    std::vector<SvgElement> elements;
    QHash<QString, int> byId;
    std::vector<int> inside; // the elements open at this point of the text
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            inside.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        // Tested before the push, so the root sees 0: with a bound of 128, an element that has 127
        // around it passes and one with 128 is refused.
        if (int(inside.size()) >= bounds.deepestNesting) {
            *why = QStringLiteral("it nests deeper than %1").arg(bounds.deepestNesting);
            return false;
        }
        if (qint64(elements.size()) >= bounds.mostDrawnElements) {
            *why = QStringLiteral("it has more than %1 elements").arg(bounds.mostDrawnElements);
            return false;
        }
        const int index = int(elements.size());
        elements.emplace_back();
        if (!inside.empty()) elements[size_t(inside.back())].children.push_back(index);
        inside.push_back(index);
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
            const QStringView value = attribute.value();
            if (attribute.name() == u"id") {
                // A repeated id keeps the last element; ids are looked up only after the whole
                // text is parsed, so forward references work.
                byId.insert(value.toString(), index);
            } else if (attribute.name() == u"href") {
                // The name comes without its prefix, so xlink:href lands here too; targets outside
                // the document are not followed.
                if (value.startsWith(u'#')) elements[size_t(index)].references << value.mid(1).toString();
            } else {
                for (auto match = urlReference.globalMatch(value); match.hasNext();)
                    elements[size_t(index)].references << match.next().captured(1);
            }
        }
    }
    // The walk below starts at element 0, the root, so there must be one.
    if (xml.hasError() || elements.empty()) {
        *why = QStringLiteral("it is not well-formed: %1").arg(xml.errorString());
        return false;
    }

    // What drawing each element costs, in elements drawn, its references followed: walked without
    // recursion (a chain of references may be as long as the file), each element once.
    enum class Walk : char { unseen, walking, done };
    std::vector<Walk> state(elements.size(), Walk::unseen);
    std::vector<qint64> cost(elements.size(), 0);
    const auto dependencies = [&](int e) {
        std::vector<int> out = elements[size_t(e)].children;
        for (const QString& id : elements[size_t(e)].references)
            if (auto it = byId.constFind(id); it != byId.constEnd()) out.push_back(*it);
        return out;
    };
    // An element is handled in two visits: first it is marked and its unseen dependencies go on
    // top, then, once they are done, its cost is summed. One that was pushed twice is simply
    // popped when found done.
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int e = stack.back();
        if (state[size_t(e)] == Walk::done) {
            stack.pop_back();
            continue;
        }
        const std::vector<int> needs = dependencies(e);
        if (state[size_t(e)] == Walk::unseen) {
            state[size_t(e)] = Walk::walking;
            for (int d : needs) {
                // Walking elements are those whose dependencies are still being worked out, so
                // meeting one closes a cycle, whose cost would have no end.
                if (state[size_t(d)] == Walk::walking) {
                    *why = QStringLiteral("it refers to itself");
                    return false;
                }
                if (state[size_t(d)] == Walk::unseen) stack.push_back(d);
            }
            continue;
        }
        // Every dependency is done now.
        qint64 total = 1;
        // Each mention adds its cost again: a group of ten plain shapes costs 11, a use element of
        // it 12, a group of ten such uses 121. The cap one past the bound keeps the sum from
        // overflowing and still fails the test below.
        for (int d : needs) total = std::min(total + cost[size_t(d)], bounds.mostDrawnElements + 1);
        cost[size_t(e)] = total;
        state[size_t(e)] = Walk::done;
        stack.pop_back();
    }
    if (cost[0] > bounds.mostDrawnElements) {
        *why = QStringLiteral("it draws more than %1 elements").arg(bounds.mostDrawnElements);
        return false;
    }
    return true;
}

QImage asIconPicture(const QImage& image)
{
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

bool canDrawSvg()
{
    static const bool supported = QImageReader::supportedImageFormats().contains("svg");
    return supported;
}

QImage readSvgIcon(const QByteArray& svg, int side, const SvgBounds& bounds)
{
    QString why;
    if (svg.size() > bounds.largestFile) why = QStringLiteral("it is larger than %1 bytes").arg(bounds.largestFile);
    else if (svg.startsWith("\x1f\x8b")) why = QStringLiteral("it is compressed");
    else if (!canDrawSvg()) why = QStringLiteral("Qt's SVG image plugin is not installed");
    // A reason already found skips the parse, so it is the one reported.
    if (!why.isEmpty() || !withinBounds(svg, bounds, &why)) {
        platform::report(QStringLiteral("[IconPicture] an SVG icon refused: %1").arg(why));
        return {};
    }
    QByteArray bytes = svg;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    const QSize canvas = reader.size();
    if (!canvas.isValid() || canvas.isEmpty() || canvas.width() > bounds.largestSide || canvas.height() > bounds.largestSide) {
        platform::report(QStringLiteral("[IconPicture] an SVG icon refused: it asks for a %1×%2 canvas")
                             .arg(canvas.width())
                             .arg(canvas.height()));
        return {};
    }
    // A 48×24 canvas with `side` 64 is drawn at 64×32.
    reader.setScaledSize(canvas.scaled(side, side, Qt::KeepAspectRatio));
    return asIconPicture(reader.read());
}

QImage readIconPicture(const QString& path, int side)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file);
    // By what the file holds, whatever its name says: an SVG named .png is drawn within bounds too.
    if (reader.format().startsWith("svg")) {
        file.seek(0);
        // One byte past the limit is enough for the size test to refuse a larger file without
        // loading it all.
        return readSvgIcon(file.read(SvgBounds{}.largestFile + 1), side);
    }
    // A picture far larger than an icon is shrunk while it is read, never decoded whole.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > side || size.height() > side))
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    return asIconPicture(reader.read());
}

} // namespace velmor::graphics
