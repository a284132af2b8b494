// The HTTP request behind `read` and `write` on a url!: the url, method, headers and body
// become text for the platform's client, and its response becomes a value.
#include "runtime/datatypes/url-request.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/http.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/file.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/word.h"
#include "runtime/lexer/lexer-text.h"
#include "runtime/memory/buffer.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/node.h"
#include "runtime/names/context.h"
#include "runtime/names/symbol.h"
#include "runtime/text/percent-coding.h"
#include "runtime/text/string-utf8.h"
#include "runtime/text/utf8.h"

namespace zel::url_request {

namespace {

// A string is sent as its text, any other value as its formed text: the bytes a file
// written from that text holds.
std::string text_of(const Cell& value) {
    if (value.is(Type::string)) return unicode::text_bytes_of(value, -1);
    Output out;
    form(value, nullptr, out);
    return unicode::text_bytes_of(out.value(), -1);
}

// The url's text as it goes on the wire: percent-encoded again as the url molds (a blank
// as %20, each byte past ASCII as its escape), which gives back every escape of its source,
// the escapes it keeps of the characters that mean something in a url as they are. A "%"
// that begins no escape is a plain "%", %25. The brackets around an IPv6 host stay as they
// are. The url is handed to the system as a path is: a byte of system text that was no
// UTF-8 goes as its own escape.
std::string wire_text(const Cell& url) {
    const std::string text = unicode::system_bytes_of(url);
    const auto* bytes = reinterpret_cast<const u8*>(text.data());
    const std::size_t scheme = text.find("://");
    const std::size_t host = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t host_end = std::min(text.find_first_of("/?#", host), text.size());
    const auto encoded = [&](std::size_t from, std::size_t to) {
        return percent::encode_url(bytes + from, to - from, true);
    };
    std::string wire = encoded(0, host);
    for (std::size_t from = host; from < host_end;) {
        const std::size_t bracket = std::min(text.find_first_of("[]", from), host_end);
        wire += encoded(from, bracket);
        if (bracket < host_end) wire.push_back(text[bracket]);
        from = bracket + 1;
    }
    return wire + encoded(host_end, text.size());
}

std::string method_text(const Cell& method) {
    std::string name(symbol::name(method.w2));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Whether the text holds one of the characters: a CR or LF in a header would end its line
// and start another header, or another request, of the text's making; a NUL would cut it.
bool holds_any(const std::string& text, std::string_view characters) {
    return text.find_first_of(characters) != std::string::npos;
}
constexpr std::string_view line_breaking{"\r\n\0", 3};
constexpr std::string_view not_in_name{"\r\n\0: \t", 6};

// The name/value pairs of a header block: a word of any kind names by its spelling, any
// other name by its formed text; a last name without a value is sent empty. A name holding
// a colon, a blank or a tab, a CR, LF or NUL, or a value holding a CR, LF or NUL, raises
// script/invalid-arg with it before anything is sent.
std::vector<std::pair<std::string, std::string>> header_pairs(const Cell* headers) {
    if (!headers) {
        return {{"Content-Type", "application/x-www-form-urlencoded"},
                {"Accept-Charset", "UTF-8"},
                {"User-Agent", "Mozilla/5.0 (Windows NT 6.1; Win64; x64)"}};
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    const i32 n = block::length(*headers);
    for (i32 i = 0; i < n; i += 2) {
        const Cell name = *block::cell_at(*headers, headers->w1 + static_cast<u32>(i));
        const std::string key = word::any_word_type(name.type()) && !name.is(Type::issue)
                                    ? std::string(symbol::name(name.w2))
                                    : text_of(name);
        if (holds_any(key, not_in_name)) raise(ErrorId::script_invalid_arg, &name);
        std::string value;
        if (i + 1 < n) {
            const Cell given = *block::cell_at(*headers, headers->w1 + static_cast<u32>(i) + 1);
            value = text_of(given);
            if (holds_any(value, line_breaking)) raise(ErrorId::script_invalid_arg, &given);
        }
        pairs.emplace_back(key, value);
    }
    return pairs;
}

// The text without the blanks and the carriage return around it.
std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Text of the response, its body or a header, as any text from outside is read: bytes that
// are no UTF-8 are kept as U+DC80 to U+DCFF.
Cell text_value(const std::string& text) {
    return Cell{header_of(Type::string), 0,
                unicode::load_text_bytes(reinterpret_cast<const u8*>(text.data()), static_cast<u32>(text.size())), 0};
}

// A header's name as the map's key: a set-word of its spelling, or, for a name holding
// bytes that are no UTF-8, which no word spells, a string! of its text.
Cell name_key(const std::string& name) {
    if (unicode::is_utf8(reinterpret_cast<const u8*>(name.data()), name.size()))
        return word_cell(Type::set_word, 0, symbol::intern(name), context::no_index);
    return text_value(name);
}

// The header map: each name (the text before the first colon of a line) as a key, its
// value trimmed of blanks; a name met again holds a block of all its values in order. A
// line that starts with a blank continues the value before it (a folded header), joined to
// it by one space. Other lines without a colon are no headers and are skipped.
Cell header_map(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::string>>> headers;
    std::size_t last = 0;  // the entry of the value last given
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            const std::string more = trimmed(line);
            if (headers.empty() || more.empty()) continue;
            std::string& value = headers[last].second.back();
            value += value.empty() ? more : " " + more;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        const std::string name = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        last = 0;
        while (last < headers.size() && !same_name(headers[last].first, name)) ++last;
        if (last == headers.size()) headers.push_back({name, {value}});
        else headers[last].second.push_back(value);
    }
    Cell pairs;
    block::make_at(&pairs, static_cast<i32>(headers.size() * 2));
    for (const auto& [name, values] : headers) {
        block::append_value(pairs, name_key(name));
        if (values.size() == 1) {
            block::append_value(pairs, text_value(values[0]));
            continue;
        }
        Cell all;
        block::make_at(&all, static_cast<i32>(values.size()));
        for (const std::string& v : values) block::append_value(all, text_value(v));
        block::append_value(pairs, all);
    }
    Cell map;
    map::make_in_cell(&map, pairs.w2, 0);
    return map;
}

}  // namespace

Cell request(const Cell& url, const Cell& method, const Cell* headers, const Cell* data, bool info, bool binary,
             bool lines) {
    platform::HttpRequest req;
    req.url = wire_text(url);
    req.method = method_text(method);
    req.headers = header_pairs(headers);
    if (data && !data->is(Type::none)) {
        req.has_body = true;
        if (data->is(Type::binary)) {
            Buffer* b = node::buffer(data->w2);
            const u32 from = std::min(data->w1, b->used());
            req.body.assign(reinterpret_cast<const char*>(b->head_ptr() + from), b->used() - from);
        } else {
            req.body = text_of(*data);
        }
    }
    // No more than a series holds, as a file that goes on beyond is read.
    req.body_limit = max_series_bytes;
    const platform::HttpResponse response = platform::http_request(req);
    if (response.no_memory) memory::raise_no_memory();
    if (response.too_long) raise(ErrorId::script_too_long);
    if (response.failed) {
        const Cell reason = unicode::string_of_utf8(response.error);
        raise(ErrorId::access_no_connect, &url, &reason);
    }

    Cell body = binary ? lexer::make_bytes(Type::binary, reinterpret_cast<const u8*>(response.body.data()),
                                           static_cast<u32>(response.body.size()))
                : lines ? file::split_lines(reinterpret_cast<const u8*>(response.body.data()), response.body.size(),
                                            [](const u8* line, std::size_t n) {
                                                return text_value(std::string(reinterpret_cast<const char*>(line), n));
                                            })
                        : text_value(response.body);
    if (!info) return body;
    Cell result;
    block::make_at(&result, 3);
    block::append_value(result, integer::cell(static_cast<i32>(response.status)));
    const Cell map = header_map(response.headers);
    block::append_value(result, map);
    block::append_value(result, body);
    return result;
}

}  // namespace zel::url_request
