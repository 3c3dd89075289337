/*
 * Tests the unit wrappers, which hold an SI value. Building one from a value and a UnitType
 * converts the value in, getAs converts it back out, and suffix gives the unit's text. Linear
 * types use 0.9144 per yard for Imperial and pass Metric through. Angular types convert 10 to
 * 0.17453292519943295 in the same way for both units. A UnitType outside the defined ones gets its
 * own fixed behaviour, and building from a bare value stores it unchanged.
 */
#include "logic/unit_measures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuno::velmo;

namespace {

// The test treats 2 as a UnitType outside the defined ones. The size check further down shows the
// enum holds it as an int.
const auto kUnknown = static_cast<UnitType>(2);

struct Conversion {
    const char* what;
    double actual;
    double expected;
};

// Exact comparisons: the order of multiplication and division is part of the value.
TEST(UnitMeasures, Conversions)
{
    // Every expected value is compared with ==, so for example AgvSpeed(1.3, Imperial) must give
    // exactly the double for 1.3 x 0.9144 = 1.18872.
    const std::vector<Conversion> cases = {
        {"Distance(1.0, Imperial)", Distance(1.0, UnitType::Imperial), 0.9144},
        {"Distance(0.9144).getAs(Imperial)", Distance(0.9144).getAs(UnitType::Imperial), 1.0},
        {"Distance(2.5).getAs(Imperial)", Distance(2.5).getAs(UnitType::Imperial), 2.7340332458442695},
        {"Distance(1.5, Metric)", Distance(1.5, UnitType::Metric), 1.5},
        {"Distance(1.5).getAs(Metric)", Distance(1.5).getAs(UnitType::Metric), 1.5},
        {"AngularSpeed(10, Metric)", AngularSpeed(10, UnitType::Metric), 0.17453292519943295},
        {"AngularSpeed(10, Imperial)", AngularSpeed(10, UnitType::Imperial), 0.17453292519943295},
        {"AngularSpeed(0.17453292519943295).getAs(Metric)", AngularSpeed(0.17453292519943295).getAs(UnitType::Metric),
         10.0},
        {"AgvSpeed(1.3, Imperial)", AgvSpeed(1.3, UnitType::Imperial), 1.18872},
        {"AgvSpeed(0.1).getAs(Metric)", AgvSpeed(0.1).getAs(UnitType::Metric), 0.1},
        {"AgvAcceleration(2, Imperial)", AgvAcceleration(2, UnitType::Imperial), 1.8288},
        {"AgvAcceleration(1.8288).getAs(Imperial)", AgvAcceleration(1.8288).getAs(UnitType::Imperial), 2.0},
        // Division before multiplication on the way in, the reverse on the way out.
        {"AngularSpeed(13, Metric)", AngularSpeed(13, UnitType::Metric), 0.22689280275926282},
        {"AngularAcceleration(13, Imperial)", AngularAcceleration(13, UnitType::Imperial), 0.22689280275926282},
        {"AngularSpeed(1.1).getAs(Imperial)", AngularSpeed(1.1).getAs(UnitType::Imperial), 63.02535746439057},
        {"AngularAcceleration(1.1).getAs(Metric)", AngularAcceleration(1.1).getAs(UnitType::Metric), 63.02535746439057},
        // A unit type the host does not define.
        {"Distance(5, 2)", Distance(5, kUnknown), 0.0},
        {"AgvSpeed(5, 2)", AgvSpeed(5, kUnknown), 0.0},
        {"AgvAcceleration(5, 2)", AgvAcceleration(5, kUnknown), 0.0},
        {"AngularSpeed(10, 2)", AngularSpeed(10, kUnknown), 0.17453292519943295},
        {"AngularAcceleration(10, 2)", AngularAcceleration(10, kUnknown), 0.17453292519943295},
        {"AgvAcceleration(1.5).getAs(2)", AgvAcceleration(1.5).getAs(kUnknown), 1.5},
        {"AngularSpeed(0.17453292519943295).getAs(2)", AngularSpeed(0.17453292519943295).getAs(kUnknown), 10.0},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(UnitMeasures, Suffixes)
{
    struct Case {
        const char* what;
        QString actual;
        const char* expected; // UTF-8
    };
    // Angular suffixes are the same for Metric and Imperial, and every type gives an empty suffix
    // for the undefined unit.
    const std::vector<Case> cases = {
        {"Distance metric", Distance::suffix(UnitType::Metric), "m"},
        {"Distance imperial", Distance::suffix(UnitType::Imperial), "yd"},
        {"AgvSpeed metric", AgvSpeed::suffix(UnitType::Metric), "m/s"},
        {"AgvSpeed imperial", AgvSpeed::suffix(UnitType::Imperial), "yd/s"},
        {"AgvAcceleration metric", AgvAcceleration::suffix(UnitType::Metric), "m/s\xc2\xb2"},
        {"AgvAcceleration imperial", AgvAcceleration::suffix(UnitType::Imperial), "yd/s\xc2\xb2"},
        {"AngularSpeed metric", AngularSpeed::suffix(UnitType::Metric), "\xc2\xb0/s"},
        {"AngularSpeed imperial", AngularSpeed::suffix(UnitType::Imperial), "\xc2\xb0/s"},
        {"AngularAcceleration metric", AngularAcceleration::suffix(UnitType::Metric), "\xc2\xb0/s\xc2\xb2"},
        {"AngularAcceleration imperial", AngularAcceleration::suffix(UnitType::Imperial), "\xc2\xb0/s\xc2\xb2"},
        {"Distance unknown", Distance::suffix(kUnknown), ""},
        {"AgvSpeed unknown", AgvSpeed::suffix(kUnknown), ""},
        {"AgvAcceleration unknown", AgvAcceleration::suffix(kUnknown), ""},
        {"AngularSpeed unknown", AngularSpeed::suffix(kUnknown), ""},
        {"AngularAcceleration unknown", AngularAcceleration::suffix(kUnknown), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison is on UTF-8 bytes, which is why the expected strings are UTF-8 escapes.
        EXPECT_EQ(c.actual.toStdString(), std::string(c.expected));
    }
    // One character each for the degree and the superscript two.
    EXPECT_EQ(AngularAcceleration::suffix(UnitType::Metric), QString(QChar(0x00B0)) + "/s" + QChar(0x00B2));
}

TEST(UnitMeasures, WrapsSiValuesUnchanged)
{
    // A value built without a unit is stored as given, and converting to double returns it
    // exactly.
    static_assert(sizeof(UnitType) == sizeof(int));
    EXPECT_EQ(static_cast<double>(Distance(-3.25)), -3.25);
    EXPECT_EQ(static_cast<double>(AngularAcceleration(0.5)), 0.5);
}

} // namespace
