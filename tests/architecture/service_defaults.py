#!/usr/bin/env python3
"""Checks that every empty or constant default of a virtual operation is a decision.

A virtual operation whose default body does nothing (empty, or returns a constant) hides a
feature when the running game's class never overrides it: the tests, whose fakes override the
call, still pass. This check reads the engine's and the application's sources (client/, common/,
logic/, app/, guest/), finds every virtual operation that a class introduces with such a default
(inline, or defined out of line in a source file), and looks for an override in the production
code (everything but tests/, bench/ and fuzz/). An override whose body is the default's body again
does not count: it is the same nothing.

A default that no production class overrides must be a row of the table in
docs/service-defaults.md (interface, operation, ..., status): "the game does nothing there"
or "the default is the game's" (the base class is itself the
running game's answer); the operation "*" stands for every such default of the interface. A row whose status is "built here" must be overridden. A row that
names no such default any more is stale. The table is the allow-list, so the docs and the code
cannot drift apart.

  service_defaults.py ROOT          checks the tree at ROOT; exits 1 and lists every problem
  service_defaults.py --list ROOT   prints every default and who overrides it
  service_defaults.py --self-test   checks that a new unserved default in a small tree is caught
"""
import os
import re
import sys
import tempfile

import check_cli

# Where the interfaces live, and where their production implementers may live.
INTERFACE_DIRS = ("client", "common", "logic", "app", "guest")
PRODUCTION_DIRS = ("app", "client", "common", "guest", "logic", "server", "tools", "runtime")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
TABLE_PAGE = os.path.join("docs", "service-defaults.md")

NOTHING = "the game does nothing there"
GAMES_OWN = "the default is the game's"
BUILT = "built here"
STATUSES = (NOTHING, GAMES_OWN, BUILT)
EVERY = "*"  # a row for every empty default of its interface


def strip_code(text):
    """Blanks comments and the insides of string and character literals (keeping newlines and
    every other character's place), so that braces and keywords in them are not read."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:j]))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator: 1'000
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def match_close(text, at, open_char, close_char):
    """Index just past the bracket that closes the one at `at`."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == open_char:
            depth += 1
        elif text[i] == close_char:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


CONSTANT = re.compile(
    r"^(?:true|false|nullptr|-?[0-9][0-9a-fA-FxX.']*[uUlLfF]*|\"\"|\{\}|"
    r"(?:std::|[\w:]*::)?[A-Z]\w*(?:\(\)|\{\})|std::\w+(?:\(\)|\{\})|"  # String(), std::string{}
    r"(?:[\w:]*::)?k[A-Z]\w*|"                      # Kind::kNone, kNothing
    r"(?:[\w:]*::)?[A-Z]\w*\((?:\"\"|[0-9.]+f?)\)|"  # String(""), Fixed(0)
    r"0\.0f?|\(\s*[\w:]+\s*\)\s*0)$")


def body_kind(body, params):
    """'empty' or 'constant' for a default that does nothing, else None. A body that only
    marks its parameters used ((void)x;) is empty."""
    inner = body.strip()
    assert inner.startswith("{") and inner.endswith("}")
    inner = inner[1:-1]
    statements = [s.strip() for s in inner.split(";") if s.strip()]
    statements = [s for s in statements if not re.fullmatch(r"\(void\)\s*\w+", s)]
    if not statements:
        return "empty"
    if len(statements) == 1 and statements[0].startswith("return"):
        expr = statements[0][len("return"):].strip()
        if expr and expr not in params and CONSTANT.match(expr):
            return "constant"
    return None


def param_names(params):
    names = set()
    depth = 0
    current = ""
    for c in params:
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        if c == "," and depth == 0:
            names.add(current)
            current = ""
        else:
            current += c
    names.add(current)
    result = set()
    for p in names:
        p = p.split("=")[0].strip()
        m = re.search(r"(\w+)\s*(?:\[[^\]]*\])?$", p)
        if m:
            result.add(m.group(1))
    return result


class Member:
    def __init__(self, cls, name, params, virtual, override, pure, body, path, line):
        self.cls = cls
        self.name = name
        self.params = params
        self.virtual = virtual
        self.override = override
        self.pure = pure
        self.body = body  # the inline body's text, or None
        self.path = path
        self.line = line

    def kind(self):
        return None if self.body is None else body_kind(self.body, param_names(self.params))


