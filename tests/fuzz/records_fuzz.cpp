// Arbitrary bytes through the JSON parser and every record family's
// from_json. Only the JSON library's own exceptions may come out; anything
// else escapes and libFuzzer reports it, as it does any sanitizer finding.
#include <vehicle_client/records/laser.h>
#include <vehicle_client/records/map.h>
#include <vehicle_client/records/push.h>
#include <vehicle_client/records/status.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

using nlohmann::json;

// A fresh record, then the same value again into the filled one, the way a
// holder is refreshed.
template <class Record>
void convert(const json& value)
{
    try {
        Record record = value.get<Record>();
        value.get_to(record);
    } catch (const json::exception&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const json value = json::parse(data, data + size, nullptr, false);
    if (value.is_discarded()) return 0;

    convert<RobotPushData>(value);
    convert<AgvMapDataType>(value);
    convert<RobotStatusLaser>(value);
    convert<RobotStatusInfo>(value);
    convert<RobotStatusLocation>(value);
    convert<RobotStatusBlock>(value);
    convert<RobotStatusEmergency>(value);
    convert<RobotStatusTask>(value);
    convert<RobotStatusRelocation>(value);
    convert<RobotStatusMap>(value);
    return 0;
}
