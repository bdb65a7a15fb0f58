#!/usr/bin/env python3
"""Checks the link interface of the simulation's target, ostrel_logic.

The simulation must run anywhere (a server, a replay tool): its target links the engine's base
target only, and nothing it pulls in, directly or through other targets, is GL, EGL, SDL, stb,
OpenAL, the runtime or an engine layer above the base. Its sources include no header of the
engine's platform interface (they get time and randomness from the game, not from the host).
CMake writes each target's direct links and transitive closure (link_closure.cmake); this
script reads them.

  link_rules.py ROOT CLOSURE_FILE                 checks the simulation's target
  link_rules.py --self-test ROOT GL_CLOSURE_FILE  checks that the rules reject a closure with GL
                                                  in it (a real one, the display target's) and a
                                                  simulation source that includes the platform
"""
import os
import re
import sys
import tempfile

ALLOWED_DIRECT = {"ostrel_base"}

# Anything in the closure whose name matches one of these is forbidden, with the reason.
FORBIDDEN = [
    (re.compile(r"GLES|libGL|(^|[^a-z])gl(esv\d|x)?([^a-z]|$)|OpenGL", re.I), "GL"),
    (re.compile(r"EGL", re.I), "EGL"),
    (re.compile(r"SDL", re.I), "SDL"),
    (re.compile(r"stb", re.I), "stb"),
    (re.compile(r"openal|libopenal", re.I), "OpenAL"),
    (re.compile(r"^emu2_|varkorealm|guest_"), "the runtime"),
    (re.compile(r"^ostrel_(display|widgets|client|platform_runtime)$|^ostrel$"),
     "an engine layer above the base"),
]

PLATFORM_INCLUDE = re.compile(r'^\s*#\s*include\s*"common/platform/[^"]*"', re.M)


def read_closure(path):
    sections = {"direct": [], "closure": []}
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line in ("[direct]", "[closure]"):
                current = line[1:-1]
            elif line and current:
                sections[current].append(line)
    return sections


def check_links(sections):
    violations = []
    for name in sections["direct"]:
        if name not in ALLOWED_DIRECT:
            violations.append(f"ostrel_logic links {name} directly (only the base is allowed)")
    for name in sections["closure"]:
        for pattern, what in FORBIDDEN:
            if pattern.search(name):
                violations.append(f"ostrel_logic's link closure holds {name} ({what})")
                break
    return violations


def check_sources(root):
    violations = []
    for folder, _, files in os.walk(os.path.join(root, "logic")):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for header in PLATFORM_INCLUDE.findall(f.read()):
                    rel = os.path.relpath(path, root)
                    violations.append(f"{rel} includes the platform: {header.strip()}")
    return violations


def self_test(root, gl_closure):
    if not check_links(read_closure(gl_closure)):
        print(f"self-test: the closure in {gl_closure} was not reported")
        return 1
    cases = [
        {"direct": ["ostrel_base", "ostrel_platform"], "closure": ["ostrel_base"]},
        {"direct": ["ostrel_base"], "closure": ["ostrel_base", "PkgConfig::OSTREL_GLESV2"]},
        {"direct": ["ostrel_base"], "closure": ["/usr/lib/x86_64-linux-gnu/libEGL.so"]},
        {"direct": ["ostrel_base"], "closure": ["emu2_runtime"]},
        {"direct": ["ostrel_base"], "closure": ["ostrel_display"]},
        {"direct": ["ostrel_base"], "closure": ["PkgConfig::SDL2"]},
    ]
    for case in cases:
        if not check_links(case):
            print(f"self-test: {case} was not reported")
            return 1
    if check_links({"direct": ["ostrel_base"],
                    "closure": ["ostrel_base", "ostrel_platform", "Threads::Threads",
                                "PkgConfig::OSTREL_LZMA", "/usr/lib/x86_64-linux-gnu/liblzma.so"]}):
        print("self-test: a clean closure was reported")
        return 1
    with tempfile.TemporaryDirectory() as tree:
        os.makedirs(os.path.join(tree, "logic", "level"))
        source = os.path.join(tree, "logic", "level", "logic_level.cpp")
        with open(source, "w", encoding="utf-8") as f:
            f.write('#include "common/ostrel/string.h"\n')
        if check_sources(tree):
            print("self-test: a clean simulation source was reported")
            return 1
        with open(source, "a", encoding="utf-8") as f:
            f.write('#include "common/platform/platform.h"\n')
        if not check_sources(tree):
            print("self-test: a simulation source including the platform was not reported")
            return 1
    print("self-test: every forbidden link and include was reported")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--self-test":
        return self_test(argv[2], argv[3])
    if len(argv) != 3:
        print(__doc__)
        return 2
    violations = check_links(read_closure(argv[2])) + check_sources(argv[1])
    for v in violations:
        print(v)
    if violations:
        print(f"{len(violations)} link rule violation(s)")
        return 1
    print("link rules hold")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
