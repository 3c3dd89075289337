#pragma once

#include <QEvent>
#include <QObject>

namespace bench_support {

// Counts the paints of a widget, so that a measured step can wait for the
// repaint it causes.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

} // namespace bench_support
