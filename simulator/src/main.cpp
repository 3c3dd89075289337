// kivo_vehicle_sim: a simulated vehicle controller on one loopback address.
//   kivo_vehicle_sim --address 127.0.0.1 [--seed N] [--time-scale X]
//                    [--push-interval MS] [--no-person]
// Commands on standard input switch things on the running vehicle:
//   emergency on|off, soft-emergency on|off, person on|off,
//   alarm fatal|error|warning|notice CODE TEXT, alarms clear, quit
#include <vehicle_sim/simulator.h>

#include <vehicle_client/vehicle_api.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Set by the signal handlers and by the quit command; the main loop checks it at least every 100
// ms, since no poll there waits longer.
std::atomic<bool> stopRequested{false};

// Does nothing but store the flag; the main loop acts on it.
void requestStop(int) { stopRequested = true; }

// Returns 2, the exit status main gives for every bad or missing option.
int usage(const std::string& why)
{
    std::cerr << "kivo_vehicle_sim: " << why << "\n"
              << "usage: kivo_vehicle_sim --address 127.x.y.z [--seed N] [--time-scale X] [--push-interval MS] "
                 "[--no-person]\n";
    return 2;
}

// Reads one word and sets value true only for on. It returns false for anything but on or off,
// including nothing at all, so the caller falls through to the unknown-command reply.
bool onOff(std::istream& words, bool& value)
{
    std::string word;
    words >> word;
    value = word == "on";
    return word == "on" || word == "off";
}

// Runs one line of standard input against the simulator and returns the text to show on standard
// error; empty means done, or a blank line. Each change goes through withModel, so it holds the
// model's lock against the clock and request threads.
std::string command(sim::Simulator& simulator, const std::string& line)
{
    using Level = sim::VehicleModel::AlarmLevel;
    static const std::map<std::string, Level> levels = {
        {"fatal", Level::Fatal}, {"error", Level::Error}, {"warning", Level::Warning}, {"notice", Level::Notice}};
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    bool on = false;
    if (verb == "emergency" && onOff(words, on)) {
        simulator.withModel([on](sim::VehicleModel& m) { m.setEmergency(on); });
    } else if (verb == "soft-emergency" && onOff(words, on)) {
        // Soft emergency has no setter: it goes through the same request a client sends, so the
        // model checks it the same way.
        simulator.withModel([on](sim::VehicleModel& m) { m.answer(vehicle_api::other::kSoftEmc, {{"status", on}}); });
    } else if (verb == "person" && onOff(words, on)) {
        simulator.withModel([on](sim::VehicleModel& m) { m.setPerson(on); });
    } else if (verb == "alarm") {
        std::string level, text;
        int code = 0;
        // Reads the level and the code, then the rest of the line after leading spaces as the
        // text: "alarm error 42 wheel slip" gives Error, 42 and "wheel slip". A code that is not a
        // number fails the stream, so the text stays empty and the usage line comes back.
        words >> level >> code;
        std::getline(words >> std::ws, text);
        const auto found = levels.find(level);
        if (found == levels.end() || !words.eof() || text.empty())
            return "usage: alarm fatal|error|warning|notice CODE TEXT";
        // Captures by reference: withModel runs the lambda before it returns, while found and text
        // are still alive.
        simulator.withModel([&](sim::VehicleModel& m) { m.raiseAlarm(found->second, code, text); });
    } else if (verb == "alarms") {
        simulator.withModel([](sim::VehicleModel& m) { m.clearAlarms(); });
    } else if (verb == "quit") {
        stopRequested = true;
    } else if (!verb.empty()) {
        return "unknown command: " + line;
    }
    return "";
}

} // namespace

int main(int argc, char** argv)
{
    sim::SimulatorOptions options;
    // Each option that takes a value consumes the next argument. hasValue keeps a trailing flag
    // without its value from reading past argv; such a flag falls into the unknown-or-incomplete
    // branch.
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        char* end = nullptr;
        if (flag == "--address" && hasValue) {
            options.address = argv[++i];
        } else if (flag == "--seed" && hasValue) {
            options.model.seed = static_cast<unsigned>(std::strtoul(argv[++i], &end, 10));
            if (*end) return usage("--seed needs a whole number");
        } else if (flag == "--time-scale" && hasValue) {
            options.timeScale = std::strtod(argv[++i], &end);
            if (*end || !(options.timeScale > 0)) return usage("--time-scale needs a positive number");
        } else if (flag == "--push-interval" && hasValue) {
            options.model.pushIntervalMs = static_cast<int>(std::strtol(argv[++i], &end, 10));
            // The same 20 ms floor the model applies to a push set-up request.
            if (*end || options.model.pushIntervalMs < 20) return usage("--push-interval needs at least 20 (ms)");
        } else if (flag == "--no-person") {
            options.model.person = false;
        } else {
            return usage("unknown or incomplete option: " + flag);
        }
    }
    if (options.address.empty()) return usage("--address is required");
    // Whoever reaches the simulator drives it: it serves this machine only.
    if (!sim::isLoopback(options.address)) return usage("refusing " + options.address + ": not a loopback address");

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    try {
        sim::Simulator simulator(options);
        using namespace vehicle_api;
        std::cout << "kivo_vehicle_sim: serving on " << simulator.address() << " (ports " << kStatusPort << ' '
                  << kControlPort << ' ' << kTaskPort << ' ' << kConfigPort << ' ' << kOtherPort << ' ' << kPushPort
                  << ")" << std::endl;
        bool input = true;
        std::string pending;
        while (!stopRequested) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            // Polls standard input for up to 100 ms at a time, so a stop request is seen promptly.
            // Once input has ended, the poll on no descriptors just sleeps 100 ms to keep the same
            // pace.
            if (!input || ::poll(&p, 1, 100) <= 0) {
                if (!input) ::poll(nullptr, 0, 100);
                continue;
            }
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                input = false; // no more commands; serve until stopped
                continue;
            }
            // A read may end mid-line: bytes wait in pending, and only whole lines up to each
            // newline run as commands. A trailing partial line waits for the next read.
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
                const std::string reply = command(simulator, pending.substr(0, newline));
                pending.erase(0, newline + 1);
                if (!reply.empty()) std::cerr << reply << std::endl;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "kivo_vehicle_sim: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
