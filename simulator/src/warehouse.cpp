/*
 * Builds a fixed simulated warehouse and answers geometry and routing questions about it. Walls
 * are kept as segments: an outer box and two shelf rows. Nine stations sit on three aisles and are
 * joined by straight paths. The walls feed the map document's sampled points, ray casts and
 * clearance distances. The stations and paths feed the document's point and curve lists and the
 * breadth-first route search. Stations are found by name, so document() and route() rely on every
 * path naming a station that exists.
 */
#include <vehicle_sim/warehouse.h>

#include <cmath>
#include <deque>
#include <limits>
#include <map>

namespace sim {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kBoundsMargin = 0.5;

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Solves o + t·d = a + u·e with 2D cross products and returns t, the distance along the unit
// direction d, when the hit lies ahead (t ≥ 0) and within the segment (u in [0, 1]). For example,
// from (0,0) at angle 0 towards (2,-1)-(2,1): denominator 2, t = 4/2 = 2, u = 1/2 = 0.5, so the
// distance is 2.
double rayToSegment(Point o, double angle, const Segment& s)
{
    const double dx = std::cos(angle), dy = std::sin(angle);
    const double ex = s.b.x - s.a.x, ey = s.b.y - s.a.y;
    const double denominator = cross(dx, dy, ex, ey);
    // A ray parallel to the segment, collinear with it, or facing a zero-length segment counts as
    // a miss.
    if (std::abs(denominator) < 1e-12) return kInfinity; // parallel
    const double wx = s.a.x - o.x, wy = s.a.y - o.y;
    const double t = cross(wx, wy, ex, ey) / denominator; // along the ray
    const double u = cross(wx, wy, dx, dy) / denominator; // along the segment
    if (t < 0 || u < 0 || u > 1) return kInfinity;
    return t;
}

// Projects p onto the segment's line and clamps the fraction u to [0, 1], so points beyond an end
// measure to that end. A zero-length segment measures to a. For example, p (3,0) against
// (0,0)-(2,0) gives u 1.5, clamped to 1, so the distance is 1.
double pointToSegment(Point p, const Segment& s)
{
    const double ex = s.b.x - s.a.x, ey = s.b.y - s.a.y;
    const double length2 = ex * ex + ey * ey;
    double u = length2 > 0 ? ((p.x - s.a.x) * ex + (p.y - s.a.y) * ey) / length2 : 0;
    u = std::fmax(0.0, std::fmin(1.0, u));
    return std::hypot(p.x - (s.a.x + u * ex), p.y - (s.a.y + u * ey));
}

nlohmann::json position(Point p) { return {{"x", p.x}, {"y", p.y}}; }

// The same station record serves both the station list and each end of a path.
nlohmann::json advancedPoint(const Station& s)
{
    return {{"className", "LocationMark"},         {"instanceName", s.name}, {"pos", position(s.pos)}, {"dir", s.dir},
            {"property", nlohmann::json::array()}, {"ignoreDir", false}};
}

} // namespace

Warehouse::Warehouse()
{
    // The bounds come out as (-0.5,-0.5) to (24.5,14.5).
    const Point low{0, 0}, high{24, 14};
    addBox(low, high);
    // The map's bounds enclose every normal point with room to spare, as a
    // recorded map's do: a wall on the very edge falls outside a grid of them.
    minPos_ = {low.x - kBoundsMargin, low.y - kBoundsMargin};
    maxPos_ = {high.x + kBoundsMargin, high.y + kBoundsMargin};
    // Two shelf rows; the aisles run below, between and above them.
    addBox({5, 4}, {19, 5});
    addBox({5, 9}, {19, 10});

    // Stations are numbered row by row: LM1 to LM3 on aisle y 2, LM4 to LM6 on y 7 (LM5 at
    // (12,7)), and LM7 to LM9 on y 12.
    const double aisles[] = {2, 7, 12};
    const double columns[] = {2.5, 12, 21.5};
    int n = 1;
    for (double y : aisles)
        for (double x : columns) stations_.push_back({"LM" + std::to_string(n++), {x, y}, 0});
    // Along each aisle, and up the two side aisles.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            paths_.emplace_back(stations_[row * 3 + column].name, stations_[row * 3 + column + 1].name);
    // Only the side columns, at x 2.5 and 21.5, are linked between aisles, since they lie outside
    // the shelves' x span of 5 to 19. For example, row 1, column 2 links stations_[5] (LM6) to
    // stations_[8] (LM9).
    for (int row = 0; row < 2; ++row)
        for (int column : {0, 2})
            paths_.emplace_back(stations_[row * 3 + column].name, stations_[(row + 1) * 3 + column].name);
}

// The modulo closes the fourth wall from the last corner back to low.
void Warehouse::addBox(Point low, Point high)
{
    const Point corners[] = {low, {high.x, low.y}, high, {low.x, high.y}};
    for (int i = 0; i < 4; ++i) walls_.push_back({corners[i], corners[(i + 1) % 4]});
}

