// The panel's safety detection on a 100 m x 100 m map of 200,000 normal points
// and two lasers of 1081 beams, every beam within the slow distance.
// Per refresh: the points in range with the nearest free point, against the
// floor of transforming the same beams alone, and the quadratic exchange sort
// for comparison. Per map download: the grid build at 0.1 m with blur 3,
// against allocating and zero-filling the same grid with one increment per
// point.
#include "logic/safety_detection.h"

#include "support/ratios.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace safety_detection;

// Angles are built in degrees and turned into radians with this constant; the beams span from -135
// to +135 degrees.
constexpr double kPi = 3.141592653589793;
// At 0.1 m, the 100 m by 100 m map becomes about 1000 rows by 1000 columns in both the grid build
// and its floor.
constexpr double kResolution = 0.1;
constexpr int kBlur = 3;
// Beam lengths are drawn below 9.0 m and the lasers sit 0.4 m off the centre along x, so every
// beam ends inside this distance. BM_RefreshSearch checks exactly that.
constexpr double kSlowDistance = 10;
constexpr int kNormalPoints = 200000;
constexpr int kBeams = 1081;
// Used both for BM_RefreshExchangeSort's own repetitions and for the ratio runs in main.
constexpr int kRepetitions = 7;

// The map, scan and pose must belong together: the scan's beams are projected through this pose
// onto the map's points.
struct Scene {
    AgvMapDataType map;
    RobotStatusLaser scan;
    Pose pose;
};

// Every beam ends on a mapped point, so the search walks the whole list: the
// refresh's worst case. The rest of the map is clutter spread over the site.
Scene makeScene()
{
    // A fixed seed makes the scene the same on every run, so timings compare across runs.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> range(0.5, 9.0);
    Scene scene;
    scene.map.header.minPos = MapPos{-50, -50};
    scene.map.header.maxPos = MapPos{50, 50};
    scene.pose.x = 3.2;
    scene.pose.y = -1.7;
    scene.pose.angle = 0.3;
    // The heading's cosine and sine rotate laser-frame points into the map frame, and the pose's x
    // and y then shift them.
    const double cosTheta = std::cos(scene.pose.angle);
    const double sinTheta = std::sin(scene.pose.angle);

    // There are two lasers, one at the front (x 0.4, yaw 0) and one at the back (x -0.4, yaw pi).
    // Together they give 2 x 1081 = 2162 beams, and each beam's end is added as a map point.
    for (int l = 0; l < 2; ++l) {
        LaserData laser;
        laser.install_info.x = l == 0 ? 0.4 : -0.4;
        laser.install_info.yaw = l == 0 ? 0 : kPi;
        for (int i = 0; i < kBeams; ++i) {
            BeamData beam;
            // The angles step by a quarter degree: i = 0 gives -135 degrees, i = 540 gives 0 and i
            // = 1080 gives +135.
            beam.angle = (-135 + i * 0.25) * kPi / 180;
            beam.dist = range(random);
            laser.beams.push_back(beam);
            // Each beam end is placed first in the robot frame (laser yaw plus mount offset) and
            // then moved into the map frame by the pose.
            const double a = laser.install_info.yaw + beam.angle;
            const double lx = std::cos(a) * beam.dist + laser.install_info.x;
            const double ly = std::sin(a) * beam.dist + laser.install_info.y;
            scene.map.normalPosList.push_back(
                MapPos{cosTheta * lx - sinTheta * ly + scene.pose.x, sinTheta * lx + cosTheta * ly + scene.pose.y});
        }
        scene.scan.lasers.push_back(laser);
    }
    // Random clutter fills the list up to 200,000 points. That adds 200,000 - 2162 = 197,838
    // points spread over the whole site.
    std::uniform_real_distribution<double> where(-50, 50);
    while (static_cast<int>(scene.map.normalPosList.size()) < kNormalPoints)
        scene.map.normalPosList.push_back(MapPos{where(random), where(random)});
    return scene;
}

