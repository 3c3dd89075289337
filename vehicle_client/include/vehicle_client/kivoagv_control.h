#pragma once

#include <vehicle_client/socket_client.h>
#include <vehicle_client/vehicle_api.h>

#include <string>

// The control group of the vehicle controller's API, port 19205: stop, drive
// open-loop, relocate, confirm the position, load a map.
class KivoagvControl : public SocketClient {
public:
    KivoagvControl()
        : SocketClient(vehicle_api::kControlPort)
    {}

    int robot_control_stop_req();
    // `direction` is the heading (radians); `home` relocates at the home station.
    int robot_control_reloc_req(double x, double y, double direction, bool home);
    int robot_control_comfirmloc_req();
    int robot_control_motion_req(double vx, double vy, double w);
    int robot_control_loadmap_req(const std::string& map_name);
    int robot_control_clearmotorencoder_req(std::string name);
};