// A linear search that returns the first match, or nullptr for an unknown name.
const Station* Warehouse::station(const std::string& name) const
{
    for (const Station& s : stations_)
        if (s.name == name) return &s;
    return nullptr;
}

std::vector<Point> Warehouse::normalPoints() const
{
    std::vector<Point> points;
    for (const Segment& s : walls_) {
        const double length = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
        // Samples about one point per resolution_ of wall. At a resolution of 0.05, a 24 m wall
        // gives 480 points. A wall shorter than half a step gives none, and the loop then never
        // divides by zero.
        const int steps = static_cast<int>(std::round(length / resolution_));
        // The far corner is the next wall's first point.
        for (int i = 0; i < steps; ++i) {
            const double u = static_cast<double>(i) / steps;
            points.push_back({s.a.x + u * (s.b.x - s.a.x), s.a.y + u * (s.b.y - s.a.y)});
        }
    }
    return points;
}

nlohmann::json Warehouse::document() const
{
    using nlohmann::json;
    json normal = json::array();
    for (Point p : normalPoints()) normal.push_back(position(p));
    json stations = json::array();
    for (const Station& s : stations_) stations.push_back(advancedPoint(s));
    json curves = json::array();
    for (const auto& [from, to] : paths_) {
        // Dereferenced unchecked, so every name in paths_ must be a known station.
        const Station& a = *station(from);
        const Station& b = *station(to);
        // The control points equal the end positions, which keeps each curve straight.
        curves.push_back({{"className", "StraightPath"},
                          {"instanceName", from + "-" + to},
                          {"startPos", advancedPoint(a)},
                          {"endPos", advancedPoint(b)},
                          {"controlPos1", position(a.pos)},
                          {"controlPos2", position(b.pos)},
                          {"property", json::array()}});
    }
    return {{"mapDirectory", ""},
            {"header",
             {{"mapType", "2D-Map"},
              {"mapName", name_},
              {"minPos", position(minPos_)},
              {"maxPos", position(maxPos_)},
              {"resolution", resolution_},
              {"version", "1.0"}}},
            {"normalPosList", normal},
            {"rssiPosList", json::array()},
            {"normalLineList", json::array()},
            {"advancedPointList", stations},
            {"advancedLineList", json::array()},
            {"advancedCurveList", curves},
            {"advancedAreaList", json::array()}};
}

double Warehouse::rayCast(Point origin, double angle) const
{
    double nearest = kInfinity;
    // Takes the nearest hit over all walls. The result is infinity when no wall lies on the ray.
    for (const Segment& s : walls_) nearest = std::fmin(nearest, rayToSegment(origin, angle, s));
    return nearest;
}

double Warehouse::clearance(Point p) const
{
    double nearest = kInfinity;
    for (const Segment& s : walls_) nearest = std::fmin(nearest, pointToSegment(p, s));
    return nearest;
}

// A breadth-first search over the paths, taken both ways, so it returns a route with the fewest
// hops. Unknown names or an unreachable target give an empty result, and from == to gives just
// {from}. For example, LM1 to LM5 reaches LM4 through LM1-LM4 and then LM5, giving {LM1, LM4,
// LM5}.
std::vector<std::string> Warehouse::route(const std::string& from, const std::string& to) const
{
    if (!station(from) || !station(to)) return {};
    // Seeding from with itself marks it as visited and gives the walk back a place to stop.
    std::map<std::string, std::string> cameFrom{{from, from}};
    std::deque<std::string> open{from};
    while (!open.empty()) {
        const std::string here = open.front();
        open.pop_front();
        if (here == to) break;
        for (const auto& [a, b] : paths_) {
            const std::string* next = a == here ? &b : b == here ? &a : nullptr;
            // emplace fails for a station already reached, so each station is queued once and
            // keeps its first, shortest predecessor.
            if (next && cameFrom.emplace(*next, here).second) open.push_back(*next);
        }
    }
    if (!cameFrom.count(to)) return {};
    // Walks back through predecessors from to and then reverses the list.
    std::vector<std::string> way{to};
    while (way.back() != from) way.push_back(cameFrom[way.back()]);
    return {way.rbegin(), way.rend()};
}

// With a unit direction, |f + t·d|² = r² becomes t² + 2bt + c = 0, so t = -b ± √(b² − c), and the
// nearer root is taken. For example, from (0,0) at angle 0 towards centre (5,0) with radius 1: b =
// -5, c = 24, discriminant 1, t = 4.
double rayToCircle(Point origin, double angle, Point centre, double radius)
{
    const double dx = std::cos(angle), dy = std::sin(angle);
    const double fx = origin.x - centre.x, fy = origin.y - centre.y;
    const double b = fx * dx + fy * dy;
    const double c = fx * fx + fy * fy - radius * radius;
    const double discriminant = b * b - c;
    if (discriminant < 0) return kInfinity;
    const double t = -b - std::sqrt(discriminant);
    // From inside the circle the nearer root is negative, so the result is infinity rather than
    // the far root.
    return t >= 0 ? t : kInfinity;
}

} // namespace sim
