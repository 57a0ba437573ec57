#pragma once
// Drawing recorded now and rasterised later, possibly on another thread: a paint device whose
// painter notes every operation and state change instead of touching pixels, and that plays them
// back onto a real painter. A view tree is drawn into it on main (its paint code runs there, as it
// must), and the pixel work happens where the list is replayed: the compositor's queue. Pictures
// drawn into it are kept as implicitly shared copies, never copied: whoever writes into one of them
// afterwards detaches, so a list always replays the pixels it saw. The device reports the metrics
// of a picture of its pixel size and scale, so code that draws at the device's resolution draws the
// same as into that picture; replayed, it gives that picture's pixels, with two known exceptions
// the views here never draw: a dash pattern along a rounded rectangle starts elsewhere (a painter
// hands such a device the rectangle as a path), and the edges of a text's opaque background off the
// pixel grid may shade a little differently. Recording: one thread at a time; a finished list may be replayed on any
// thread, also on several at once.

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSize>

#include <memory>

namespace velmor::graphics {

class DisplayList final : public QPaintDevice {
public:
    // A device of `pixels`, at `devicePixelRatio` pixels per point (as a picture of that size and
    // ratio), with nothing recorded.
    DisplayList(QSize pixels, double devicePixelRatio);
    ~DisplayList() override;
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    QSize pixelSize() const { return pixels; }
    double scale() const { return ratio; }
    bool isEmpty() const;
    // How many operations it holds, and room for that many before recording (a view tree records
    // about as many each time it is drawn).
    size_t operationCount() const;
    void reserve(size_t operations);

    // Draws what was recorded onto `painter`, whose device has this list's pixel size at a device
    // pixel ratio of 1 (pixels are what the list recorded) and whose state is the default one. The
    // painter's state afterwards is left as the recording left it.
    void replay(QPainter& painter) const;
    // A picture of the list's size and ratio, transparent, with the list replayed onto it, taking
    // its memory from the picture pool.
    QImage rasterize() const;

    QPaintEngine* paintEngine() const override;

    struct Op;
    class Recorder;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize pixels;
    double ratio = 1;
    std::unique_ptr<Recorder> recorder;
};

} // namespace velmor::graphics