class ClassInfo:
    def __init__(self, name, bases, path, line):
        self.name = name
        self.bases = bases
        self.path = path
        self.line = line
        self.members = []


CLASS_HEAD = re.compile(
    r"(?<![\w:])(class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z_]+_EXPORT\s+)?(\w+)\s*"
    r"(?:final\s*)?(?::\s*([^{;()]*?))?\s*\{")


def base_names(text):
    if not text:
        return []
    names = []
    depth = 0
    current = ""
    for c in text:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "," and depth == 0:
            names.append(current)
            current = ""
            continue
        if depth == 0 and c != ">":
            current += c
    names.append(current)
    result = []
    for b in names:
        b = re.sub(r"\b(public|protected|private|virtual)\b", "", b).strip()
        b = b.split("::")[-1].strip()
        if b:
            result.append(b)
    # A template base that derives from one of its arguments (WireRecord<Self, Base>,
    # WireCommand<Self, Base, N>): its class arguments count as bases too.
    for argument in re.findall(r"<([^<>]*)>", text):
        for name in argument.split(","):
            name = name.strip().split("::")[-1]
            if re.fullmatch(r"[A-Z]\w*", name):
                result.append(name)
    return result


def parse_members(cls, body, path, text_offset, full_text):
    """Reads the declarations at the top level of a class body."""
    i, n = 0, len(body)
    start = 0
    paren = 0
    while i < n:
        c = body[i]
        if c == "(":
            paren += 1
        elif c == ")":
            paren -= 1
        elif c == ";" and paren == 0:
            add_member(cls, body[start:i], None, path, full_text, text_offset + start)
            start = i + 1
        elif c == ":" and paren == 0 and re.search(r"\b(public|protected|private)\s*$", body[start:i]):
            start = i + 1
        elif c == "{" and paren == 0:
            close = match_close(body, i, "{", "}")
            head = body[start:i]
            if re.search(r"\)\s*(const\s*)?(noexcept\s*)?(override\s*|final\s*)*$", head) and \
                    not re.search(r"\b(class|struct|enum|union)\b", head):
                add_member(cls, head, body[i:close], path, full_text, text_offset + start)
                start = close
                while start < n and body[start] in " \t\n;":
                    start += 1
                i = start
                continue
            i = close
            continue
        i += 1


def add_member(cls, decl, inline_body, path, full_text, offset):
    decl = decl.strip()
    if "(" not in decl or re.search(r"\b(class|struct|enum|using|typedef|friend)\b", decl):
        return
    virtual = re.search(r"\bvirtual\b", decl) is not None
    tail_at = decl.rfind(")")
    tail = decl[tail_at + 1:]
    override = re.search(r"\b(override|final)\b", tail) is not None
    if not virtual and not override:
        return
    m = re.search(r"(~?\w+|operator\s*\S+?)\s*\(", decl)
    if not m or m.group(1).startswith("~"):
        return
    name = m.group(1)
    params_open = m.end() - 1
    params_close = match_close(decl, params_open, "(", ")")
    params = decl[params_open + 1:params_close - 1]
    pure = re.search(r"=\s*0\s*$", tail) is not None
    line = full_text.count("\n", 0, offset + len(decl) - len(decl.lstrip())) + 1
    cls.members.append(Member(cls.name, name, params, virtual, override, pure, inline_body, path,
                              line))


