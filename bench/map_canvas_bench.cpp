// The map canvas with maps of 10 000 to 1 000 000 normal points: drawMap, a
// full render at the starting and the widest zoom beside its floor (raw
// QPainter drawRects / drawPoints of the points in view, as the canvas draws
// only those), and one 500 ms map tick against its goal of 20 ms. A render
// and its drawRects floor run as alternating repetitions.
#include "support/paint_counter.h"
#include "support/ratios.h"
#include "support/synthetic_scan.h"

#include <map_canvas/canvas_geometry.h>
#include <map_canvas/mapdrawerform.h>
#include <map_canvas/view.h>

#include <jsonrpc_bridge/jsonrpc_server.h>

#include <QApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QStackedWidget>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kScaleDistance = 200;

// Walls of points 5 cm apart on a square map whose side grows with the point
// count, plus one station per 500 points and as many of each path kind.
AgvMapDataType generatedMap(int points)
{
    std::mt19937 random(42);
    const double side = std::sqrt(static_cast<double>(points)) * 0.3;
    std::uniform_real_distribution<double> where(0, side);
    std::uniform_real_distribution<double> length(2, 20);
    std::bernoulli_distribution horizontal(0.5);

    AgvMapDataType map;
    map.header.minPos = MapPos{0, 0};
    map.header.maxPos = MapPos{side, side};
    map.normalPosList.reserve(points);
    while (static_cast<int>(map.normalPosList.size()) < points) {
        const MapPos start{where(random), where(random)};
        const bool alongX = horizontal(random);
        const int steps = static_cast<int>(length(random) / 0.05);
        for (int i = 0; i < steps && static_cast<int>(map.normalPosList.size()) < points; ++i) {
            const double offset = i * 0.05;
            map.normalPosList.push_back(alongX ? MapPos{start.x + offset, start.y} : MapPos{start.x, start.y + offset});
        }
    }

    const int stations = std::max(1, points / 500);
    for (int i = 0; i < stations; ++i) {
        AdvancedPoint point;
        point.className = "LocationMark";
        point.instanceName = "LM" + std::to_string(i + 1);
        point.pos = MapPos{where(random), where(random)};
        point.dir = where(random);
        map.advancedPointList.push_back(point);
    }
    for (int i = 0; i < stations; ++i) {
        const AdvancedPoint& from = map.advancedPointList[i];
        const AdvancedPoint& to = map.advancedPointList[(i + 1) % stations];
        AdvancedCurve straight;
        straight.className = "StraightPath";
        straight.startPos = from;
        straight.endPos = to;
        map.advancedCurveList.push_back(straight);
        AdvancedCurve bezier = straight;
        bezier.className = "BezierPath";
        bezier.controlPos1 = MapPos{from.pos.x, to.pos.y};
        bezier.controlPos2 = MapPos{to.pos.x, from.pos.y};
        map.advancedCurveList.push_back(bezier);
    }
    return map;
}

const AgvMapDataType& mapOf(int points)
{
    static std::map<int, AgvMapDataType> maps;
    auto found = maps.find(points);
    if (found == maps.end()) found = maps.emplace(points, generatedMap(points)).first;
    return found->second;
}

// Two lasers of 541 beams each, front and back, as the panel asks for them.
// A room scan sees the walls of a 24 x 14 m room around the vehicle with 2 cm
// of noise and one beam in ten stopped short by clutter; a spiky scan has
// every beam at a random distance, the worst case for the outline.
enum class ScanKind { Room, Spiky };

RobotStatusLaser generatedScan(std::mt19937& random, ScanKind kind)
{
    if (kind == ScanKind::Room) return bench_support::twoLaserScan(bench_support::RoomEchoes(random));
    std::uniform_real_distribution<double> unit(0, 1);
    return bench_support::twoLaserScan([&](double, double) { return 0.5 + unit(random) * 14.5; });
}

size_t heapInUse() { return mallinfo2().uordblks; }

using bench_support::PaintCounter;

// The panel shows the canvas on its map page.
void show(MapDrawerForm& form)
{
    form.resize(1000, 800);
    form.show();
    QApplication::processEvents();
}

View* pageOf(MapDrawerForm& form) { return qobject_cast<View*>(form.findChild<QStackedWidget*>()->currentWidget()); }

// A shown canvas with a drawn map, the view centred on the map.
struct Canvas {
    std::shared_ptr<JsonrpcServer> bridge = std::make_shared<JsonrpcServer>(0);
    MapDrawerForm form{bridge};
    View* page = nullptr;

