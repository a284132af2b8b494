#!/usr/bin/env python3
"""decode-url against python3's urllib.parse.urlsplit, at test time:

    url-oracle.py ZEL FOLDER

Each URL of the table is split by both; the scheme, user information, host (brackets
kept), port, path, query and fragment must agree once percent escapes are decoded (the
parser decodes them, urlsplit does not). The script writes a Zel script into FOLDER that
prints one JSON array per URL; it prints every URL whose parts differ and fails then."""

import json
import pathlib
import subprocess
import sys
from urllib.parse import unquote, urlsplit

URLS = [
    "http://u:p@h:8080/a/b.txt?q#f",
    "http://example.com",
    "http://example.com/",
    "https://example.com/dir/",
    "https://example.com/dir/file.html",
    "ftp://user@ftp.example.org:21/pub/file.tar.gz",
    "http://h:65535/x",
    "http://h:0/x",
    "http://[::1]:8080/index",
    "http://[fe80::1%25eth0]/",
    "http://h/a%20b/c%2Fd?x=1&y=%41#frag%21",
    "http://h?only=query",
    "http://h#only-fragment",
    "http://h/?",
    "http://h/#",
    "http://h/a/b/../c/./d",
    "http://user%40mail:pa%3Ass@host.example/",
    "mailto:someone@example.com",
    "urn:isbn:0451450523",
    "news:comp.lang.misc",
    "file:///etc/hosts",
    "git+ssh://git@example.com/repo.git",
    "svn.x-y+z://h/",
    "HTTP://UPPER.EXAMPLE/PATH",
    "http://h/p;params?q=a;b#x/y?z",
    "http://h/~user/_under-score.",
    "http://h/a:b@c/d",
    "http://sub.domain.example:8/!$&'()*+,;=",
    "tel:+1-816-555-1212",
    "http://h/a/b?c/d?e#f?g/h",
]


def expected(url):
    parts = urlsplit(url)
    netloc = parts.netloc
    has_authority = url.split(":", 1)[1].startswith("//")
    user_info = host = port = None
    if has_authority:
        if "@" in netloc:
            user_info, _, netloc = netloc.rpartition("@")
            user_info = unquote(user_info)
        if netloc.startswith("["):
            host, _, rest = netloc.partition("]")
            host += "]"
            port = int(rest[1:]) if rest.startswith(":") and rest[1:] else None
        else:
            host, _, digits = netloc.partition(":")
            port = int(digits) if digits else None
        host = unquote(host)
    path = unquote(parts.path) or None
    query = unquote(parts.query) if "?" in url else None
    fragment = unquote(parts.fragment) if "#" in url else None
    return [parts.scheme, user_info, host, port, path, query, fragment]


def main():
    zel, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    script = folder / "url-oracle.zel"
    # the path is the folder and the target joined; a rootless path's folder is %./, which
    # encode-url leaves out too
    lines = ["Zel []", "foreach url ["]
    lines += ["    " + json.dumps(url) for url in URLS]
    lines += [
        "] [",
        "    u: decode-url url",
        "    print to-json either u [reduce [",
        "        form u/scheme u/user-info u/host u/port",
        "        either u/path [form rejoin [either u/path = %./ [%\"\"] [u/path] any [u/target %\"\"]]] [none]",
        "        u/query u/fragment",
        "    ]] [none]",
        "]",
    ]
    script.write_text("\n".join(lines) + "\n", encoding="utf-8")
    run = subprocess.run([zel, str(script)], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        return 1
    results = run.stdout.splitlines()
    failures = 0
    for url, line in zip(URLS, results):
        want = expected(url)
        got = json.loads(line)
        # the scheme keeps its case as a word; urlsplit lowers it
        if got is not None:
            got[0] = got[0].lower()
        if got != want:
            failures += 1
            print(f"{url}\n  urlsplit:   {want}\n  decode-url: {got}")
    if len(results) != len(URLS):
        print(f"{len(results)} results for {len(URLS)} URLs")
        failures += 1
    print(f"{len(URLS) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