def parse_file(path, rel, classes, out_of_line):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip_code(f.read())
    for m in CLASS_HEAD.finditer(text):
        before = text[max(0, m.start() - 6):m.start()]
        if re.search(r"enum\s*$", before):
            continue
        open_at = m.end() - 1
        close = match_close(text, open_at, "{", "}")
        body = text[open_at + 1:close - 1]
        # Blank the bodies of nested classes so their members stay theirs.
        nested = ""
        j = 0
        for inner in CLASS_HEAD.finditer(body):
            if inner.start() < j:
                continue
            inner_open = inner.end() - 1
            inner_close = match_close(body, inner_open, "{", "}")
            nested += body[j:inner_open + 1] + re.sub(r"[^\n]", " ", body[inner_open + 1:inner_close - 1])
            j = inner_close - 1
        nested += body[j:]
        line = text.count("\n", 0, m.start()) + 1
        info = ClassInfo(m.group(2), base_names(m.group(3)), rel, line)
        parse_members(info, nested, rel, open_at + 1, text)
        classes.append(info)
    # Out-of-line definitions: Class::name(...) ... { body }.
    for m in re.finditer(r"(?<![\w:])(\w+)::(\w+)\s*\(", text):
        params_close = match_close(text, m.end() - 1, "(", ")")
        rest = re.match(r"\s*(const\s*)?(noexcept\s*)?\{", text[params_close:])
        if not rest:
            continue
        open_at = params_close + rest.end() - 1
        close = match_close(text, open_at, "{", "}")
        params = text[m.end():params_close - 1]
        out_of_line.setdefault((m.group(1), m.group(2)), []).append(
            (text[open_at:close], params, rel))


def source_files(root, dirs):
    for top in dirs:
        base = os.path.join(root, top)
        for folder, subdirs, files in os.walk(base):
            subdirs[:] = sorted(d for d in subdirs if d != "build" and not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, name)
                    yield path, os.path.relpath(path, root).replace(os.sep, "/")


class Default:
    def __init__(self, member, kind, body):
        self.member = member
        self.kind = kind
        self.body = " ".join(body.split())
        self.overriders = []       # production classes that implement it
        self.empty_overriders = []  # production classes that override it with nothing again


def find_defaults(root):
    classes, out_of_line = [], {}
    for path, rel in source_files(root, PRODUCTION_DIRS):
        parse_file(path, rel, classes, out_of_line)
    interface_prefixes = tuple(d + "/" for d in INTERFACE_DIRS)
    by_name = {}
    for c in classes:
        by_name.setdefault(c.name, []).append(c)

    def derives(cls, base_name, seen=None):
        seen = seen or set()
        for b in cls.bases:
            if b == base_name:
                return True
            if b in seen:
                continue
            seen.add(b)
            for bc in by_name.get(b, []):
                if derives(bc, base_name, seen):
                    return True
        return False

    defaults = {}
    for c in classes:
        if not c.path.startswith(interface_prefixes):
            continue
        for mem in c.members:
            if not mem.virtual or mem.override or mem.pure:
                continue
            if mem.body is not None:
                kind, body = mem.kind(), mem.body
            else:
                bodies = out_of_line.get((c.name, mem.name), [])
                if not bodies:
                    continue
                body, params, _ = bodies[0]
                kind = body_kind(body, param_names(params))
            if kind is None:
                continue
            key = (c.name, mem.name)
            if key not in defaults:
                defaults[key] = Default(mem, kind, body)
    for (iface, op), d in defaults.items():
        for c in classes:
            if c.name == iface or not derives(c, iface):
                continue
            for mem in c.members:
                if mem.name != op or not (mem.override or mem.virtual):
                    continue
                if mem.body is not None:
                    body = mem.body
                else:
                    bodies = out_of_line.get((c.name, op), [])
                    body = bodies[0][0] if bodies else ""
                same = " ".join(body.split()) == d.body
                (d.empty_overriders if same else d.overriders).append(c.name)
    return defaults


def read_table(root):
    """The rows of the table in the docs page: (interface, operation) -> status, row line."""
    rows = {}
    problems = []
    path = os.path.join(root, TABLE_PAGE)
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return rows, [f"{TABLE_PAGE}: missing"]
    for number, line in enumerate(lines, 1):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not line.lstrip().startswith("|") or len(cells) < 5:
            continue
        iface, op, status = cells[0].strip("`"), cells[1].strip("`"), cells[-1]
        if iface in ("interface", "") or set(iface) <= set("-: "):
            continue
        matched = [s for s in STATUSES if status.startswith(s)]
        if not matched:
            problems.append(f"{TABLE_PAGE}:{number}: {iface}::{op}: the status starts with none "
                            f"of: {', '.join(STATUSES)}")
            continue
        rows[(iface, op)] = (matched[0], number)
    return rows, problems


