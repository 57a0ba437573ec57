#pragma once
#include "split/SplitLayoutKind.h"

#include <QObject>

namespace velmor {

// The classic split popup's highlighted layout. Made with its first kind when the popup opens and
// dropped when it closes; the split key and the quick keys change it, the popup's view and the
// preview follow its change signal, the release reads it. Main thread.
class SplitLayoutSelection final : public QObject {
    Q_OBJECT
public:
    explicit SplitLayoutSelection(SplitLayoutKind kind = SplitLayoutKind::left) : current(kind) {}

    SplitLayoutKind kind() const { return current; }
    // Signals only a change.
    void setKind(SplitLayoutKind kind);

signals:
    void kindChanged();

private:
    SplitLayoutKind current;
};

} // namespace velmor
