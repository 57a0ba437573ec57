#pragma once
#include <QSizeF>

class QPainter;

namespace velmor {

// Content that draws nothing and asks for no space (a glass used as a backdrop only).
struct EmptyView {
    void paint(QPainter&, QSizeF) const {}
    QSizeF idealSize() const { return {0, 0}; }
    bool operator==(const EmptyView&) const = default;
};

} // namespace velmor