// The scene is built once, on first use, and shared by every benchmark, so its construction never
// falls inside a timed loop.
const Scene& scene()
{
    static const Scene s = makeScene();
    return s;
}

const Grid& grid()
{
    // The grid is rasterized once from the shared scene. Both refresh benchmarks search this same
    // grid.
    static const Grid g = rasterize(scene().map, kResolution, kBlur);
    return g;
}

// Each pass finds the in-range points and then searches the grid for the nearest free point. The
// counters keep the figures from the last pass.
void BM_RefreshSearch(benchmark::State& state)
{
    const Scene& s = scene();
    const Grid& g = grid();
    std::size_t points = 0;
    bool found = true;
    for (auto _ : state) {
        const std::vector<QPointF> inRange = pointsInRange(s.scan, s.pose, kSlowDistance);
        const std::optional<FreePoint> free = nearestFreePoint(inRange, g, s.map.header.minPos, kResolution, s.pose);
        found = free.has_value();
        points = inRange.size();
        benchmark::DoNotOptimize(free);
    }
    // The run is skipped as invalid unless all 2162 beams were in range and no free point was
    // found, because only that case walks the whole list.
    if (found || points != 2u * kBeams) state.SkipWithError("the scene is not the worst case");
    state.counters["points_in_range"] = static_cast<double>(points);
}

// The least any refresh does: each beam turned into a map position and
// tested against the range, nothing stored.
void BM_FloorTransformBeams(benchmark::State& state)
{
    // Computing cos and sin inside the loop matches the per-call work that a refresh pays.
    const Scene& s = scene();
    for (auto _ : state) {
        const double cosTheta = std::cos(s.pose.angle);
        const double sinTheta = std::sin(s.pose.angle);
        double sumX = 0;
        double sumY = 0;
        for (const LaserData& laser : s.scan.lasers) {
            for (const BeamData& beam : laser.beams) {
                const double a = laser.install_info.yaw + beam.angle;
                const double lx = std::cos(a) * beam.dist + laser.install_info.x;
                const double ly = std::sin(a) * beam.dist + laser.install_info.y;
                // The negated comparison also skips a NaN distance, which a plain `>=` test would
                // let through.
                if (!(std::sqrt(lx * lx + ly * ly) < kSlowDistance)) continue;
                sumX += cosTheta * lx - sinTheta * ly + s.pose.x;
                sumY += sinTheta * lx + cosTheta * ly + s.pose.y;
            }
        }
        // Using the sums keeps the compiler from dropping the transform as dead code.
        benchmark::DoNotOptimize(sumX);
        benchmark::DoNotOptimize(sumY);
    }
}

// The same refresh with the points ordered by the exchange sort that swaps
// the entry at k with every later one that is nearer.
void BM_RefreshExchangeSort(benchmark::State& state)
{
    const Scene& s = scene();
    const Grid& g = grid();
    // Each kept entry holds its distance from the robot origin as the sort key, next to its map
    // position.
    struct Kept {
        QPointF pos;
        double dist;
    };
    for (auto _ : state) {
        const double cosTheta = std::cos(s.pose.angle);
        const double sinTheta = std::sin(s.pose.angle);
        std::vector<Kept> kept;
        for (const LaserData& laser : s.scan.lasers) {
            for (const BeamData& beam : laser.beams) {
                if (beam.dist == 0) continue;
                const double a = laser.install_info.yaw + beam.angle;
                const double lx = std::cos(a) * beam.dist + laser.install_info.x;
                const double ly = std::sin(a) * beam.dist + laser.install_info.y;
                const double d = std::sqrt(lx * lx + ly * ly);
                if (!(d < kSlowDistance)) continue;
                const QPointF onMap(cosTheta * lx - sinTheta * ly + s.pose.x, sinTheta * lx + cosTheta * ly + s.pose.y);
                kept.push_back({onMap, d});
            }
        }
        // After pass k, slot k holds the nearest of the remaining points, so the order ends
        // ascending. For 2162 points this takes 2162 x 2161 / 2 = 2,336,041 comparisons.
        for (std::size_t k = 0; k + 1 < kept.size(); ++k)
            for (std::size_t l = k + 1; l < kept.size(); ++l)
                if (kept[k].dist > kept[l].dist) std::swap(kept[k], kept[l]);
        std::vector<QPointF> inRange;
        for (const Kept& p : kept) inRange.push_back(p.pos);
        const std::optional<FreePoint> free = nearestFreePoint(inRange, g, s.map.header.minPos, kResolution, s.pose);
        benchmark::DoNotOptimize(free);
    }
}

