/*
 * Checks the Settings preferences, which are process-wide statics. A fresh process must report the
 * built-in defaults. Each integer setter must change only its own getter and leave every other
 * integer preference as it was. Resolution and language get a plain set-then-read round trip, and
 * every check puts the default back afterwards.
 */
#include <view_prefs/user_settings.h>

#include <gtest/gtest.h>

#include <functional>

// The preferences are process-wide statics; ctest runs each test in its own process.

TEST(Settings, FreshProcessHoldsTheDefaults)
{
    EXPECT_EQ(Settings::getLanguage(), QStringLiteral("en"));
    EXPECT_EQ(Settings::getScaleAgv(), 2);
    EXPECT_EQ(Settings::getScaleLM(), 2);
    EXPECT_EQ(Settings::getScaleDistance(), 200);
    EXPECT_EQ(Settings::getScaleAxis(), 2);
    EXPECT_EQ(Settings::getBlur(), 3);
    EXPECT_DOUBLE_EQ(Settings::getResolution(), 0.1);
    EXPECT_EQ(Settings::getMaxLogCount(), 10);
}

TEST(Settings, EachSetterReachesOnlyItsOwnGetter)
{
    // Lets one loop drive every integer preference through the same getter/setter pair, so adding
    // a preference means adding one table row.
    struct IntPreference {
        const char* name;
        std::function<int()> get;
        std::function<void(int)> set;
    };
    const IntPreference preferences[] = {
        {"scale_agv", Settings::getScaleAgv, Settings::setScaleAgv},
        {"scale_LM", Settings::getScaleLM, Settings::setScaleLM},
        {"scale_distance", Settings::getScaleDistance, Settings::setScaleDistance},
        {"scale_axis", Settings::getScaleAxis, Settings::setScaleAxis},
        {"blur", Settings::getBlur, Settings::setBlur},
        {"max_log_count", Settings::getMaxLogCount, Settings::setMaxLogCount},
    };
    for (const IntPreference& changed : preferences) {
        SCOPED_TRACE(changed.name);
        // For scale_agv the value is 2, so it is set to 9; every other getter must still return
        // the value in the snapshot, for example 200 for scale_distance.
        const int before = changed.get();
        std::vector<int> others;
        for (const IntPreference& other : preferences) others.push_back(other.get());

        changed.set(before + 7);
        for (size_t i = 0; i < std::size(preferences); ++i) {
            // Compares the name pointers, not the text. Both sides come from the same table
            // entries and every entry has a different literal, so only the changed entry matches.
            const bool same = preferences[i].name == changed.name;
            EXPECT_EQ(preferences[i].get(), same ? before + 7 : others[i]) << preferences[i].name;
        }
        // Restores the value, so the rest of the test and the resolution and language checks run
        // against defaults.
        changed.set(before);
    }

    Settings::setResolution(0.25);
    EXPECT_DOUBLE_EQ(Settings::getResolution(), 0.25);
    Settings::setResolution(0.1);

    Settings::setLanguage(QStringLiteral("zh"));
    EXPECT_EQ(Settings::getLanguage(), QStringLiteral("zh"));
    Settings::setLanguage(QStringLiteral("en"));
}
