#include "platform/posix/http.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "platform/posix/shared-library.h"


namespace zel::platform {

namespace {

// libcurl is opened on the first request, not linked: linking it brings some thirty
// libraries whose loading and relocation every start-up would pay for (several times the
// rest of the start-up), and whose set-up code allocates what is never released.
struct Curl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// The library with every entry found, set up once; null when it cannot be opened.
const Curl* curl() {
    static const Curl* opened = [] () -> const Curl* {
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        static Curl c{};
        const bool complete = find_entry(handle, "curl_global_init", c.global_init) &&
                              find_entry(handle, "curl_easy_init", c.easy_init) &&
                              find_entry(handle, "curl_easy_setopt", c.easy_setopt) &&
                              find_entry(handle, "curl_easy_perform", c.easy_perform) &&
                              find_entry(handle, "curl_easy_getinfo", c.easy_getinfo) &&
                              find_entry(handle, "curl_easy_cleanup", c.easy_cleanup) &&
                              find_entry(handle, "curl_easy_strerror", c.easy_strerror) &&
                              find_entry(handle, "curl_slist_append", c.slist_append) &&
                              find_entry(handle, "curl_slist_free_all", c.slist_free_all);
        if (!complete || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            dlclose(handle);
            return nullptr;
        }
        return &c;
    }();
    return opened;
}

// What the callbacks fill: the body, or the header lines of the response being read, and
// whether that response's header lines have ended. Past its limit, either stops the
// transfer.
struct Received {
    std::string& text;
    std::size_t limit;
    bool too_long = false;
    bool no_memory = false;
    bool headers_ended = false;
};

// The callbacks only append to strings: nothing in them can throw but a failed
// allocation, which is caught here, noted, and reported to libcurl as a write failure, so
// no exception ever crosses its frames. Answering fewer bytes than given stops the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    try {
        Received& body = *static_cast<Received*>(user);
        if (size * count > body.limit - body.text.size()) {
            body.too_long = true;
            return 0;
        }
        body.text.append(data, size * count);
        return size * count;
    } catch (...) {
        static_cast<Received*>(user)->no_memory = true;
        return 0;
    }
}

// Header lines arrive one by one for every response, redirects included: a status line
// starts a new response and drops the lines kept so far; a blank line ends them.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    try {
        Received& headers = *static_cast<Received*>(user);
        const std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            headers.text.clear();
            headers.headers_ended = false;
        } else if (line == "\r\n" || line == "\n") {
            headers.headers_ended = true;
        } else if (line.size() > headers.limit - headers.text.size()) {
            headers.too_long = true;
            return 0;
        } else {
            headers.text += line;
        }
        return size * count;
    } catch (...) {
        static_cast<Received*>(user)->no_memory = true;
        return 0;
    }
}

// Why a transfer failed, in a few words: the system's reason for a refused connection,
// libcurl's text for what else it reports.
std::string failure_reason(const Curl& c, CURL* h, CURLcode rc) {
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "unknown host";
    case CURLE_OPERATION_TIMEDOUT:
        return "timeout";
    case CURLE_COULDNT_CONNECT: {
        long error = 0;
        if (c.easy_getinfo(h, CURLINFO_OS_ERRNO, &error) == CURLE_OK && error == ECONNREFUSED)
            return "connection refused";
        break;
    }
    default:
        break;
    }
    return c.easy_strerror(rc);
}

struct Easy {
    const Curl& c;
    CURL* handle = c.easy_init();
    curl_slist* list = nullptr;
    ~Easy() {
        c.slist_free_all(list);
        if (handle) c.easy_cleanup(handle);
    }
};

