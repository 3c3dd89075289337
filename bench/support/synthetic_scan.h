#pragma once

#include <vehicle_client/records/laser.h>

#include <algorithm>
#include <cmath>
#include <random>

// Laser scans as the panel asks for them: a front and a back laser, 541
// beams each sweeping 270 degrees in half-degree steps.
namespace bench_support {

inline constexpr int kBeamsPerLaser = 541;

// `echo(direction, laserX)` gives each beam's distance; the direction is in
// the vehicle's frame, laserX where the laser sits along it.
template <class Echo>
RobotStatusLaser twoLaserScan(Echo&& echo)
{
    constexpr double kPi = 3.141592653589793;
    RobotStatusLaser scan;
    for (int laser = 0; laser < 2; ++laser) {
        LaserData data;
        data.install_info.x = laser == 0 ? 0.4 : -0.4;
        data.install_info.yaw = laser == 0 ? 0 : kPi;
        for (int i = 0; i < kBeamsPerLaser; ++i) {
            BeamData beam;
            beam.angle = (-135 + i * 0.5) * kPi / 180;
            beam.dist = echo(beam.angle + data.install_info.yaw, data.install_info.x);
            data.beams.push_back(beam);
        }
        scan.lasers.push_back(data);
    }
    return scan;
}

// The walls of a 24 x 14 m room around the vehicle with 2 cm of noise, one
// beam in ten stopped short by clutter.
class RoomEchoes {
public:
    explicit RoomEchoes(std::mt19937& random)
        : random_(random)
    {}

    double operator()(double direction, double laserX)
    {
        const double c = std::cos(direction);
        const double s = std::sin(direction);
        double wall = 1e9;
        if (std::abs(c) > 1e-9) wall = std::min(wall, ((c > 0 ? 12 : -12) - laserX) / c);
        if (std::abs(s) > 1e-9) wall = std::min(wall, (s > 0 ? 7 : -7) / s);
        double dist = wall + noise_(random_);
        if (unit_(random_) < 0.1) dist = 0.5 + unit_(random_) * (dist - 0.5);
        return dist;
    }

private:
    std::mt19937& random_;
    std::normal_distribution<double> noise_{0, 0.02};
    std::uniform_real_distribution<double> unit_{0, 1};
};

} // namespace bench_support
