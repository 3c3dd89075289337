#pragma once

#include "jsonrpc_protocol.h"

class JsonrpcServer;

// The methods robot scripts call on the bridge, with positional parameters:
//   robot_task_gotarget_req(id, max_speed, max_wspeed, max_acc, max_wacc, method)
//     id a string; the four limits numbers in SI units, -2147483648 for not
//     set; method "", "forward" or "backward". Result: the task client's code.
//   robot_status_task_req(): the task state's name, as "COMPLETED".
//   configSafeDetect(on, stop, slow): "true" or "false", and the stop and slow
//     distances in metres as decimal texts (finite, not negative); an empty
//     text leaves that setting as it is. Result 0.
// Parameters of another count or kind are invalid params; a failed vehicle
// request is a server error carrying the client's message.
jsonrpc::Methods bridgeMethods(JsonrpcServer& bridge);
