#pragma once

#include <vehicle_client/records/laser.h>

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

// What the map canvas draws, computed without a painter: the items paint what
// these return, and tests call them directly.
namespace canvas_geometry {

constexpr double kPi = 3.141592653589793;

// Positions from the vehicle (map points, bounds, paths, stations, its pose
// and its lasers' mountings) are drawn only within this many metres of the
// map's origin: the scene scales them by hundreds, and Qt's view arithmetic
// overflows far below the largest double. The largest sites are a few
// kilometres across.
constexpr double kMaxCoordinate = 1e6;
bool drawable(double x, double y);
bool drawable(const QPointF& metres);

// Stations drawn per map, at most; the rest are left out (they stay in the
// panel's lists). Real sites have a few thousand; each mark is an item of
// its own, and 100,000 of them take a quarter of a second to paint.
constexpr int kMaxStations = 10000;

// Beams drawn per laser, at most; the rest of a laser's beams are left out.
// Real lasers have a few thousand.
constexpr int kMaxBeams = 20000;

// Item rotations are in degrees; the vehicle and the map give radians.
double toDegrees(double radians);

// Zoom of the view for a zoom slider value: 1 at 70, doubling every 15 steps.
double zoomFactor(int sliderValue);

// Baseline start of a station's name, in the label's upright frame.
QPointF stationLabelOrigin(const QString& name, int scaleLM);

// Safety ring colour for the nearest obstacle at dist; both limits are strict.
QColor safeRingColour(double dist, double slowDist, double stopDist);
// The ring has no bridge to ask (a bare ring in a test): show it as too near.
QColor safeRingColourWithoutBridge();

// One laser's scan in the vehicle frame, in scene units.
struct LaserScanShape {
    QPointF origin;        // the laser's mounting point
    QPolygonF outline;     // the area the beams see, filled odd-even
    QVector<QPointF> dots; // ends of the accepted beams, in beam order
};

// Beams are accepted when dist * scaleDistance < range and minAngle < angle <
// maxAngle (degrees, the beam's own angle without the mounting yaw). Only
// the first kMaxBeams beams count; a laser mounted at no drawable position
// or turned by no finite yaw gives an empty shape, and a beam whose end
// lies at no drawable position counts as rejected.
LaserScanShape laserScanShape(const LaserData& laser, double range, double minAngle, double maxAngle,
                              int scaleDistance);

// Dot radius of one entry of LaserScanShape::dots: a beam that lands on the
// mounting point shows as a small faint dot.
constexpr double kBeamDotRadius = 5;
constexpr double kOriginDotRadius = 3;
bool landsOnOrigin(const LaserScanShape& shape, const QPointF& dot);

// A scan shape moved by a transform: the vehicle's pose in the scene.
LaserScanShape mappedShape(const LaserScanShape& shape, const QTransform& transform);

// The outline without the vertices that lie closer than minSpacing to the
// last vertex kept (the last vertex always stays): as many vertices as a
// screen whose pixel is minSpacing wide can show. Writes into `merged`, whose
// memory a painter reuses from one paint to the next.
void mergeCloseVertices(const QPolygonF& outline, double minSpacing, QPolygonF& merged);

// Rectangles covering every pixel whose colour can differ between a picture
// of the scans `before` and one of `after` (shapes in the same frame, drawn
// as LaserDataItem draws them), on a screen whose pixel is `pixel` units
// wide: the band along each outline and dot of a laser that changed, and
// the areas that one picture fills and the other does not. Each rectangle
// spans a run of squares about 16 pixels wide.
QVector<QRectF> scanChangeRects(const QVector<LaserScanShape>& before, const QVector<LaserScanShape>& after,
                                double pixel);

// The rectangle that encloses a stroke of the given pen width along a shape
// whose points lie in r (square caps reach half the width times sqrt 2).
QRectF strokeBounds(const QRectF& r, double penWidth);

// Rectangles that enclose what the paths and the scan paint.
QRectF straightPathBounds(const QPointF& p1, const QPointF& p2, double penWidth);
QRectF bezierPathBounds(const QPointF& p1, const QPointF& p2, const QPointF& p3, const QPointF& p4, double penWidth);
QRectF laserScanBounds(const QVector<LaserScanShape>& shapes);

} // namespace canvas_geometry
