#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The simulated vehicle's world: a generated warehouse with outer walls, two
// shelf rows, stations in the aisles and straight paths between neighbours.
namespace sim {

struct Point {
    double x = 0;
    double y = 0;
};

struct Segment {
    Point a;
    Point b;
};

struct Station {
    std::string name;
    Point pos;
    double dir = 0; // radians
};

class Warehouse {
public:
    Warehouse();

    const std::string& name() const { return name_; }
    const std::vector<Segment>& walls() const { return walls_; }
    const std::vector<Station>& stations() const { return stations_; }
    // Pairs of station names; every path runs both ways.
    const std::vector<std::pair<std::string, std::string>>& paths() const { return paths_; }
    const Station* station(const std::string& name) const;
    // The map's bounds, a little outside the outer walls.
    Point minPos() const { return minPos_; }
    Point maxPos() const { return maxPos_; }
    double resolution() const { return resolution_; }

    // Every wall sampled at the map's resolution: the map's normal points.
    std::vector<Point> normalPoints() const;
    // The map download's document.
    nlohmann::json document() const;

    // Distance along a ray to the first wall; infinity when it meets none.
    double rayCast(Point origin, double angle) const;
    // Distance from `p` to the nearest wall.
    double clearance(Point p) const;
    // Station names from `from` to `to` along the paths, both included;
    // empty when there is no way.
    std::vector<std::string> route(const std::string& from, const std::string& to) const;

private:
    void addBox(Point low, Point high);

    std::string name_ = "warehouse";
    Point minPos_;
    Point maxPos_;
    double resolution_ = 0.05;
    std::vector<Segment> walls_;
    std::vector<Station> stations_;
    std::vector<std::pair<std::string, std::string>> paths_;
};

// Distance along a ray to a circle; infinity when it misses.
double rayToCircle(Point origin, double angle, Point centre, double radius);

} // namespace sim