def check(root):
    defaults = find_defaults(root)
    rows, problems = read_table(root)
    for key in sorted(defaults):
        d = defaults[key]
        served = bool(d.overriders)
        row = rows.get(key) or rows.get((key[0], EVERY))
        where = f"{d.member.path}:{d.member.line}: {key[0]}::{key[1]}"
        if row is None and not served:
            extra = (f" (overridden only by nothing again in {', '.join(sorted(set(d.empty_overriders)))})"
                     if d.empty_overriders else "")
            problems.append(f"{where}: {'an' if d.kind == 'empty' else 'a'} {d.kind} default that no production class overrides"
                            f"{extra}; override it in the running game's class, or add a row "
                            f"to {TABLE_PAGE} saying why the game does nothing there")
        elif row is not None and row[0] == BUILT and not served:
            problems.append(f"{where}: {TABLE_PAGE}:{row[1]} says it is built, but no production "
                            "class overrides it")
    interfaces = {iface for iface, _ in defaults}
    for key, (status, number) in sorted(rows.items()):
        if key[1] == EVERY:
            if key[0] not in interfaces:
                problems.append(f"{TABLE_PAGE}:{number}: {key[0]} has no empty or constant "
                                "default any more: take its row out")
        elif key not in defaults:
            problems.append(f"{TABLE_PAGE}:{number}: {key[0]}::{key[1]} is no empty or constant "
                            "default any more: take its row out")
    return problems


def list_defaults(root):
    defaults = find_defaults(root)
    for key in sorted(defaults):
        d = defaults[key]
        print(f"{key[0]}::{key[1]}\t{d.kind}\t{d.member.path}:{d.member.line}\t"
              f"by: {','.join(sorted(set(d.overriders))) or '-'}\t"
              f"empty: {','.join(sorted(set(d.empty_overriders))) or '-'}\t{d.body[:60]}")


def self_test():
    with tempfile.TemporaryDirectory() as root:
        def write(rel, text):
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        write("client/net/services.h", """
            // A port: { braces in comments } do not count.
            class Port {
             public:
              virtual ~Port() = default;
              virtual void served() {}
              virtual bool unserved() const { return false; }
              virtual void decided(int /*x*/) {}
              virtual int real() { return compute(); }
              virtual void outOfLine();
              virtual void pure() = 0;
            };
            """)
        write("client/net/services.cpp", "void Port::outOfLine() {}\n")
        write("logic/listener.h", "class Listener {\n public:\n  virtual void heard(int) {}\n"
                                  "  virtual bool asked() const { return true; }\n};\n")
        write("client/flow/game.h", """
            struct Inner;
            class Game : public Port {
             public:
              void served() override { run("}"); }
              void outOfLine() override {}
              void pure() override;
            };
            """)
        write("tests/fake.h", "class Fake : public Port { bool unserved() const override { return true; } };\n")
        write(TABLE_PAGE, "| interface | operation | default | implementer | status |\n"
                          "|---|---|---|---|---|\n"
                          f"| `Port` | `decided` | nothing | `Game` | {NOTHING}: no such thing |\n"
                          f"| `Port` | `gone` | nothing | `Game` | {NOTHING}: stale |\n"
                          f"| `Listener` | `*` | nothing | none | {NOTHING}: none installed |\n"
                          f"| `Gone` | `*` | nothing | none | {NOTHING}: stale |\n")
        problems = check(root)
        text = "\n".join(problems)
        expected = ["Port::unserved: a constant default", "Port::outOfLine: an empty default",
                    "overridden only by nothing again in Game", "Port::gone is no empty",
                    "Gone has no empty"]
        missing = [e for e in expected if e not in text]
        unexpected = [p for p in problems if "Port::served" in p or "Port::decided" in p
                      or "Port::real" in p or "Port::pure" in p or "Listener" in p]
        if missing or unexpected or len(problems) != 4:
            print("self-test failed; problems found:\n  " + "\n  ".join(problems))
            print("missing: " + ", ".join(missing))
            return 1
    print("self-test passed")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--list":
        list_defaults(argv[2])
        return 0
    return check_cli.run(argv, __doc__, self_test, check, lambda n: f"{n} problem(s)",
                         "every empty or constant default is overridden or named in " + TABLE_PAGE)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
