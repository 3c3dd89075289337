#include <vehicle_client/frame_header.h>
#include <vehicle_client/kivoagv_push.h>
#include <vehicle_client/records/json_depth.h>
#include <vehicle_client/vehicle_api.h>

#include "reply.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

using nlohmann::json;
using namespace std::chrono_literals;

namespace push = vehicle_api::push;

KivoagvPush::KivoagvPush()
    : SocketClient(vehicle_api::kPushPort)
{
    stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // Last: the loop uses every member.
    reader_thread = std::make_unique<std::thread>(&KivoagvPush::update, this);
}

KivoagvPush::~KivoagvPush()
{
    running = false;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_fd, &one, sizeof one);
    reader_thread->join();
    reader_thread.reset();
    ::close(stop_fd);
}

void KivoagvPush::update()
{
    Frame frame; // one body buffer for every frame
    while (running) {
        if (!hasConnected()) {
            restUnlessStopping(100ms);
            continue;
        }
        // No frame: a failed read or a frame of another type.
        if (!listen(push::kStream, stop_fd, frame) || take(frame) == Taken::FailedRead) restUnlessStopping(100ms);
    }
}

KivoagvPush::Taken KivoagvPush::take(const Frame& frame)
{
    const std::string& text = frame.body;
    if (!text.empty() && static_cast<unsigned char>(text[0]) == FrameHeader::kSync) return Taken::Dropped;
    if (json_depth::tooDeep(text)) return Taken::Dropped;
    const json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) return Taken::Dropped;
    if (value.is_object()) {
        const auto status = value.find("status");
        if (status != value.end() && status->is_boolean() && !status->get<bool>()) return Taken::FailedRead;
    }
    RobotPushData record;
    try {
        // A whole new record: keys the frame lacks go back to their defaults.
        value.get_to(record);
    } catch (const json::exception&) {
        return Taken::Dropped; // the previous record stays
    }
    store(record, frame.order);
    return Taken::Stored;
}

void KivoagvPush::takeNewest(const std::vector<Frame>& frames)
{
    // Each frame replaces the whole record: only the newest that converts counts.
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
        if (take(*frame) == Taken::Stored) return;
}

void KivoagvPush::store(RobotPushData& record, std::uint64_t order)
{
    std::lock_guard<std::mutex> lock(data_mutex);
    // The reader and the configuration request store what they read after
    // letting the connection go: the other may have stored a newer frame.
    if (order < push_order) return;
    push_order = order;
    push_taken = std::chrono::steady_clock::now();
    // The caller destroys the previous record, outside the lock.
    std::swap(push_data, record);
}

void KivoagvPush::restUnlessStopping(std::chrono::milliseconds duration) const
{
    pollfd p{stop_fd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(duration.count()));
}

int KivoagvPush::robot_push_config_req(int interval, const std::vector<std::string>& included_fields,
                                       const std::vector<std::string>& excluded_fields)
{
    json body; // null, sent as "null", when nothing is set
    if (interval != -1) body["interval"] = interval;
    if (!included_fields.empty()) body["included_fields"] = included_fields;
    if (!excluded_fields.empty()) body["excluded_fields"] = excluded_fields;

    json answer;
    Stream stream;
    stream.type = push::kStream;
    // Push frames read while waiting for the reply are the reader's: they
    // count even when the exchange fails afterwards.
    try {
        commandAndReply(push::kConfig, body, answer, stream);
    } catch (...) {
        takeNewest(stream.frames);
        throw;
    }
    takeNewest(stream.frames);

    if (!answer.contains("ret_code")) return -1;
    if (reply::isFailure(answer)) {
        reply::writeFailureLine(*logger(), "AGVControl push_config");
        return -1;
    }
    // The reply replaces the record as a frame does, before its code is read.
    RobotPushData record = answer.get<RobotPushData>();
    store(record, stream.replyOrder);
    return reply::toInt(answer.at("ret_code"));
}

RobotPushData KivoagvPush::getRobotPushData()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return push_data;
}

KivoagvPush::TimedPushData KivoagvPush::getTimedRobotPushData()
{
    std::lock_guard<std::mutex> lock(data_mutex);
    return {push_data, push_taken};
}
