// Percent-encoding of text as URLs carry it: each byte outside a set of ASCII characters
// written as "%" and two upper-case hexadecimal digits. Two sets: the URL set (what a url
// or file literal holds as it is) and the unreserved set (what any URL component may).
#pragma once
#include <cstddef>
#include <string>

#include "runtime/core/cell.h"

namespace zel::percent {

// The letters, the digits and ! # $ & ' ( ) * + , - . / : = ? @ _ ~; nothing from 128 on.
bool url_char(u32 c);
// The letters, the digits and - . _ ~.
bool unreserved_char(u32 c);

// "%" and : / ? # @ ! $ & ' * + , =: the characters of the URL set that mean something
// in a url. A url's text keeps their escapes as its source wrote them, so that "a%2Fb"
// stays one path segment and "a%26b" one query value; it holds every other escape
// decoded, the parentheses' too: they have no other way into a url literal.
bool url_reserved(u32 c);

// The bytes with every one outside the set (the URL set, else the unreserved set) escaped.
std::string encode(const u8* bytes, std::size_t count, bool url_set);

// The UTF-8 bytes of a url's text as they are written out: an escape it holds ("%" and two
// hexadecimal digits) as it is, a "%" that begins none as itself (a url's mold, which the
// lexer reads back so) or as "%25" (the request line, where it is a plain "%"), every
// other byte outside the URL set escaped, and the parentheses, which end a literal.
std::string encode_url(const u8* bytes, std::size_t count, bool escape_lone_percent);

}  // namespace zel::percent
