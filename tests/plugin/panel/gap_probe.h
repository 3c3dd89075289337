#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace panel_test {

// A GUI thread that waits on the vehicle is held for the fixture's request
// limit of 3 s; its own work in these tests takes a few hundred ms at most
// under the sanitizers.
inline constexpr std::chrono::milliseconds kNeverHeldFor{2000};

// The longest gap between the shots of a timer on the GUI thread, less the
// time the thread spent ready but waiting for a CPU: how long the GUI thread
// was held at most, by work or by a wait, while it ran. A loaded machine
// stretches the gaps on the clock, not the held time.
class GapProbe {
public:
    using Clock = std::chrono::steady_clock;

    explicit GapProbe(std::chrono::milliseconds period)
    {
        timer_.setInterval(static_cast<int>(period.count()));
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Mark now = mark();
            longest_ = std::max(longest_, held(now));
            longestOnClock_ = std::max(longestOnClock_, now.at - last_.at);
            last_ = now;
        });
        last_ = mark();
        timer_.start();
    }
    // A gap still open counts too: a hold that has just ended may not have
    // let the timer fire yet. Call it on the GUI thread.
    std::chrono::milliseconds longest() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(longest_, held(mark())));
    }
    // The same gap as the clock saw it, waits for a CPU included.
    std::chrono::milliseconds longestOnClock() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(longestOnClock_, Clock::now() - last_.at));
    }

private:
    struct Mark {
        Clock::time_point at;
        std::chrono::nanoseconds waitedForCpu{0};
    };
    // The kernel's count of the calling thread's time on a run queue.
    static Mark mark()
    {
        Mark m{Clock::now()};
        std::ifstream stat("/proc/thread-self/schedstat");
        long long onCpu = 0, waited = 0;
        if (stat >> onCpu >> waited) m.waitedForCpu = std::chrono::nanoseconds(waited);
        return m;
    }
    Clock::duration held(const Mark& now) const
    {
        return (now.at - last_.at) - (now.waitedForCpu - last_.waitedForCpu);
    }

    QTimer timer_;
    Mark last_;
    Clock::duration longest_{};
    Clock::duration longestOnClock_{};
};

} // namespace panel_test
