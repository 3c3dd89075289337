#include "logic/motion_limits.h"

#include "logic/script_text.h"

#include <QString>

namespace motion_limits {

using zuno::velmo::UnitType;

Offered offered(UnitType unit)
{
    if (unit == UnitType::Metric) return {1.3, 5, 260, 360};
    return {1.4, 5.5, 260, 360};
}

namespace {

template <class Measure>
bool isOffered(const std::string& stored, double most, UnitType unit)
{
    // What the script writes as not set drives nothing.
    if (script_text::limitArgument(stored) == std::string(script_text::kNotSet)) return true;
    const double si = QString::fromStdString(stored).toDouble();
    // Judged as the form shows it (6 significant digits), so that 1.4 yd/s,
    // stored as 1.28016 m/s, is still the 1.4 the form offers.
    const double shown = QString::number(Measure(si).getAs(unit), 'g', 6).toDouble();
    return shown >= 0 && shown <= most;
}

} // namespace

bool allOffered(const Stored& stored, UnitType unit)
{
    const Offered most = offered(unit);
    return isOffered<zuno::velmo::AgvSpeed>(stored.speed, most.speed, unit) &&
           isOffered<zuno::velmo::AgvAcceleration>(stored.acc, most.acc, unit) &&
           isOffered<zuno::velmo::AngularSpeed>(stored.wspeed, most.wspeed, unit) &&
           isOffered<zuno::velmo::AngularAcceleration>(stored.wacc, most.wacc, unit);
}

} // namespace motion_limits
