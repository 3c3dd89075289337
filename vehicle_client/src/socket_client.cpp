#include <vehicle_client/records/json_depth.h>
#include <vehicle_client/socket_client.h>
#include <vehicle_client/testing/io_time_limit.h>
#include <vehicle_client/vehicle_api.h>

#include "frame_io.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace {

namespace io = vehicle_client::detail;

const char* const kFailedRead = "{\"status\":false}";

enum class FrameRead {
    Taken,   // the body of a frame of the wanted type
    Skipped, // a frame of another type, body consumed
    Failed,  // nothing of a frame was read; the connection may still carry frames
    Ended,   // the connection was closed or broke at a frame boundary
    Torn,    // failed part-way: the stream stands at no frame boundary
};

// Whether a read error means that no more frames can come on the connection
// (end of stream, reset), as opposed to a wait that was ended or ran out.
bool connectionEnded(const std::error_code& error)
{
    return error != asio::error::operation_aborted && error != asio::error::timed_out;
}

// One whole frame, outside any exchange. Nothing asked for it, so nothing
// but its header says where the next one starts: a header without the sync
// and version bytes, or announcing more than any pushed frame holds, means
// the stream stands at no frame boundary (stray bytes, a broken sender), and
// so does a frame that has not come whole within the time limit of its
// first byte.
FrameRead readFrame(int fd, std::uint16_t type, std::string& body, int stopFd)
{
    io::quickAck(fd);
    FrameHeader header;
    bool started = false;
    if (const auto error = io::readHeader(fd, header, io::Wait{stopFd}, &started)) {
        if (started) return FrameRead::Torn;
        return connectionEnded(error) ? FrameRead::Ended : FrameRead::Failed;
    }
    if (header.sync != FrameHeader::kSync || header.version != FrameHeader::kVersion ||
        header.length > SocketClient::kMaxFrameLength)
        return FrameRead::Torn;
    const io::Wait wait{stopFd, std::chrono::steady_clock::now() + vehicle_client::testing::ioTimeLimit()};
    if (!header.answers(type)) return io::discard(fd, header.length, wait) ? FrameRead::Torn : FrameRead::Skipped;
    return io::readBody(fd, header.length, body, wait) ? FrameRead::Torn : FrameRead::Taken;
}

} // namespace

std::uint32_t SocketClient::maxReplyLength(std::uint16_t type)
{
    return type == vehicle_api::config::kDownloadMap ? kMaxBodyLength : kMaxFrameLength;
}

SocketClient::SocketClient(int port)
    : log_(&std::cout)
    , socket_(io_)
    , port_(port)
{}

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
    // The old connection ends here, whatever the new attempt gives.
    if (socket_.is_open()) closeSocket();
    {
        std::lock_guard<std::mutex> gate(waitMutex_);
        socket_.open(asio::ip::tcp::v4());
        socket_.non_blocking(true);
    }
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
        // Left open, a connect that timed out would go on trying in the
        // kernel and could reach the controller later, owned by nobody.
        closeSocket();
        // A vehicle away for a weekend fails every attempt the same way.
        const std::string line = "Connect to " + address + ":" + std::to_string(port_) + " FAILED: " + error.message();
        for (const std::string& text : failedConnects_.see(line)) *logger() << text << std::endl;
        return -1;
    }
    for (const std::string& text : failedConnects_.end()) *logger() << text << std::endl;
    setUpConnected();
    return 0;
}

void SocketClient::setUpConnected()
{
    socket_.set_option(asio::socket_base::keep_alive(true));
    socket_.set_option(asio::ip::tcp::no_delay(true));
    const timeval limit{10, 0};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    connected_ = true;
}

bool SocketClient::adopt(int fd)
{
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || connected_) {
        ::close(fd);
        return false;
    }
    if (socket_.is_open()) closeSocket(); // left open by disconnect
    try {
        {
            std::lock_guard<std::mutex> gate(waitMutex_);
            socket_.assign(asio::ip::tcp::v4(), fd);
            socket_.non_blocking(true);
        }
        setUpConnected();
    } catch (const std::system_error&) {
        if (socket_.is_open())
            closeSocket();
        else
            ::close(fd);
        return false;
    }
    for (const std::string& text : failedConnects_.end()) *logger() << text << std::endl;
    return true;
}