// The scheme and authority of a url ("http://host:8080"), lower-cased.
std::string origin(const std::string& url) {
    const std::size_t scheme = url.find("://");
    std::string text = url.substr(0, scheme == std::string::npos ? 0 : url.find_first_of("/?#", scheme + 3));
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

constexpr long max_redirects = 20;

// One exchange on a handle of its own. With follow, libcurl follows the redirects itself;
// without, a redirect's target is put in next.
HttpResponse exchange(const Curl& c, const HttpRequest& request, bool follow, std::string& next) {
    HttpResponse response;
    Easy easy{c};
    if (!easy.handle) {
        response.error = "cannot start a request";
        return response;
    }
    CURL* h = easy.handle;
    c.easy_setopt(h, CURLOPT_URL, request.url.c_str());
    c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    c.easy_setopt(h, CURLOPT_MAXREDIRS, max_redirects);
    c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    c.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    c.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.stall_seconds);
    c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A POST is libcurl's own: it follows a 301, 302 or 303 answer with a GET without the
    // body, and a 307 or 308 with the POST and its body. A POST always has a body (an empty
    // one when none is given), else libcurl would read one from standard input.
    const bool post = request.method == "POST";
    if (request.method == "HEAD") c.easy_setopt(h, CURLOPT_NOBODY, 1L);
    else if (request.method != "GET" && !post) c.easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (post || (request.has_body && request.method != "GET" && request.method != "HEAD")) {
        const std::size_t size = request.has_body ? request.body.size() : 0;
        c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        c.easy_setopt(h, CURLOPT_POSTFIELDS, request.has_body ? request.body.c_str() : "");
    }
    for (const auto& [name, value] : request.headers) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* more = c.slist_append(easy.list, line.c_str());
        if (!more) return response;
        easy.list = more;
    }
    // Only the caller's headers go out, beside those the protocol needs: libcurl's own
    // Accept and form Content-Type are dropped unless given ("Name:" removes one).
    for (const char* own : {"Accept", "Content-Type"}) {
        bool given = false;
        for (const auto& header : request.headers) given |= strcasecmp(header.first.c_str(), own) == 0;
        if (given) continue;
        curl_slist* more = c.slist_append(easy.list, (std::string(own) + ":").c_str());
        if (!more) return response;
        easy.list = more;
    }
    c.easy_setopt(h, CURLOPT_HTTPHEADER, easy.list);
    Received body{response.body, request.body_limit};
    Received headers{response.headers, request.header_limit};
    c.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    c.easy_setopt(h, CURLOPT_WRITEDATA, &body);
    c.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    c.easy_setopt(h, CURLOPT_HEADERDATA, &headers);

    const CURLcode rc = c.easy_perform(h);
    if (body.no_memory || headers.no_memory) {
        response.no_memory = true;
        response.error = "out of memory";
        return response;
    }
    // libcurl refuses a single header line longer than it keeps (100 KB) as out of memory:
    // met before the header lines ended, that is what it means.
    const bool long_line = rc == CURLE_OUT_OF_MEMORY && !headers.headers_ended;
    if (body.too_long || headers.too_long || long_line) {
        response.too_long = true;
        response.error = body.too_long ? "body too long" : "header lines too long";
        return response;
    }
    if (rc != CURLE_OK) {
        response.error = failure_reason(c, h, rc);
        return response;
    }
    // A connection closed inside the header lines leaves no response to answer.
    if (!headers.headers_ended) {
        response.error = "response cut inside its header lines";
        return response;
    }
    c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    const char* target = nullptr;
    const long s = response.status;
    if (!follow && (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) &&
        c.easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
        next = target;
    response.failed = false;
    return response;
}

}  // namespace

// libcurl follows the redirects of GET, HEAD and POST itself, but it would send a custom
// method again, without its body, on every redirect: so those are followed here. A 303
// answer is followed by a GET without the body; the others send the method and the body
// again. As libcurl does, credentials do not go on to another host.
HttpResponse http_request(const HttpRequest& request) {
    const Curl* c = curl();
    if (!c) {
        HttpResponse response;
        response.error = "libcurl is not installed";
        return response;
    }
    HttpRequest hop = request;
    for (long hops = 0;; ++hops) {
        const bool custom = hop.method != "GET" && hop.method != "HEAD" && hop.method != "POST";
        std::string next;
        HttpResponse response = exchange(*c, hop, !custom, next);
        if (next.empty()) return response;
        if (hops == max_redirects) {
            response.failed = true;
            response.error = "too many redirects";
            return response;
        }
        if (origin(next) != origin(hop.url)) {
            std::erase_if(hop.headers, [](const auto& header) {
                return strcasecmp(header.first.c_str(), "Authorization") == 0 ||
                       strcasecmp(header.first.c_str(), "Cookie") == 0;
            });
        }
        if (response.status == 303) {
            hop.method = "GET";
            hop.has_body = false;
            hop.body.clear();
        }
        hop.url = next;
    }
}

}  // namespace zel::platform
