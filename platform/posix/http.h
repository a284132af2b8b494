// One synchronous HTTP request through libcurl: redirects followed, TLS verified, a
// time limit on connecting and on a stalled transfer (never on the whole exchange, so a
// long download that keeps moving goes on). Only text and bytes cross this interface;
// what they mean is the caller's affair.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel::platform {

struct HttpRequest {
    std::string method;  // "GET", "HEAD", "POST" or any other
    std::string url;  // percent-encoded as it goes on the wire
    std::vector<std::pair<std::string, std::string>> headers;
    bool has_body = false;
    std::string body;
    // A transfer that moves less than a byte a second for this long fails.
    long stall_seconds = 60;
    // A body or a response's header lines longer than these end the transfer (too_long):
    // a server that never stops sending is not read into memory without bound. The header
    // limit stays below the one libcurl keeps itself, whose failure tells no reason.
    std::size_t body_limit = SIZE_MAX;
    std::size_t header_limit = std::size_t{256} << 10;
};

struct HttpResponse {
    // No complete response: bad URL, refused connection, unknown host, timeout, a response
    // cut inside its header lines, one past the limits (a header line longer than libcurl
    // takes among them).
    bool failed = true;
    bool too_long = false;  // failed: the body or the header lines went past their limit
    bool no_memory = false;  // failed: the body or the header lines could not be held
    long status = 0;
    // The final response's header lines (after any redirect), each ended by CR LF,
    // without the status line.
    std::string headers;
    std::string body;
    std::string error;  // why it failed, in a few words ("connection refused", "unknown host")
};

HttpResponse http_request(const HttpRequest& request);

}  // namespace zel::platform
