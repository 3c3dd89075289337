#include "request.h"

namespace request {

const json kNoArguments = json::object();

json exchange(SocketClient& client, std::uint16_t type, const json& body)
{
    json answer; // null until a reply frame arrives
    client.commandAndReply(type, body, answer);
    return answer;
}

} // namespace request
