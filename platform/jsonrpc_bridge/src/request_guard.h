#pragma once

#include <httplib.h>

#include <cstddef>
#include <string_view>

// Which requests the endpoint refuses by their HTTP form, without the socket.
// Whoever reaches the endpoint drives the vehicle, and a web page can reach
// loopback: it posts with an Origin header, and through a name that resolves
// to 127.0.0.1 (DNS rebinding) it posts with that name as the Host.
namespace request_guard {

// The HTTP status that refuses a request with these headers, 0 to serve it:
// 403 for any Origin header (even an empty one) and for a Host header that is
// not exactly one loopbackHost(); 415 for a content type other than JSON.
int refusal(const httplib::Headers& headers);

// 127.0.0.1 or localhost (in any case), with or without a port.
bool loopbackHost(std::string_view host);

// Looks at the bytes of one request head as they are read, for a header line
// named Origin. The HTTP library drops a header line whose value is empty,
// so an "Origin:" with nothing after it never reaches its header map.
class HeadWatch {
public:
    // Bytes of the head in the order read; bytes after its end are ignored.
    void feed(const char* data, std::size_t size);
    bool originLine() const { return origin_; }
    // Ready for the next request's head on the same connection.
    void reset() { *this = HeadWatch(); }

private:
    std::size_t column_ = 0;  // bytes of the current line so far
    bool nameMatches_ = true; // the line so far agrees with "origin:"
    bool firstIsCr_ = false;  // the line began with a carriage return
    bool origin_ = false;
    bool ended_ = false; // the empty line that ends the head was read
};

} // namespace request_guard
