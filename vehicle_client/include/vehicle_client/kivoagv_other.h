/*
 * Declares the client for the controller's other-commands group. The constructor only hands the
 * group's port to the SocketClient base. Every request method returns an int result. Each request
 * stands alone: no method needs another to be called first, and none of them shares state with the
 * others in this class.
 */
#pragma once

#include <vehicle_client/records/push.h>
#include <vehicle_client/socket_client.h>
#include <vehicle_client/vehicle_api.h>

#include <string>
#include <vector>

// The other group of the vehicle controller's API, port 19210: audio,
// digital outputs, relays, fork, rollers, jack, hook, SLAM, motors, goods
// and transparent data.
class KivoagvOther : public SocketClient {
public:
    KivoagvOther()
        : SocketClient(vehicle_api::kOtherPort)
    {}

    int robot_other_play_audio_req(std::string name, bool loop);
    // Sets one output by id; robot_other_setdos_req sets several in one request.
    int robot_other_setdo_req(int id, bool status);
    // Sends the id and status of each output; an empty list goes out as null.
    int robot_other_setdos_req(std::vector<DigitalIOStatus> outputs);
    int robot_other_setrelay_req(bool status);
    int robot_other_softemc_req(bool status);
    int robot_other_setchargingrelay_req(bool status);
    int robot_other_pause_audio_req();
    int robot_other_resume_audio_req();
    int robot_other_stop_audio_req();
    int robot_other_setvdi_req(int id, bool status);
    int robot_other_audio_list_req();
    int robot_other_set_fork_height_req(double height);
    int robot_other_stop_fork_req();
    int robot_other_set_fork_forward_req(double forward);
    // `data` is an unsigned short, so a wider value passed here is reduced modulo 2^16 by the
    // implicit conversion before the request is built.
    int robot_other_write_peripheral_data_req(unsigned int id, unsigned short data);
    // The roller requests take no arguments: which side and which action is fixed by the method
    // called, and only the two inverse requests carry a flag.
    int robot_other_roller_front_roll_req();
    int robot_other_roller_back_roll_req();
    int robot_other_roller_left_roll_req();
    int robot_other_roller_right_roll_req();
    int robot_other_roller_front_load_req();
    int robot_other_roller_front_unload_req();
    int robot_other_roller_front_pre_load_req();
    int robot_other_roller_back_load_req();
    int robot_other_roller_back_unload_req();
    int robot_other_roller_back_pre_load_req();
    int robot_other_roller_left_load_req();
    int robot_other_roller_left_unload_req();
    int robot_other_roller_right_load_req();
    int robot_other_roller_right_unload_req();
    int robot_other_roller_left_pre_load_req();
    int robot_other_roller_right_pre_load_req();
    int robot_other_roller_stop_req();
    int robot_other_roller_left_right_inverse_req(bool inverse);
    int robot_other_roller_front_back_inverse_req(bool inverse);
    int robot_other_jack_load_req();
    int robot_other_jack_unload_req();
    int robot_other_jack_stop_req();
    int robot_other_jack_set_height_req(double height);
    int robot_other_reset_cargo_req();
    int robot_other_hook_load_req();
    int robot_other_hook_unload_req();
    // `real_time` and the screen width and height are passed as given; robot_other_endslam_req is
    // the separate request for ending.
    int robot_other_slam_req(bool real_time, int screen_width, int screen_height);
    int robot_other_endslam_req();
    int robot_other_set_motor_enable_req(std::string motor_name, bool enable);
    int robot_other_clear_goods_req(std::string goods_id);
    int robot_other_clear_container_req(std::string container_name);
    int robot_other_clear_all_containers_goods_req();
    // Takes three separate strings (goods id, container name, description), each passed by value.
    int robot_other_set_container_goods_req(std::string goods_id, std::string container_name, std::string desc);
    // One {key: value} object in an array; -1 when the reply has no code.
    int robot_other_update_transparent_data_req(std::string key, std::string value);
};