    explicit Canvas(const AgvMapDataType& map)
    {
        show(form);
        form.drawMap(map);
        page = pageOf(form);
        QApplication::processEvents();
    }

    QGraphicsView* view() const { return page->view(); }

    void zoomTo(int value)
    {
        for (QSlider* slider : page->findChildren<QSlider*>())
            if (slider->orientation() == Qt::Vertical) slider->setValue(value);
    }

    void centreOnMap(const AgvMapDataType& map)
    {
        const QPointF centre((map.header.minPos.x + map.header.maxPos.x) / 2 * kScaleDistance,
                             (map.header.minPos.y + map.header.maxPos.y) / 2 * kScaleDistance);
        view()->centerOn(centre);
    }
};

// drawMap into a shown canvas, as the panel does: showing the new page also
// makes Qt walk every item once to tell them the window is active.
void BM_DrawMap(benchmark::State& state)
{
    const AgvMapDataType& map = mapOf(static_cast<int>(state.range(0)));
    auto bridge = std::make_shared<JsonrpcServer>(0);
    size_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<MapDrawerForm>(bridge);
        show(*form);
        const size_t before = heapInUse();
        state.ResumeTiming();

        form->drawMap(map);

        state.PauseTiming();
        heap = heapInUse() - before;
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["heap_MB"] = static_cast<double>(heap) / (1 << 20);
    state.counters["bytes_per_point"] = static_cast<double>(heap) / static_cast<double>(state.range(0));
}

// The window losing and regaining focus (a message box of the panel): Qt's
// scene sorts all its items for each.
void BM_WindowDeactivateActivate(benchmark::State& state)
{
    const AgvMapDataType& map = mapOf(static_cast<int>(state.range(0)));
    Canvas canvas(map);
    QGraphicsScene* scene = canvas.view()->scene();
    for (auto _ : state) {
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(scene, &deactivate);
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(scene, &activate);
    }
}