// Counts the outer vector object, the outer buffer's capacity and every row's capacity in ints.
// Allocator overhead is not included.
std::size_t gridBytes(const Grid& g)
{
    std::size_t bytes = sizeof(Grid) + g.capacity() * sizeof(Grid::value_type);
    for (const auto& row : g) bytes += row.capacity() * sizeof(int);
    return bytes;
}

void BM_Rasterize(benchmark::State& state)
{
    const AgvMapDataType& map = scene().map;
    std::size_t bytes = 0;
    for (auto _ : state) {
        Grid g = rasterize(map, kResolution, kBlur);
        bytes = gridBytes(g);
        benchmark::DoNotOptimize(g);
    }
    // Reports the last pass's grid size in decimal megabytes.
    state.counters["grid_MB"] = static_cast<double>(bytes) / 1e6;
}

// The same grid allocated and zero-filled, and one increment per point.
void BM_FloorGrid(benchmark::State& state)
{
    const AgvMapDataType& map = scene().map;
    const MapPos& minPos = map.header.minPos;
    const MapPos& maxPos = map.header.maxPos;
    for (auto _ : state) {
        // Rows come from the y extent and columns from the x extent, with the fraction cut off.
        const auto rows = static_cast<std::size_t>((maxPos.y - minPos.y) / kResolution);
        const auto columns = static_cast<std::size_t>((maxPos.x - minPos.x) / kResolution);
        Grid g(rows, std::vector<int>(columns, 0));
        for (const MapPos& p : map.normalPosList) {
            const double row = (p.y - minPos.y) / kResolution;
            const double column = (p.x - minPos.x) / kResolution;
            // The bounds are checked on the doubles before casting, so points below minPos or at
            // and past maxPos are dropped rather than wrapped.
            if (row >= 0 && row < static_cast<double>(rows) && column >= 0 && column < static_cast<double>(columns))
                ++g[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
        }
        benchmark::DoNotOptimize(g);
    }
}

} // namespace

// Registered directly with its own repetitions, outside the ratio pairs given to main.
BENCHMARK(BM_RefreshExchangeSort)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

int main(int argc, char** argv)
{
    using benchmark::internal::Benchmark;
    // Each entry pairs a benchmark with its floor and a factor: 2.0 for the refresh search and 3.0
    // for the grid build. The exchange sort is paired with the beam-transform floor in a separate
    // argument that has no factor.
    return bench_support::runWithRatios(argc, argv, {{"BM_RefreshExchangeSort", "BM_FloorTransformBeams"}},
                                        {{"BM_RefreshSearch",
                                          BM_RefreshSearch,
                                          "BM_FloorTransformBeams",
                                          BM_FloorTransformBeams,
                                          2.0,
                                          {},
                                          [](Benchmark* b) { b->Unit(benchmark::kMicrosecond); }},
                                         {"BM_Rasterize",
                                          BM_Rasterize,
                                          "BM_FloorGrid",
                                          BM_FloorGrid,
                                          3.0,
                                          {},
                                          [](Benchmark* b) { b->Unit(benchmark::kMillisecond); }}},
                                        kRepetitions);
}
