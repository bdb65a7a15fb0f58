#!/usr/bin/env python3
"""Checks that tests, benchmarks and fuzz targets name no network address outside loopback.

Tests and tools send packets only to loopback (127.0.0.0/8, ::1). Any IPv4 or IPv6 literal in
the sources under tests/, bench/ and fuzz/ that is neither loopback nor a bind-any address
(0.0.0.0, ::) fails the check, as does an IPv4 address written as a 32-bit constant given to
htonl. Dotted numbers that are not addresses (a version text) are listed in NOT_ADDRESSES with
the reason.

  loopback_only.py ROOT         checks ROOT/tests, ROOT/bench and ROOT/fuzz
  loopback_only.py --self-test  checks that the rules reject routed addresses and accept loopback
"""
import ipaddress
import os
import re
import sys

import check_cli

SCANNED_DIRS = ("tests", "bench", "fuzz")
SCANNED_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".py", ".cmake", ".txt", ".sh", ".json",
                    ".dict", ".csv", ".tsv")
# This file names routed addresses in its own self-test.
SELF = os.path.join("tests", "architecture", "loopback_only.py")

# (file relative to the root, literal): why it is no address.
NOT_ADDRESSES = {
    (os.path.join("tests", "common", "ostrel", "content_road_test.cpp"), "1.2.3.4"):
        "a version text",
}

IPV4 = re.compile(r"(?<![\w.])(\d{1,3}(?:\.\d{1,3}){3})(?![\w.])")
# Candidate IPv6 literals inside quoted texts (outside them "::" is C++ scope): hex groups and
# colons with at least two colons, optionally ending in a dotted IPv4 part; checked with
# ipaddress afterwards.
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')
IPV6 = re.compile(r"(?<![\w:.])((?:[0-9A-Fa-f]{0,4}:){2,7}(?:[0-9A-Fa-f]{1,4}|"
                  r"\d{1,3}(?:\.\d{1,3}){3})?)(?![\w:.])")
HTONL = re.compile(r"htonl\s*\(\s*(0[xX][0-9A-Fa-f]{1,8})\s*[uUlL]*\s*\)")

BIND_ANY = {ipaddress.ip_address("0.0.0.0"), ipaddress.ip_address("::")}


def allowed(address):
    if address in BIND_ANY or address.is_loopback:
        return True
    mapped = getattr(address, "ipv4_mapped", None)
    return mapped is not None and mapped.is_loopback


def findings(text, relative):
    """Yields (line number, literal) for every address outside loopback in text."""
    for number, line in enumerate(text.splitlines(), 1):
        for match in IPV4.finditer(line):
            literal = match.group(1)
            if (relative, literal) in NOT_ADDRESSES:
                continue
            try:
                address = ipaddress.IPv4Address(literal)
            except ValueError:
                continue  # 300.1.2.3 and the like: no address
            if not allowed(address):
                yield number, literal
        quoted = QUOTED.findall(line)
        for match in (m for text in quoted for m in IPV6.finditer(text)):
            literal = match.group(1)
            if not any(c.isdigit() for c in literal):
                continue  # "a::b" is a path of names, not an address anyone writes
            try:
                address = ipaddress.IPv6Address(literal)
            except ValueError:
                continue  # a C++ scope (a::b::c) or a time (12:30:00)
            if not allowed(address):
                yield number, literal
        for match in HTONL.finditer(line):
            address = ipaddress.IPv4Address(int(match.group(1), 16))
            if not allowed(address):
                yield number, match.group(0)


def scan(root):
    problems = []
    for top in SCANNED_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, root)
                if relative == SELF or not (name.endswith(SCANNED_SUFFIXES) or
                                            name == "CMakeLists.txt"):
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for number, literal in findings(text, relative):
                    problems.append(f"{relative}:{number}: {literal} is not a loopback address")
    return problems


def dotted(*octets):
    return ".".join(str(octet) for octet in octets)


def self_test():
    here = os.path.join("tests", "x_test.cpp")
    # The routed addresses the check must reject are put together here, so that no such
    # address stands written in the project's sources, this file included.
    documentation_v4 = dotted(192, 0, 2, 1)
    private_v4 = dotted(10, 0, 0, 7)
    public_v4 = dotted(8, 8, 8, 8)
    documentation_v6 = ":".join(["2001", "db8", "", "1"])
    link_local_v6 = ":".join(["fe80", "", "1"])
    rejected = [
        f'connect("{documentation_v4}", "9341");',
        f'connect("{private_v4}", port);',
        f'auto host = "{public_v4}";',
        f'connect("{documentation_v6}", "80");',
        f'connect("{link_local_v6}", "80");',
        f'connect("::ffff:{documentation_v4}", "80");',
        "addr.sin_addr.s_addr = htonl(0xC0000201);",
    ]
    accepted = [
        'connect("127.0.0.1", "9341");',
        'connect("127.5.6.7", "9341");',
        'connect("::1", "80");',
        'bind("0.0.0.0", port);',
        'bind("::", port);',
        'connect("::ffff:127.0.0.1", "80");',
        "addr.sin_addr.s_addr = htonl(0x7F000001);",
        "addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);",
        "std::chrono::hh_mm_ss t; // 12:30:00",
        "ostrel::logic::LogicTileMap map;",
        "int x = ::add(1, 2);",
        'split("a::b", "::");',
        "version 1.2.3, value 300.1.2.3",
    ]
    failures = []
    for line in rejected:
        if not list(findings(line, here)):
            failures.append(f"not rejected: {line}")
    for line in accepted:
        if list(findings(line, here)):
            failures.append(f"rejected: {line}")
    if list(findings('{"1.2.3.4", 1, 2, 3}', NOT_ADDRESSES and next(iter(NOT_ADDRESSES))[0])):
        failures.append("a listed version text was rejected")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main(argv):
    return check_cli.run(
        argv, __doc__, self_test, scan,
        lambda n: "Tests, benchmarks and fuzz targets may talk to loopback only (127.0.0.0/8, ::1).",
        "Every address the tests, benchmarks and fuzz targets name is loopback.")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
