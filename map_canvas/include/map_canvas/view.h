#pragma once

#include <QFrame>
#include <QGraphicsView>

class CoordinateAxis;
class QSlider;
class QToolButton;
class QWheelEvent;
class View;

// The map's graphics view: Ctrl and the wheel zoom, the plain wheel scrolls.
class GraphicsView : public QGraphicsView {
    Q_OBJECT

public:
    explicit GraphicsView(View* view);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    View* view_;
};

// The page shown for one drawn map: the graphics view with a zoom slider, a
// rotation slider and a reset button. Map y grows upwards on screen, and the
// axes item keeps its size on screen at every zoom.
class View : public QFrame {
    Q_OBJECT

public:
    explicit View(CoordinateAxis* axis, QWidget* parent = nullptr);

    QGraphicsView* view() const;

public slots:
    void zoomIn(int level = 1);
    void zoomOut(int level = 1);
    void resetView();
    void setResetButtonEnabled();
    void setupMatrix();

private:
    GraphicsView* graphicsView_;
    CoordinateAxis* axis_;
    QToolButton* resetButton_;
    QSlider* zoomSlider_;
    QSlider* rotateSlider_;
};
