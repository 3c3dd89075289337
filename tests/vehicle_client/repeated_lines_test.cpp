#include <vehicle_client/repeated_lines.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

const std::string kAway = "Connect to 127.0.0.1:19204 FAILED: Connection refused";

// A vehicle away for ten minutes of fake time, attempted ten times a second:
// the first line, then one count a minute, whatever the number of attempts.
TEST(RepeatedLines, TenMinutesAwayMakeElevenLines)
{
    RepeatedLines said;
    const auto start = RepeatedLines::Clock::time_point{} + 1h;
    Lines written;
    for (int attempt = 0; attempt < 6000; ++attempt) {
        for (std::string& line : said.see(kAway, start + attempt * 100ms)) written.push_back(std::move(line));
    }
    ASSERT_EQ(written.size(), 10u);
    EXPECT_EQ(written[0], kAway);
    EXPECT_EQ(written[1], kAway + " repeated 600 times in the last minute");
    EXPECT_EQ(written[9], kAway + " repeated 600 times in the last minute");

    // The outage ends with another line: the count so far, then that line.
    EXPECT_EQ(said.see("connected", start + 600s),
              Lines({kAway + " repeated 599 times in the last minute", "connected"}));
    // The first line of the next outage is written.
    EXPECT_EQ(said.see(kAway, start + 601s), Lines({kAway}));
}

TEST(RepeatedLines, AnEndWithoutALineTellsTheCountAndWritesTheNextLineAgain)
{
    RepeatedLines said;
    const auto at = RepeatedLines::Clock::time_point{} + 1h;
    EXPECT_EQ(said.see("a", at), Lines({"a"}));
    EXPECT_EQ(said.end(), Lines());
    EXPECT_EQ(said.see("a", at + 1s), Lines({"a"}));
    EXPECT_EQ(said.see("a", at + 2s), Lines());
    EXPECT_EQ(said.see("a", at + 3s), Lines());
    EXPECT_EQ(said.end(), Lines({"a repeated 2 times in the last minute"}));
    EXPECT_EQ(said.see("a", at + 4s), Lines({"a"}));
    // Lines that alternate are all written.
    EXPECT_EQ(said.see("b", at + 5s), Lines({"b"}));
    EXPECT_EQ(said.see("a", at + 6s), Lines({"a"}));
}

} // namespace
