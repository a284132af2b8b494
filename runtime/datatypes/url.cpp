// url!: a string whose text is a URL, held decoded (a space, not "%20") but for the escapes
// of the characters that mean something in a url ("a%2Fb" is not "a/b"), which it keeps
// as its source wrote them. Molded, such an escape stays as it is and every other UTF-8
// byte outside the URL set is written "%" and two hexadecimal digits. A path joins
// a url and a value with one "/"; a block makes a url from its parts. read and write on
// an http or https url are one HTTP request; on any other url, and open on every url, they
// act through the port of the url's scheme.
#include "runtime/core/cell-views.h"
#include "runtime/core/hooks.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/port.h"
#include "runtime/datatypes/registry.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string-output.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/url-request.h"
#include "runtime/datatypes/word.h"
#include "runtime/lexer/lexer-text.h"
#include "runtime/names/context.h"
#include "runtime/names/runtime-words.h"
#include "runtime/names/symbol.h"
#include "runtime/text/percent-coding.h"
#include "runtime/text/string-utf8.h"

namespace zel::url {
namespace {

i32 mold(const Cell* value, Output& out, MoldFlags, const Cell* part, i32 limit, i32) {
    Cell text = *value;
    i32 count = -1;
    const u8* bytes = unicode::to_utf8(text, count);
    const std::string encoded = percent::encode_url(bytes, static_cast<std::size_t>(count), false);
    for (char c : encoded) {
        if (has_part(part) && limit <= 0) break;
        out.append_char(static_cast<u8>(c));
        --limit;
    }
    return limit;
}

// A url from a block: scheme "://" host, an integer after the host as its port, then
// the other values joined by "/" ("#" before an issue!).
Cell from_block(const Cell& spec, Type target) {
    const Cell block = spec;
    const u32 n = series::buffer_length(block);
    if (block.w1 >= n) {
        const Cell type = datatype::of(target);
        raise(ErrorId::script_bad_to_arg, &type, &block);
    }
    Output out;
    const auto value_at = [&](u32 i) { return *block::cell_at(block, i); };
    u32 i = block.w1;
    form_value(value_at(i++), out, nullptr, no_limit);
    out.append_ascii("://");
    if (i < n) form_value(value_at(i++), out, nullptr, no_limit);
    if (i < n && value_at(i).is(Type::integer)) {
        out.append_char(':');
        form_value(value_at(i++), out, nullptr, no_limit);
    }
    if (i < n) out.append_char('/');
    for (; i < n; ++i) {
        form_value(value_at(i), out, nullptr, no_limit);
        if (i + 1 < n) out.append_char(value_at(i + 1).is(Type::issue) ? '#' : '/');
    }
    Cell result = out.value();
    cell::set_type(&result, target);
    return result;
}

// A url made from text holds it as a url literal of that text would: the escapes of the
// characters that mean nothing in a url decoded, the others kept, so that it molds into
// text that loads back as the same url.
Cell* as_literal(Cell* url) {
    std::u32string chars;
    for (u32 i = 0, n = chars_from_position(*url); i < n; ++i) chars.push_back(char_at(*url, i));
    if (chars.find(U'%') != std::u32string::npos)
        *url = lexer::make_text(Type::url, lexer::percent_decode(chars, lexer::Escapes::url));
    return url;
}

// make or to: a url from a block's parts or, as a string is, from any other argument; a
// file! (which inherits both) as a string is, whatever the argument.
Cell* from_spec(Cell* prototype, const Cell* spec, Type target, Cell* (*as_string)(Cell*, const Cell*, Type)) {
    if (target != Type::url) return as_string(prototype, spec, target);
    Cell* url = prototype;
    if (string::block_like(spec->type())) *url = from_block(*spec, target);
    else url = as_string(prototype, spec, target);
    return as_literal(url);
}

Cell* make(Cell* prototype, const Cell* spec, Type target) { return from_spec(prototype, spec, target, string::make); }

Cell* to(Cell* prototype, const Cell* spec, Type target) { return from_spec(prototype, spec, target, string::to); }

bool http(const Cell& url) {
    const char* prefix = "http";
    if (chars_from_position(url) < 4) return false;
    for (u32 i = 0; i < 4; ++i)
        if (char_at(url, i) != static_cast<u8>(prefix[i])) return false;
    return true;
}

// A url of any other scheme stands for a port: the library's URL parser splits it into
// its parts, the port is made from them and, when asked, opened. A url the parser cannot
// read is refused as an argument; a scheme nothing registered, by make port!.
Cell open_port(const Cell& url, const OpenRefinements* open) {
    const Cell* parser = context::global_value_cell(as_word(*words::url_parser).symbol);
    const Cell* parse = parser && parser->is(Type::object) ? object::select_field(*parser, *words::parse_url) : nullptr;
    if (!parse || !parse->is(Type::function)) raise(ErrorId::internal_not_done);
    const Cell args[2] = {url, false_cell};
    const Cell parts = hooks::call(*words::parse_url, *parse, args, 2, 0);
    if (!parts.is(Type::object)) raise(ErrorId::script_invalid_arg, &url);
    const Cell port = port::make_from(parts, url);
    if (open) {
        Cell opened = port;
        registry().actions(Type::port).on_open(&opened, *open);
    }
    return port;
}

Cell* read(Cell* url, const ReadRefinements& r) {
    const Cell target = *url;
    if (!http(target)) {
        *url = open_port(target, nullptr);
        return registry().actions(Type::port).on_read(url, r);
    }
    if (r.part || r.seek || r.as) raise(ErrorId::internal_not_done);
    const Cell method = word::make_global("get");
    *url = url_request::request(target, method, nullptr, nullptr, r.info, r.binary, r.lines);
    return url;
}

bool body_type(const Cell& v) { return v.is(Type::block) || v.is(Type::string) || v.is(Type::binary); }

Cell* write(Cell* url, const Cell* data, const WriteRefinements& r) {
    const Cell target = *url;
    if (!http(target)) {
        *url = open_port(target, nullptr);
        return registry().actions(Type::port).on_write(url, data, r);
    }
    if (r.seek || r.allow || r.as) raise(ErrorId::internal_not_done);
    Cell method = word::make_global("post");
    Cell headers = none_cell;
    Cell body = *data;
    bool has_body = true;
    if (data->is(Type::block)) {
        const Cell spec = *data;
        const u32 n = series::buffer_length(spec);
        if (spec.w1 >= n) {
            method = word::make_global("get");
        } else {
            const Cell first = *block::cell_at(spec, spec.w1);
            if (!first.is(Type::word)) raise(ErrorId::script_invalid_arg, &first);
            method = first;
            has_body = false;
            if (spec.w1 + 1 < n) {
                headers = *block::cell_at(spec, spec.w1 + 1);
                if (!headers.is(Type::block)) raise(ErrorId::script_invalid_arg, &headers);
            }
            if (spec.w1 + 2 < n) {
                body = *block::cell_at(spec, spec.w1 + 2);
                has_body = true;
            }
        }
    }
    if (has_body && !body_type(body)) raise(ErrorId::script_invalid_arg, &body);
    *url = url_request::request(target, method, headers.is(Type::block) ? &headers : nullptr,
                                has_body ? &body : nullptr, r.info, r.binary, r.lines);
    return url;
}

Cell* open(Cell* url, const OpenRefinements& r) {
    *url = open_port(*url, &r);
    return url;
}

Cell* eval_path(Cell* parent, const Cell* element, const Cell* value_to_set, const PathStep& step) {
    const Cell* path = step.path ? step.path : &none_cell;
    if (value_to_set) raise(ErrorId::script_bad_path_set, path, element);
    const Cell base = *parent;
    Cell item = *element;
    if (item.is(Type::get_word)) item = *context::get_word(item);
    Output formed;
    form_value(item, formed, nullptr, no_limit);
    Output out;
    const u32 length = chars_from_position(base);
    for (u32 i = 0; i < length; ++i) out.append_char(char_at(base, i));
    const bool ends = length > 0 && char_at(base, length - 1) == '/';
    const bool starts = formed.length() > 0 && formed.at(0) == '/';
    u32 from = 0;
    if (ends && starts) from = 1;
    else if (!ends && !starts) out.append_char('/');
    for (u32 i = from; i < formed.length(); ++i) out.append_char(formed.at(i));
    Cell result = out.value();
    cell::set_type(&result, base.type());
    *parent = result;
    return parent;
}

}  // namespace
}  // namespace zel::url

namespace zel {

constinit const ActionRecord url_actions = [] {
    ActionRecord r;
#define ZEL_ACTION(slot, name, text) r.on_##name = inherit;
#include "runtime/core/action-slots.def"
#undef ZEL_ACTION
    r.on_make = url::make;
    r.on_to = url::to;
    r.on_mold = url::mold;
    r.on_eval_path = url::eval_path;
    r.on_open = url::open;
    r.on_read = url::read;
    r.on_write = url::write;
    // Arithmetic, random and the port-only slots mean nothing for a URL.
    clear_text_reordering(r);
    clear_arithmetic(r);
    r.on_put = {};
    r.on_create = {};
    r.on_close = {};
    r.on_open_q = {};
    r.on_update = {};
    r.on_reflect = {};
    r.on_delete = {};
    r.on_query = {};
    r.on_rename = {};
    return r;
}();

}  // namespace zel
