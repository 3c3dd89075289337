/*
 * Converts values between the host's unit systems and SI: the units functions do the arithmetic,
 * MeasureBase stores the SI value, and LinearMeasure and AngularMeasure take suffix texts from the
 * concrete measure's static constants. Each concrete measure inherits its layer's constructors, so
 * it is built from an SI value or from a value in a UnitType.
 */
#pragma once

#include <QString>

namespace zuno::velmo {

// The host's unit system. Angles show in degrees in both.
enum class UnitType : int { Metric = 0, Imperial = 1 };

namespace units {
inline constexpr double kYard = 0.9144;
inline constexpr double kPi = 3.141592653589793;

// A UnitType cast from an int other than 0 or 1 gives 0 here; 2 yards give 2 × 0.9144 = 1.8288.
inline double lengthToSi(double value, UnitType unit)
{
    double si = 0;
    if (unit == UnitType::Metric)
        si = value;
    else if (unit == UnitType::Imperial)
        si = value * kYard;
    return si;
}
// Any unit but Imperial returns the SI value unchanged; 1.8288 / 0.9144 gives back 2 yards.
inline double lengthFromSi(double si, UnitType unit) { return unit == UnitType::Imperial ? si / kYard : si; }

// Degrees to radians: 90 gives 90 / 180 × kPi ≈ 1.5708.
inline double degreesToSi(double value) { return value / 180 * kPi; }
inline double degreesFromSi(double si) { return si * 180 / kPi; }

inline QString suffix(UnitType unit, const char* metric, const char* imperial)
{
    if (unit == UnitType::Metric) return QString::fromUtf8(metric);
    if (unit == UnitType::Imperial) return QString::fromUtf8(imperial);
    return QString();
}
} // namespace units

// A value held in SI units.
template <class Measure>
class MeasureBase {
public:
    explicit MeasureBase(double si)
        : si_(si)
    {}
    // Implicit, so arithmetic and comparisons on a measure use its SI value, whatever unit is
    // shown.
    operator double() const { return si_; }

protected:
    double si() const { return si_; }

private:
    double si_;
};

// Lengths, speeds and accelerations: metres, or yards when imperial.
template <class Measure>
class LinearMeasure : public MeasureBase<Measure> {
public:
    explicit LinearMeasure(double si)
        : MeasureBase<Measure>(si)
    {}
    LinearMeasure(double value, UnitType unit)
        : MeasureBase<Measure>(units::lengthToSi(value, unit))
    {}
    // Measure::kMetric and Measure::kImperial are looked up when this is instantiated, so every
    // class deriving through LinearMeasure must declare both.
    static QString suffix(UnitType unit) { return units::suffix(unit, Measure::kMetric, Measure::kImperial); }
    double getAs(UnitType unit) const { return units::lengthFromSi(this->si(), unit); }
};

// Angles: degrees in every unit system.
template <class Measure>
class AngularMeasure : public MeasureBase<Measure> {
public:
    explicit AngularMeasure(double si)
        : MeasureBase<Measure>(si)
    {}
    // The unit is ignored: AngularSpeed(90, UnitType::Imperial) also holds about 1.5708.
    AngularMeasure(double degrees, UnitType)
        : MeasureBase<Measure>(units::degreesToSi(degrees))
    {}
    static QString suffix(UnitType unit) { return units::suffix(unit, Measure::kUnit, Measure::kUnit); }
    double getAs(UnitType) const { return units::degreesFromSi(this->si()); }
};

class Distance : public LinearMeasure<Distance> {
public:
    using LinearMeasure::LinearMeasure;
    static constexpr const char* kMetric = "m";
    static constexpr const char* kImperial = "yd";
};

class AgvSpeed : public LinearMeasure<AgvSpeed> {
public:
    using LinearMeasure::LinearMeasure;
    static constexpr const char* kMetric = "m/s";
    static constexpr const char* kImperial = "yd/s";
};

class AgvAcceleration : public LinearMeasure<AgvAcceleration> {
public:
    using LinearMeasure::LinearMeasure;
    // These texts pass through QString::fromUtf8, so the ² and ° must be UTF-8 bytes in the
    // compiled literal.
    static constexpr const char* kMetric = "m/s²";
    static constexpr const char* kImperial = "yd/s²";
};

class AngularSpeed : public AngularMeasure<AngularSpeed> {
public:
    using AngularMeasure::AngularMeasure;
    static constexpr const char* kUnit = "°/s";
};

class AngularAcceleration : public AngularMeasure<AngularAcceleration> {
public:
    using AngularMeasure::AngularMeasure;
    static constexpr const char* kUnit = "°/s²";
};

} // namespace zuno::velmo
