#include <vehicle_client/socket_client.h>

#include "frame_io.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <iostream>
#include <stdexcept>

namespace {
const char* const kFailedRead = "{\"status\":false}";
}

SocketClient::SocketClient(int port) : log_(&std::cout), socket_(io_), port_(port) {}

void SocketClient::setLogger(std::ostream* stream)
{
    if (stream) log_.store(stream);
}

std::ostream* SocketClient::logger() const { return log_.load(); }

int SocketClient::connect(const std::string& address)
{
    // Raises for a host name: no lookup, and nothing is touched yet.
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), static_cast<unsigned short>(port_));

    // Connecting replaces the socket an exchange may be using: wait for it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_.is_open()) {
        // The old connection ends here, whatever the new attempt gives.
        connected_ = false;
        socket_.close();
    }
    socket_.open(asio::ip::tcp::v4());
    socket_.non_blocking(true);
    const int fd = socket_.native_handle();

    // Non-blocking connect with our own deadline: the kernel's SYN retries
    // would otherwise hold the caller (often the GUI thread) for minutes.
    std::error_code error;
    if (::connect(fd, endpoint.data(), static_cast<socklen_t>(endpoint.size())) != 0) {
        if (errno == EINPROGRESS || errno == EINTR)
            error = vehicle_client::detail::finishConnect(fd);
        else
            error = {errno, asio::error::get_system_category()};
    }
    if (error) {
        *logger() << "Connect to " << address << ":" << port_ << " FAILED: " << error.message() << std::endl;
        return -1;
    }

    socket_.set_option(asio::socket_base::keep_alive(true));
    socket_.set_option(asio::ip::tcp::no_delay(true));
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    connected_ = true;
    return 0;
}

int SocketClient::disconnect()
{
    connected_ = false;
    return 0;
}

bool SocketClient::hasConnected() const { return connected_; }

void SocketClient::closeSocket()
{
    connected_ = false;
    socket_.close();
}

void SocketClient::failRead(const std::error_code& error)
{
    closeSocket();
    std::cout << error.message() << std::endl;
    throw std::runtime_error("SocketClient client read failed");
}

int SocketClient::commandAndReply(std::uint16_t type, const nlohmann::json& request, nlohmann::json& reply)
{
    namespace io = vehicle_client::detail;

    if (!connected_) throw std::runtime_error("SocketClient client has not logined");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!socket_.is_open()) {
        connected_ = false;
        throw std::runtime_error("SocketClient client socket has not open");
    }
    const int fd = socket_.native_handle();

    const std::string body = request.dump();
    FrameHeader header;
    header.length = static_cast<std::uint32_t>(body.size());
    header.type = type;
    const FrameHeader::Bytes head = header.encode();
    std::string frame;
    frame.reserve(head.size() + body.size());
    frame.append(reinterpret_cast<const char*>(head.data()), head.size()).append(body);
    if (io::writeAll(fd, frame.data(), frame.size())) {
        closeSocket();
        throw std::runtime_error("SocketClient client send failed");
    }

    for (int frames = 0; frames < kMaxFramesPerReply; ++frames) {
        io::quickAck(fd);
        if (auto error = io::readHeader(fd, header)) failRead(error);
        if (!header.answers(type)) {
            // Keep the stream at the next header.
            if (auto error = io::discard(fd, header.length)) failRead(error);
            continue;
        }
        std::string text;
        if (auto error = io::readBody(fd, header.length, text)) failRead(error);
        reply = nlohmann::json::parse(text);
        return 0;
    }
    return 0;
}

std::string SocketClient::recieve(std::uint16_t type)
{
    namespace io = vehicle_client::detail;

    const int fd = socket_.native_handle();
    io::quickAck(fd);
    FrameHeader header;
    if (io::readHeader(fd, header)) return kFailedRead;
    if (!header.answers(type)) {
        io::discard(fd, header.length);
        return kFailedRead;
    }
    std::string text;
    if (io::readBody(fd, header.length, text)) return kFailedRead;
    return text;
}
