// The HTTP client against a local python3 server on the loopback address: a file read
// as text, bytes and lines, headers and a body echoed back, the request line beside the
// one python3's urllib sends, redirects of a POST, repeated and blank headers, slow and
// stalled transfers, a missing file and a refused connection.
#include <fcntl.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/http.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/url-request.h"
#include "tests/support/evaluator.h"

namespace zel {
namespace {

class Http : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::filesystem::temp_directory_path() / ("zel-http-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "x") << "first line\r\nsecond line\nthird";
        std::ofstream(folder_ / "bytes.bin", std::ios::binary) << std::string("\x00\xFF\x01", 3);
        int to_server[2], from_server[2];
        ASSERT_EQ(::pipe2(to_server, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(from_server, O_CLOEXEC), 0);
        server_ = ::fork();
        if (server_ == 0) {
            ::dup2(to_server[0], 0);
            ::dup2(from_server[1], 1);
            ::execl(PYTHON3, PYTHON3, HTTP_SERVER, folder_.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_server[0]);
        ::close(from_server[1]);
        server_input_ = to_server[1];
        FILE* out = ::fdopen(from_server[0], "r");
        char line[32] = {};
        ASSERT_NE(std::fgets(line, sizeof line, out), nullptr) << "the test server did not start";
        std::fclose(out);
        base_ = "http://127.0.0.1:" + std::string(line, std::strcspn(line, "\n"));
        test::start_runtime();
    }

    static void TearDownTestSuite() {
        ::close(server_input_);
        ::waitpid(server_, nullptr, 0);
        std::filesystem::remove_all(folder_);
    }

    static Cell value(const std::string& source) {
        const Cell block = test::load(source);
        return *block::cell_at(block, 0);
    }

    // The molded answer of a request, "none" when it failed.
    static std::string request(const std::string& path, const std::string& method = "get",
                               const char* headers = nullptr, const char* data = nullptr, bool info = false,
                               bool binary = false, bool lines = false) {
        const Cell url = value(base_ + path);
        const Cell verb = value(method);
        const Cell header_block = headers ? value(headers) : none_cell;
        const Cell body = data ? value(data) : none_cell;
        const Cell answer = url_request::request(url, verb, headers ? &header_block : nullptr, data ? &body : nullptr,
                                                 info, binary, lines);
        if (!answer.is(Type::string)) return test::molded(answer);
        Output text;
        form(answer, nullptr, text);
        return text.utf8();
    }

    // The answer python3's urllib gets for a url's text.
    static std::string urllib(const std::string& url) {
        std::string quoted = "'";
        for (char c : url) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        const std::string command = std::string(PYTHON3) +
                                    " -c 'import sys, urllib.request; "
                                    "sys.stdout.write(urllib.request.urlopen(sys.argv[1]).read().decode())' " +
                                    quoted;
        FILE* out = ::popen(command.c_str(), "r");
        std::string text;
        char chunk[256];
        for (std::size_t n; out && (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) text.append(chunk, n);
        if (out) ::pclose(out);
        return text;
    }

    // The method and target of the request line an echo starts with, without the protocol
    // version (libcurl speaks HTTP/1.0 again to a server that answered in it).
    static std::string request_line(const std::string& echo) {
        const std::string line = echo.substr(0, echo.find('\n'));
        return line.substr(0, line.rfind(" HTTP/"));
    }

    static inline std::filesystem::path folder_;
    static inline pid_t server_ = -1;
    static inline int server_input_ = -1;
    static inline std::string base_;
};

TEST_F(Http, GetsAFileAsTextBytesOrLines) {
    EXPECT_EQ(request("/x"), "first line\r\nsecond line\nthird");
    EXPECT_EQ(request("/bytes.bin", "get", nullptr, nullptr, false, true), "#{00FF01}");
    EXPECT_EQ(request("/x", "get", nullptr, nullptr, false, false, true), R"(["first line" "second line" "third"])");
}

TEST_F(Http, InfoGivesTheStatusTheHeaderMapAndTheBody) {
    const std::string info = request("/x", "get", nullptr, nullptr, true);
    EXPECT_EQ(info.rfind("[200 #[", 0), 0u) << info;
    EXPECT_NE(info.find("Content-Length: \"29\""), std::string::npos) << info;
    // A header sent twice holds both values in order.
    const std::string twice = request("/twice", "get", nullptr, nullptr, true);
    EXPECT_NE(twice.find(R"(X-Twice: ["one" "two"])"), std::string::npos) << twice;
    // A header sent with no value holds an empty string.
    EXPECT_NE(twice.find(R"(X-Blank: "")"), std::string::npos) << twice;
    // Redirects are followed, and only the last response's headers are kept.
    const std::string redirected = request("/redirect", "get", nullptr, nullptr, true);
    EXPECT_EQ(redirected.rfind("[200 #[", 0), 0u) << redirected;
    EXPECT_EQ(redirected.find("Location"), std::string::npos) << redirected;
}

TEST_F(Http, PostsTheBodyWithTheGivenOrTheDefaultHeaders) {
    const std::string given = request("/echo", "post", R"([X-Test: "yes" Accept "text/plain" X-Number 42])", R"("a=1&b=é")");
    EXPECT_EQ(given.rfind("POST /echo HTTP/1.1\nHost: 127.0.0.1", 0), 0u) << given;
    EXPECT_EQ(given.find("Content-Type"), std::string::npos) << given;
    EXPECT_NE(given.find("X-Test: yes\nAccept: text/plain\nX-Number: 42\n"), std::string::npos) << given;
    EXPECT_EQ(given.find("User-Agent"), std::string::npos) << given;
    EXPECT_NE(given.find("\n\na=1&b=é"), std::string::npos) << given;
    const std::string defaults = request("/echo", "put", nullptr, "#{41004243}");
    EXPECT_EQ(defaults.rfind("PUT /echo HTTP/1.1\n", 0), 0u) << defaults;
    EXPECT_NE(defaults.find("Content-Type: application/x-www-form-urlencoded\nAccept-Charset: UTF-8\n"
                            "User-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64)\n"),
              std::string::npos)
        << defaults;
    // A binary! body goes as its bytes, a NUL included.
    EXPECT_NE(defaults.find(std::string("\n\nA\0BC", 6)), std::string::npos) << defaults;
    // GET sends no body even when one is given.
    EXPECT_EQ(request("/x", "get", nullptr, R"("ignored")"), request("/x"));
}

// The url's text goes out percent-encoded as the url molds, so an escape in its source
// of a character that a url cannot hold as it is (a blank, "%", a quote, a byte past
// ASCII) reaches the server as it was written, and as python3's urllib sends it.
TEST_F(Http, TheRequestLineCarriesTheEscapesOfTheUrl) {
    for (const std::string path : {"/echo/a%20b", "/echo/100%25", "/echo/%C3%A9t%C3%A9?q=%22y%22%3C",
                                   "/echo/a%5Bb%5D%5E%7C"}) {
        const std::string seen = request_line(request(path));
        EXPECT_EQ(seen, "GET " + path);
        EXPECT_EQ(seen, request_line(urllib(test::molded(value(base_ + path)))));
    }
}

// A redirect is followed as its status says: a POST answered by 301, 302 or 303 with a
// GET without the body, any method answered by 303 too; otherwise the method and its
// body are sent again.
TEST_F(Http, ARedirectIsFollowedAsItsStatusSays) {
    const struct {
        const char* method;
        const char* code;
        const char* line;
        const char* body;
    } cases[] = {{"post", "301", "GET /echo", ""},    {"post", "302", "GET /echo", ""},
                 {"post", "303", "GET /echo", ""},    {"post", "307", "POST /echo", "a=1"},
                 {"post", "308", "POST /echo", "a=1"}, {"put", "302", "PUT /echo", "a=1"},
                 {"put", "303", "GET /echo", ""},     {"delete", "303", "GET /echo", ""}};
    for (const auto& c : cases) {
        const std::string echoed = request(std::string("/redirect/") + c.code, c.method, nullptr,
                                           std::string(c.method) == "delete" ? nullptr : R"("a=1")");
        const std::string name = std::string(c.method) + " " + c.code;
        EXPECT_EQ(request_line(echoed), c.line) << name;
        EXPECT_EQ(echoed.substr(echoed.find("\n\n") + 2), c.body) << name;
        EXPECT_EQ(echoed.find("Content-Length") != std::string::npos, *c.body != 0) << echoed;
    }
}

// Credentials do not follow a redirect to another host; other headers do.
TEST_F(Http, CredentialsStayWithTheirHost) {
    for (const char* method : {"put", "post"}) {
        const std::string echoed =
            request("/redirect/307/away", method, R"([Authorization "Basic eDp5" Cookie "c=1" X-Keep "k"])", R"("a=1")");
        EXPECT_EQ(request_line(echoed), std::string(method == std::string("put") ? "PUT" : "POST") + " /echo") << echoed;
        EXPECT_NE(echoed.find("Host: localhost:"), std::string::npos) << echoed;
        EXPECT_NE(echoed.find("X-Keep: k"), std::string::npos) << echoed;
        EXPECT_EQ(echoed.find("Authorization"), std::string::npos) << echoed;
        EXPECT_EQ(echoed.find("Cookie"), std::string::npos) << echoed;
    }
}

// Only a stall ends a transfer: one that keeps moving goes on for as long as it needs,
// one that stops for longer than the stall limit fails.
TEST_F(Http, ASlowTransferGoesOnAndAStalledOneFails) {
    platform::HttpRequest slow;
    slow.method = "GET";
    slow.url = base_ + "/trickle";
    slow.stall_seconds = 1;
    const platform::HttpResponse trickled = platform::http_request(slow);
    EXPECT_FALSE(trickled.failed) << trickled.error;
    EXPECT_EQ(trickled.body, std::string(30, 'x'));
    slow.url = base_ + "/stall";
    const platform::HttpResponse stalled = platform::http_request(slow);
    EXPECT_TRUE(stalled.failed);
}

// A body or header lines that never end stop at their limit, and a response cut inside its
// header lines is no response: each fails, where the first two grew without bound and the
// last answered an empty body.
TEST_F(Http, EndlessAndCutResponsesFail) {
    struct Case {
        const char* path;
        bool too_long;
    };
    for (const Case& c : {Case{"/endless", true}, Case{"/endless-headers", true}, Case{"/cut-headers", false}}) {
        platform::HttpRequest request;
        request.method = "GET";
        request.url = base_ + c.path;
        request.body_limit = 1 << 20;
        const platform::HttpResponse response = platform::http_request(request);
        EXPECT_TRUE(response.failed) << c.path;
        EXPECT_EQ(response.too_long, c.too_long) << c.path << ": " << response.error;
        EXPECT_LE(response.body.size(), request.body_limit) << c.path;
        EXPECT_LE(response.headers.size(), request.header_limit) << c.path;
    }
}

TEST_F(Http, OtherMethodsAreSentUpperCased) {
    EXPECT_EQ(request("/echo", "delete").rfind("DELETE /echo HTTP/1.1\n", 0), 0u);
    EXPECT_EQ(request("/echo", "Patch", nullptr, R"("z")").rfind("PATCH /echo HTTP/1.1\n", 0), 0u);
    // A POST without a body sends an empty one.
    EXPECT_EQ(request("/echo", "post", "[X-A b]").rfind("POST /echo HTTP/1.1\n", 0), 0u);
}

TEST_F(Http, FailuresTellWhyAndAMissingFileGivesItsStatus) {
    EXPECT_EQ(request("/missing", "get", nullptr, nullptr, true).substr(0, 5), "[404 ");
    // A port nobody listens on: bind one and close it again.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(s);
    platform::HttpRequest refused;
    refused.method = "GET";
    refused.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
    const platform::HttpResponse response = platform::http_request(refused);
    EXPECT_TRUE(response.failed);
    EXPECT_EQ(response.error, "connection refused");
    platform::HttpRequest bad;
    bad.method = "GET";
    bad.url = "ftp://127.0.0.1/x";
    EXPECT_TRUE(platform::http_request(bad).failed);
}

}  // namespace
}  // namespace zel
