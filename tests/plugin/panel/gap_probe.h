#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace panel_test {

// A GUI thread that waits on the vehicle is held for the fixture's request
// limit of 3 s; anything shorter is the work of a loaded machine, where a
// full suite under the thread sanitizer has held it past 1.5 s.
inline constexpr std::chrono::milliseconds kNeverHeldFor{2000};

// The longest gap between the shots of a timer on the GUI thread: how long
// the GUI thread was held at most while it ran.
class GapProbe {
public:
    using Clock = std::chrono::steady_clock;

    explicit GapProbe(std::chrono::milliseconds period)
    {
        timer_.setInterval(static_cast<int>(period.count()));
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        last_ = Clock::now();
        timer_.start();
    }
    // A gap still open counts too: a hold that has just ended may not have
    // let the timer fire yet.
    std::chrono::milliseconds longest() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(longest_, Clock::now() - last_));
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration longest_{};
};

} // namespace panel_test