// drawMap and the first paint of the new page, which also builds the scene's
// index: the time until the operator sees the map.
void BM_DrawMapUntilShown(benchmark::State& state)
{
    const AgvMapDataType& map = mapOf(static_cast<int>(state.range(0)));
    auto bridge = std::make_shared<JsonrpcServer>(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<MapDrawerForm>(bridge);
        show(*form);
        state.ResumeTiming();

        form->drawMap(map);
        pageOf(*form)->view()->viewport()->repaint();

        state.PauseTiming();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void renderAtZoom(benchmark::State& state, int zoom)
{
    const AgvMapDataType& map = mapOf(static_cast<int>(state.range(0)));
    Canvas canvas(map);
    canvas.zoomTo(zoom);
    canvas.centreOnMap(map);
    canvas.view()->viewport()->repaint(); // builds the index
    for (auto _ : state) canvas.view()->viewport()->repaint();
}

void BM_RenderZoom30(benchmark::State& state) { renderAtZoom(state, 30); }
void BM_RenderZoom0(benchmark::State& state) { renderAtZoom(state, 0); }

// The floor: the rectangles or points in view, drawn in one call with the
// same transform, pen, brush and antialiasing into an image of the
// viewport's size.
void floorAtZoom(benchmark::State& state, int zoom, bool points)
{
    const AgvMapDataType& map = mapOf(static_cast<int>(state.range(0)));
    Canvas canvas(map);
    canvas.zoomTo(zoom);
    canvas.centreOnMap(map);
    const QTransform transform = canvas.view()->viewportTransform();
    QImage image(canvas.view()->viewport()->size(), QImage::Format_RGB32);
    // A point a little outside still reaches the view with its outline.
    const QRectF inView = transform.inverted().mapRect(QRectF(image.rect())).adjusted(-1, -1, 1, 1);

    std::vector<QRectF> rects;
    std::vector<QPointF> dots;
    for (const MapPos& p : map.normalPosList) {
        const QPointF at(p.x * kScaleDistance, p.y * kScaleDistance);
        if (!inView.contains(at)) continue;
        rects.emplace_back(at + QPointF(-0.3, -0.3), QSizeF(1, 1));
        dots.push_back(at);
    }
    state.counters["points_in_view"] = static_cast<double>(dots.size());
    const QPen pen(QColor(0, 0, 0, 255), 1);
    const QBrush brush(QColor(0, 0, 0, 255));
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(transform);
        painter.setPen(pen);
        painter.setBrush(brush);
        if (points)
            painter.drawPoints(dots.data(), static_cast<int>(dots.size()));
        else
            painter.drawRects(rects.data(), static_cast<int>(rects.size()));
    }
}

void BM_FloorRectsZoom30(benchmark::State& state) { floorAtZoom(state, 30, false); }
void BM_FloorRectsZoom0(benchmark::State& state) { floorAtZoom(state, 0, false); }
void BM_FloorPointsZoom30(benchmark::State& state) { floorAtZoom(state, 30, true); }
void BM_FloorPointsZoom0(benchmark::State& state) { floorAtZoom(state, 0, true); }

// One 500 ms map refresh of the panel and the repaint it causes, at the
// starting zoom with the vehicle driving across the middle of the map.
void mapTick(benchmark::State& state, ScanKind kind)
{
    const AgvMapDataType& map = mapOf(static_cast<int>(state.range(0)));
    Canvas canvas(map);
    canvas.centreOnMap(map);
    canvas.view()->viewport()->repaint();
    PaintCounter counter;
    canvas.view()->viewport()->installEventFilter(&counter);

    std::mt19937 random(7);
    std::vector<RobotStatusLaser> scans;
    for (int i = 0; i < 8; ++i) scans.push_back(generatedScan(random, kind));
    const double middle = (map.header.maxPos.y + map.header.minPos.y) / 2;
    double x = (map.header.maxPos.x + map.header.minPos.x) / 2;
    int tick = 0;
    for (auto _ : state) {
        x += 0.05;
        ++tick;
        const int paintsBefore = counter.paints;
        canvas.form.setAGVPos(QPointF(x, middle), 0.01 * tick);
        canvas.form.setSafePointPos(QPointF(x + 1, middle + 1), 1.2, false);
        canvas.form.cleanLaserData();
        canvas.form.drawLaserData(scans[tick % scans.size()], 20.0, -135.0, 135.0);
        for (int spin = 0; spin < 100 && counter.paints == paintsBefore; ++spin) QApplication::processEvents();
        if (counter.paints == paintsBefore) state.SkipWithError("the tick caused no repaint");
    }
}

void BM_MapTick(benchmark::State& state) { mapTick(state, ScanKind::Room); }
void BM_MapTickSpikyScan(benchmark::State& state) { mapTick(state, ScanKind::Spiky); }

// Not a measurement: the goal of a tick, as the floor of its ratio.
void BM_TickGoal(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(0.020);
}

void pointCounts(benchmark::internal::Benchmark* bench)
{
    bench->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

} // namespace

constexpr int kRepetitions = 3;

BENCHMARK(BM_DrawMap)->Apply(pointCounts)->Iterations(3);
BENCHMARK(BM_DrawMapUntilShown)->Apply(pointCounts)->Iterations(3);
BENCHMARK(BM_WindowDeactivateActivate)->Apply(pointCounts);
BENCHMARK(BM_FloorPointsZoom30)->Apply(pointCounts);
BENCHMARK(BM_FloorPointsZoom0)->Apply(pointCounts);
BENCHMARK(BM_TickGoal)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapTick)->Apply(pointCounts)->Repetitions(kRepetitions);
BENCHMARK(BM_MapTickSpikyScan)->Apply(pointCounts)->Repetitions(kRepetitions);

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The safety ring's debug lines at every paint would flood the output.
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    QApplication app(argc, argv);
    using benchmark::internal::Benchmark;
    const auto inMilliseconds = [](Benchmark* b) { b->Unit(benchmark::kMillisecond); };
    return bench_support::runWithRatios(argc, argv,
                                        {{"BM_RenderZoom30", "BM_FloorPointsZoom30"},
                                         {"BM_RenderZoom0", "BM_FloorPointsZoom0"},
                                         {"BM_MapTick", "BM_TickGoal", 1},
                                         {"BM_MapTickSpikyScan", "BM_TickGoal", 1}},
                                        {{"BM_RenderZoom30",
                                          BM_RenderZoom30,
                                          "BM_FloorRectsZoom30",
                                          BM_FloorRectsZoom30,
                                          0,
                                          {10000, 100000, 1000000},
                                          inMilliseconds},
                                         {"BM_RenderZoom0",
                                          BM_RenderZoom0,
                                          "BM_FloorRectsZoom0",
                                          BM_FloorRectsZoom0,
                                          0,
                                          {10000, 100000, 1000000},
                                          inMilliseconds}},
                                        kRepetitions);
}
