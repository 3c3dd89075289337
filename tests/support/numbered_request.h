#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>

// What came back for a request carrying {"n": n}, from a controller that
// echoes the body: the same number, another (a reply cut or mixed with
// another request's), or a failed exchange.
enum class NumberedAnswer { Own, Wrong, Failed };

template <class Client>
NumberedAnswer askNumbered(Client& client, std::uint16_t type, int n)
{
    nlohmann::json reply;
    try {
        client.commandAndReply(type, nlohmann::json{{"n", n}}, reply);
        return reply.value("n", -1) == n ? NumberedAnswer::Own : NumberedAnswer::Wrong;
    } catch (const nlohmann::json::exception&) {
        return NumberedAnswer::Wrong;
    } catch (const std::runtime_error&) {
        return NumberedAnswer::Failed;
    }
}
