#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// A log line that a loop writes again and again while nothing changes (a
// vehicle away for a weekend, a ring painted at every frame) is written
// once; its repeats are counted and told once a minute, and when another
// line comes. Each writer keeps its own; not thread-safe.
class RepeatedLines {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kPeriod{60};

    // The lines to write for `line`, seen at `now`: the line itself when it
    // differs from the one before (after the count of that one's repeats),
    // a count when a minute has passed since the last line written, and
    // nothing else.
    std::vector<std::string> see(const std::string& line, Clock::time_point now = Clock::now())
    {
        std::vector<std::string> out;
        if (written_ && line == last_) {
            ++repeats_;
            if (now - since_ < kPeriod) return out;
            out.push_back(summary());
            since_ = now;
            return out;
        }
        if (written_ && repeats_ > 0) out.push_back(summary());
        out.push_back(line);
        last_ = line;
        written_ = true;
        since_ = now;
        return out;
    }

    // Something changed that no line tells (a connection made): the count
    // of repeats not yet told, and the next line is written whatever it is.
    std::vector<std::string> end()
    {
        std::vector<std::string> out;
        if (written_ && repeats_ > 0) out.push_back(summary());
        written_ = false;
        return out;
    }

    static std::string summaryOf(const std::string& line, std::size_t repeats)
    {
        return line + " repeated " + std::to_string(repeats) + " times in the last minute";
    }

private:
    std::string summary()
    {
        const std::string text = summaryOf(last_, repeats_);
        repeats_ = 0;
        return text;
    }

    std::string last_;
    bool written_ = false;
    std::size_t repeats_ = 0;
    Clock::time_point since_{};
};