bool SocketClient::dropIfEnded()
{
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !connected_ || !socket_.is_open()) return false;
    if (!io::peerEnded(socket_.native_handle())) return false;
    closeSocket();
    return true;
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
    std::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    std::lock_guard<std::mutex> gate(waitMutex_);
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
    return exchangeFrames(type, request, reply, nullptr);
}

int SocketClient::commandAndReply(std::uint16_t type, const nlohmann::json& request, nlohmann::json& reply,
                                  Stream& stream)
{
    return exchangeFrames(type, request, reply, &stream);
}

int SocketClient::exchangeFrames(std::uint16_t type, const nlohmann::json& request, nlohmann::json& reply,
                                 Stream* stream)
{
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

    // A reply that keeps coming is read to its end, a large map on a slow
    // link too; one dripped slower than the pace's floor is given up, or it
    // would hold the exchange, and with it the client's mutex, for ever. A
    // stream that keeps coming without the reply ends at the time limit.
    const auto limit = vehicle_client::testing::ioTimeLimit();
    io::Pace pace(limit);
    const io::Wait wait{
        -1, stream ? std::chrono::steady_clock::now() + limit : std::chrono::steady_clock::time_point::max(), &pace};
    // The reply cannot be there yet: wait for it rather than try a read first.
    if (auto error = io::waitReadable(fd, wait)) failRead(error);
    for (int skipped = 0; skipped < kMaxFramesPerReply;) {
        io::quickAck(fd);
        bool started = false;
        if (auto error = io::readHeader(fd, header, wait, &started)) {
            // Only the stream came until the limit: as if no reply frame came.
            if (stream && !stream->frames.empty() && !started && error == asio::error::timed_out) return 0;
            failRead(error);
        }
        // A body that is kept is bounded by its kind before any of it is
        // read; a skipped one costs no memory.
        const bool answers = header.answers(type);
        const bool streamFrame = !answers && stream && header.answers(stream->type);
        if ((answers && header.length > maxReplyLength(type)) || (streamFrame && header.length > kMaxFrameLength))
            failRead(asio::error::message_size);
        if (answers) {
            std::string text;
            if (auto error = io::readBody(fd, header.length, text, wait)) failRead(error);
            if (stream) stream->replyOrder = ++framesRead_;
            // Refused as a reply that is no JSON: copies, dumps and record reads recurse per level.
            if (json_depth::tooDeep(text)) {
                *logger() << "SocketClient reply " << header.type << " refused: nested deeper than "
                          << json_depth::kMaxDepth << " levels" << std::endl;
                throw nlohmann::json::parse_error::create(
                    101, 0, "nested deeper than " + std::to_string(json_depth::kMaxDepth) + " levels", nullptr);
            }
            reply = nlohmann::json::parse(text);
            return 0;
        }
        if (stream && header.answers(stream->type)) {
            std::string text;
            if (auto error = io::readBody(fd, header.length, text, wait)) failRead(error);
            stream->frames.push_back({std::move(text), ++framesRead_});
            if (std::chrono::steady_clock::now() > wait.deadline) return 0;
            continue;
        }
        // Keep the stream at the next header.
        if (auto error = io::discard(fd, header.length, wait)) failRead(error);
        ++skipped;
    }
    return 0;
}

std::string SocketClient::recieve(std::uint16_t type)
{
    std::string body;
    return readFrame(socket_.native_handle(), type, body, -1) == FrameRead::Taken ? body : kFailedRead;
}

bool SocketClient::listen(std::uint16_t type, int stopFd, Frame& frame)
{
    for (;;) {
        {
            // Closing shuts the socket down first, which ends this wait.
            std::lock_guard<std::mutex> gate(waitMutex_);
            if (!connected_ || !socket_.is_open()) return false;
            if (io::waitReadable(socket_.native_handle(), io::Wait{stopFd})) return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (!connected_ || !socket_.is_open()) return false;
        const int fd = socket_.native_handle();
        // An exchange may have taken the bytes that ended the wait.
        if (!io::readableNow(fd)) continue;
        switch (readFrame(fd, type, frame.body, stopFd)) {
        case FrameRead::Taken: frame.order = ++framesRead_; return true;
        case FrameRead::Ended:
        case FrameRead::Torn: closeSocket(); return false;
        case FrameRead::Skipped:
        case FrameRead::Failed: return false;
        }
    }
}
