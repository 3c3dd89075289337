#pragma once

#include <string>

// The value of one controller parameter; the request's type word ("int",
// "double", "string", "bool") picks the member that is sent.
struct RobotSetParameters {
    int int_value = 0;
    double double_value = 0;
    std::string string_value;
    bool bool_value = false;
};
