/*
 * Wraps a graphics view in a frame with a vertical zoom slider, a horizontal rotation slider and a
 * reset button. The slider values are the only zoom and rotation state: each change rebuilds the
 * whole view transform in setupMatrix, which also hands the scale to the coordinate axis when one
 * was given. Ctrl+wheel in the inner view reaches the zoom slider through View, so it takes the
 * same path. Scrolling or rebuilding the transform enables the reset button, and resetView
 * restores the defaults and disables it again.
 */
#include <map_canvas/view.h>

#include <map_canvas/canvas_geometry.h>
#include <map_canvas/coordinateaxis.h>

#include <QBoxLayout>
#include <QGridLayout>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QTransform>
#include <QWheelEvent>

namespace {

// The handle image is a resource of the plug-in; elsewhere the handle shows none.
const char* const kZoomSliderStyle =
    "QSlider::groove:vertical { width: 10px; background: transparent; border-radius: 6px; margin: 0px 2px; }\n"
    "QSlider::handle:vertical { border-image: url(:/resource/slider_handle.png); width: 28px; height: 28px; "
    "margin: 0px -9px 0px -9px; }\n"
    "QSlider::add-page:vertical { border-radius: 6px; background: #E5E3E1; }\n"
    "QSlider::sub-page:vertical { border-radius: 6px; background: #BBBBBB; }\n"
    "QSlider::add-page:vertical:disabled { border-radius: 6px; background: #E5E3E1; }\n"
    "QSlider::sub-page:vertical:disabled { border-radius: 6px; background: #E5E3E1; }\n";

// Slider units per Ctrl+wheel notch: with the slider at 30, one notch up sets 36; QSlider clamps
// to 0..100, so zooming past an end does nothing.
constexpr int kWheelZoomStep = 6;

} // namespace

GraphicsView::GraphicsView(View* view)
    : QGraphicsView()
    , view_(view)
{}

void GraphicsView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Only the sign of the vertical delta counts; a zero vertical delta, as from a purely
        // horizontal wheel, zooms out.
        if (event->angleDelta().y() > 0)
            view_->zoomIn(kWheelZoomStep);
        else
            view_->zoomOut(kWheelZoomStep);
        // Skipping the base handler keeps the same wheel step from also scrolling the view.
        event->accept();
    } else {
        // Without Ctrl the wheel scrolls as usual.
        QGraphicsView::wheelEvent(event);
    }
}

View::View(CoordinateAxis* axis, QWidget* parent)
    : QFrame(parent)
    , axis_(axis)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    graphicsView_ = new GraphicsView(this);
    graphicsView_->setRenderHint(QPainter::Antialiasing, true);
    graphicsView_->setOptimizationFlags(QGraphicsView::DontSavePainterState);
    graphicsView_->setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    graphicsView_->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);

    zoomSlider_ = new QSlider;
    zoomSlider_->setMinimum(0);
    zoomSlider_->setMaximum(100);
    // Set before the slots are connected, so no rebuild happens here; the constructor calls
    // setupMatrix itself at the end.
    zoomSlider_->setValue(30);
    zoomSlider_->setTickPosition(QSlider::TicksRight);
    zoomSlider_->setStyleSheet(QString::fromLatin1(kZoomSliderStyle));
    auto* zoomSliderLayout = new QVBoxLayout;
    zoomSliderLayout->addWidget(zoomSlider_);

    rotateSlider_ = new QSlider;
    rotateSlider_->setOrientation(Qt::Horizontal);
    rotateSlider_->setMinimum(-360);
    rotateSlider_->setMaximum(360);
    rotateSlider_->setValue(0);
    rotateSlider_->setTickPosition(QSlider::TicksBelow);
    auto* rotateSliderLayout = new QHBoxLayout;
    rotateSliderLayout->addWidget(rotateSlider_);

    resetButton_ = new QToolButton;
    resetButton_->setText(tr("reset"));
    resetButton_->setEnabled(false);

    auto* topLayout = new QGridLayout;
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(graphicsView_, 1, 0);
    topLayout->addLayout(zoomSliderLayout, 1, 1);
    topLayout->addLayout(rotateSliderLayout, 2, 0);
    topLayout->addWidget(resetButton_, 2, 1);
    setLayout(topLayout);

    connect(resetButton_, &QToolButton::clicked, this, &View::resetView);
    // Both sliders trigger a full rebuild from their current values, so zoom and rotation never
    // accumulate across changes.
    connect(zoomSlider_, &QSlider::valueChanged, this, &View::setupMatrix);
    connect(rotateSlider_, &QSlider::valueChanged, this, &View::setupMatrix);
    // Any scroll, including a hand drag, makes the view differ from the reset state.
    connect(graphicsView_->verticalScrollBar(), &QScrollBar::valueChanged, this, &View::setResetButtonEnabled);
    connect(graphicsView_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &View::setResetButtonEnabled);

    graphicsView_->setDragMode(QGraphicsView::ScrollHandDrag);

    setupMatrix();
}

QGraphicsView* View::view() const { return graphicsView_; }

// No bounds check here: the slider clamps the value.
void View::zoomIn(int level) { zoomSlider_->setValue(zoomSlider_->value() + level); }

void View::zoomOut(int level) { zoomSlider_->setValue(zoomSlider_->value() - level); }

void View::resetView()
{
    // Setting the slider triggers setupMatrix when the value changes; the explicit call below
    // covers the case where it was already 50 and 0.
    zoomSlider_->setValue(50);
    rotateSlider_->setValue(0);
    setupMatrix();
    // A zero-size rect at the scene origin with 50-pixel margins scrolls the view so the origin is
    // shown.
    graphicsView_->ensureVisible(QRectF(0, 0, 0, 0), 50, 50);
    // Must come last: the slider changes, setupMatrix and the scroll above each enable the button.
    resetButton_->setEnabled(false);
}

void View::setResetButtonEnabled() { resetButton_->setEnabled(true); }

void View::setupMatrix()
{
    const double factor = canvas_geometry::zoomFactor(zoomSlider_->value());
    QTransform transform;
    transform.scale(factor, factor);
    transform.rotate(rotateSlider_->value());
    graphicsView_->setTransform(transform);
    if (axis_) axis_->setScaleAxis(factor);
    resetButton_->setEnabled(true);
    // Applied after setTransform, which replaces the whole matrix, so the flip is redone on every
    // rebuild; it mirrors y so scene y grows upward on screen.
    graphicsView_->scale(1, -1);
}
