// The widget-free share of one data refresh of the operator panel: the texts
// of a full push record (four alarm lists of 25 entries, every list's count
// changed so each line enters the history) with a 10,000-line history and the
// log text built from it; and the log view rebuilt from that text with one
// setPlainText. Both against the budget of 1% of the 500 ms refresh period.
#include "panel/panel_status.h"

#include "support/ratios.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextBrowser>

#include <cstdlib>
#include <string>

namespace {

using namespace panel_status;

constexpr int kAlarmsPerList = 25;
constexpr int kRepetitions = 7;

RobotPushData fullPush(int alarmsPerList)
{
    RobotPushData push;
    push.x = 12.3456;
    push.y = -4.5678;
    push.angle = 1.2345;
    push.current_station = "LM12";
    push.current_map = "factory-hall-2";
    push.vehicle_id = "AMB-300-01";
    push.battery_level = 0.87;
    for (int i = 0; i < 9; ++i) push.DI.push_back(DigitalIOStatus{i, "normal", i % 2 == 0, true});
    for (int i = 0; i < 10; ++i) push.DO.push_back(DigitalIOStatus{i, "normal", i % 3 == 0, true});
    for (auto* list : {&push.fatals, &push.errors, &push.warnings, &push.notices})
        for (int i = 0; i < alarmsPerList; ++i)
            list->push_back(Alarm{50000 + i, i, "Laser 1 is not connected to the controller " + std::to_string(i)});
    return push;
}

QStringList fullHistory()
{
    QStringList history;
    const QString stamp = alarmStamp(QDateTime::currentDateTime());
    const Alarm alarm{54013, 3, "Laser 1 is not connected to the controller"};
    for (int i = 0; i < kHistoryLimit; ++i) history.append(alarmLine(AlarmLevel::Error, alarm, stamp));
    return history;
}

// Not a measurement: 1% of the refresh period, as the floor of the ratios.
void BM_RefreshBudget(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(0.005);
}

void BM_RefreshTexts(benchmark::State& state)
{
    // Alternating counts: every line of every list enters the history again.
    const RobotPushData records[2] = {fullPush(kAlarmsPerList), fullPush(kAlarmsPerList - 1)};
    RobotStatusBlock block;
    block.blocked = block.slowed = true;
    QStringList current;
    QStringList history = fullHistory();
    int tick = 0;
    for (auto _ : state) {
        const RobotPushData& push = records[tick % 2];
        const RobotPushData& previous = records[(tick + 1) % 2];
        ++tick;
        benchmark::DoNotOptimize(pushTexts(push));
        benchmark::DoNotOptimize(blockState(block));
        benchmark::DoNotOptimize(blockDetails(block));
        benchmark::DoNotOptimize(ioLook(push));
        updateAlarmLog(push, previous, alarmStamp(QDateTime::currentDateTime()), current, history);
        benchmark::DoNotOptimize(logText(history));
        benchmark::DoNotOptimize(confidenceStyle(0.75));
        benchmark::DoNotOptimize(statusBarPicture(QPointF(300, 600), push.battery_level, 1000, 1.5, 0.5));
    }
}

void BM_LogViewRebuild(benchmark::State& state)
{
    const QString text = logText(fullHistory());
    QTextBrowser view;
    view.resize(800, 400);
    view.show();
    for (auto _ : state) {
        view.setPlainText(text);
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_RefreshBudget)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions);
BENCHMARK(BM_RefreshTexts)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_LogViewRebuild)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return bench_support::runWithRatios(argc, argv,
                                        {
                                            {"BM_RefreshTexts", "BM_RefreshBudget", 1},
                                            {"BM_LogViewRebuild", "BM_RefreshBudget", 1},
                                        });
}
