#include "program/advanced_points.h"

#include <vehicle_client/kivoagv_config.h>
#include <vehicle_client/kivoagv_status.h>

#include <QMetaObject>
#include <QObject>

#include <exception>
#include <thread>

std::optional<std::vector<std::string>> currentMapAdvancedPoints(JsonrpcServer& bridge)
{
    try {
        const RobotStatusMap status = bridge.getKivoagvStatus()->robot_status_map_req();
        if (status.ret_code != 0) return std::nullopt;
        const AgvMapDataType map = bridge.getKivoagvConfig()->robot_config_downloadmap_req(status.current_map);
        if (map.ret_code != 0) return std::nullopt;
        std::vector<std::string> names;
        names.reserve(map.advancedPointList.size());
        for (const AdvancedPoint& point : map.advancedPointList) names.push_back(point.instanceName);
        return names;
    } catch (const std::exception&) {
        // A transport or reply error is a failed request like any other.
        return std::nullopt;
    }
}

std::shared_ptr<AdvancedPointsLookup> AdvancedPointsLookup::start(JsonrpcServerPtr bridge, QObject* receiver,
                                                                  const char* slot)
{
    std::shared_ptr<AdvancedPointsLookup> lookup(new AdvancedPointsLookup(receiver, slot));
    std::thread([lookup, bridge = std::move(bridge)] {
        std::optional<std::vector<std::string>> names;
        try {
            names = currentMapAdvancedPoints(*bridge);
        } catch (...) {
            // Out of memory at worst; the list then stays as it is.
        }
        lookup->deliver(std::move(names));
    }).detach();
    return lookup;
}

void AdvancedPointsLookup::deliver(std::optional<std::vector<std::string>> names)
{
    std::lock_guard<std::mutex> lock(mutex_);
    names_ = std::move(names);
    finished_ = true;
    // Posted under the lock, so cancel() cannot return while a receiver that
    // is about to go is still being posted to. The answer itself stays here,
    // behind the lock; the queued call carries nothing.
    if (receiver_) QMetaObject::invokeMethod(receiver_, slot_, Qt::QueuedConnection);
}

void AdvancedPointsLookup::cancel()
{
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = nullptr;
}

bool AdvancedPointsLookup::finished() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

std::optional<std::vector<std::string>> AdvancedPointsLookup::names() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
}
