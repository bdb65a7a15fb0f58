#!/usr/bin/env python3
"""Checks that the engine's mutable statics are exactly the allowed ones.

Every variable with static storage that can be written holds state that outlives a game: a
second game made in the same process would find it. The client (client/) keeps a short list of
them, each named below with the reason it stays; the simulation (logic/) keeps none beyond its
per-thread allocation caches. The check finds, in the C++ sources of those folders:
  - mutable variables at namespace scope (anonymous namespaces included),
  - mutable static data members of classes,
  - mutable static (and thread_local) variables inside functions,
and fails on any that is not in ALLOWED. A variable is constant when it is declared const (the
pointer itself for a pointer) or constexpr; extern declarations are not definitions and are
skipped. The scan reads the sources without compiling them: comments, strings and preprocessor
lines are removed, braces are followed to know the scope of each declaration.

  static_state.py ROOT        checks the tree at ROOT; exits 1 and lists every finding
  static_state.py --self-test checks that each kind of mutable static in a small tree is caught
"""
import os
import re
import sys
import tempfile

import check_cli

SOURCE_DIRS = ["client", "logic"]

# (file, variable) -> why the state stays where it is. A class static is named Class::name, a
# function-local static function::name. An entry that no longer occurs is reported too, so the
# list cannot go stale; docs/engine.md describes it.
ALLOWED = {
    # GameMain's own instance and its two marks: GameMain::getInstance answers the game from
    # anywhere, and a game that was destroyed is not made again by a late call.
    ("client/flow/game_main.cpp", "g_gameMain"): "the game's instance",
    ("client/flow/game_main.cpp", "g_destroyed"): "a destroyed game is not made again",
    ("client/flow/game_main.cpp", "g_unowned"): "the instance getInstance made, not yet taken",
    # The rating request crosses game modes (asked in one, shown in the next).
    ("client/flow/game_mode.cpp", "g_rateAppRequested"): "the rating request across modes",
    # The GUI helpers' locale and screen size, set by the game as it starts.
    ("client/gui/gui_helpers.cpp", "g_locale"): "the texts' locale",
    ("client/gui/gui_helpers.cpp", "g_largeScreen"): "the screen's size class",
    # The window makers and the shop pointer the game's windows install (installGameWindows).
    ("client/popups/action_env.cpp", "g_factories"): "the game's window makers",
    ("client/popups/action_env.cpp", "g_shopPointer"): "the game's shop pointer",
    # The background's three GL programs, made at the first draw in the GL context.
    ("client/world/background.cpp", "g_plain"): "a GL program",
    ("client/world/background.cpp", "g_outline"): "a GL program",
    ("client/world/background.cpp", "g_copy"): "a GL program",
    # The villagers' serial: names stay unique across the game modes' villages.
    ("client/world/villager_manager.cpp", "g_lastSerial"): "the villagers' serial",
    # Defaults answered where no game or test installed its own: stateless services and the
    # base objects (the base GameView, the default AllianceUi, ActionEnv and ShopContext).
    ("client/flow/action_env.cpp", "commands::queue"): "stateless default",
    ("client/flow/action_env.cpp", "messages::sender"): "stateless default",
    ("client/flow/alliance_ui.cpp", "current::defaultUi"): "the default AllianceUi",
    ("client/flow/load_services.cpp", "defaults::services"): "the machine's load services",
    ("client/flow/shop_context.cpp", "defaultContext::context"): "the default ShopContext",
    ("client/net/message_manager.cpp", "instanceSender::sender"): "stateless default",
    ("client/gui/game_view.cpp", "current::base"): "the base GameView",
    ("client/popups/action_env.cpp", "get::defaultEnv"): "the default ActionEnv",
    # The simulation: the objects' listener that does nothing, and the per-thread free lists of
    # the command blocks (memory kept for reuse, no game state).
    ("logic/gameobject/logic_game_object.cpp", "defaultListener::listener"): "stateless default",
    ("logic/command/logic_command_manager.cpp", "t_spareLists"): "per-thread allocation cache",
    ("logic/command/logic_command_manager.cpp", "t_spareListsCloser"): "per-thread cache",
    ("logic/command/recycled_blocks.h", "RecycledBlocks::t_lists"): "per-thread allocation cache",
    ("logic/command/recycled_blocks.h", "RecycledBlocks::t_closer"): "per-thread cache",
}

KEYWORDS = {"const", "constexpr", "static", "inline", "thread_local", "constinit", "extern",
            "volatile", "mutable", "unsigned", "signed", "long", "short", "struct", "class",
            "typename", "alignas", "union", "enum"}


def strip(text):
    """The text without comments, string and character literals and preprocessor lines."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 20]) if c == "R" else None
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i)
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('""')
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        if c == "\n":
            line_start = True
        elif not c.isspace():
            line_start = False
        out.append(c)
        i += 1
    return "".join(out)


def without_nested(text, open_, close):
    """The text with everything inside open_/close pairs removed (the pairs kept)."""
    out, depth = [], 0
    for c in text:
        if c == open_:
            if depth == 0:
                out.append(c)
            depth += 1
        elif c == close and depth > 0:
            depth -= 1
            if depth == 0:
                out.append(c)
        elif depth == 0:
            out.append(c)
    return "".join(out)


def variable_of(statement):
    """(name, const) of a variable definition, or None when the statement defines none."""
    s = " ".join(statement.split())
    s = re.sub(r"^(?:(?:public|private|protected)\s*:\s*)+", "", s)
    s = re.sub(r"\[\[.*?\]\]", "", s).strip()
    if not s or re.match(r"(using|typedef|friend|static_assert|namespace|template|extern|"
                         r"return|goto|case|default)\b", s):
        return None
    if re.match(r"(class|struct|union|enum)\b[^=({]*$", s):
        return None  # a forward declaration
    # The declaration without its initialiser and the insides of template arguments.
    head = without_nested(s, "<", ">")
    head = re.split(r"\s*=(?!=)|\{", head, maxsplit=1)[0]
    head = re.sub(r"\[[^\]]*\]", "", head).strip()
    function_pointer = re.search(r"\(\s*\*\s*(?:const\s+)?(\w+)\s*\)", head)
    if function_pointer:
        name = function_pointer.group(1)
        return name, bool(re.search(r"\*\s*const\b", head))
    if "(" in head:
        # A function declaration, or a variable made with parentheses: the latter when the
        # parentheses hold values (numbers, strings, nothing that reads as a parameter).
        inside = head[head.index("(") + 1:head.rindex(")")] if ")" in head else ""
        if not re.match(r'\s*(?:[-\d"\'&]|nullptr\b|true\b|false\b)', inside):
            return None
        head = head[:head.index("(")].strip()
    match = re.search(r"(\w+)\s*$", head)
    if not match:
        return None
    name = match.group(1)
    words = re.findall(r"[A-Za-z_]\w*", head[:match.start()])
    if not [w for w in words if w not in KEYWORDS] and name not in ("auto",):
        # No type before the name: an expression or a statement, not a declaration.
        return None
    if name in KEYWORDS or name in ("operator", "auto", "void"):
        return None
    type_part = head[:match.start()]
    if "constexpr" in words:
        return name, True
    if "*" in type_part:
        return name, bool(re.search(r"\bconst\b", type_part[type_part.rindex("*"):]))
    return name, "const" in words


def function_name(statement):
    """The qualified name of the function whose body follows the statement."""
    s = " ".join(statement.split())
    s = without_nested(s, "<", ">")
    match = re.search(r"([\w:~]+)\s*\(", s)
    return match.group(1).split("::")[-1] if match else "?"


def scan(path, text):
    """[(name, kind)] of the mutable statics defined in one source file."""
    found = []
    text = strip(text)
    # Scope stack entries: (kind, name); kinds: namespace, class, function, init, enum.
    stack = [("namespace", "")]
    statement = []

    def current():
        for kind, name in reversed(stack):
            if kind != "init":
                return kind, name
        return stack[0]

    def finish():
        s = "".join(statement)
        statement.clear()
        kind, name = current()
        stripped = " ".join(s.split())
        stripped = re.sub(r"^(?:(?:public|private|protected)\s*:\s*)+", "", stripped)
        if kind == "namespace":
            var = variable_of(stripped)
            if var and not var[1]:
                found.append((var[0], "namespace-scope"))
        elif kind == "class":
            if re.match(r"(?:inline\s+)?(?:static|thread_local)\b", stripped):
                var = variable_of(stripped)
                if var and not var[1]:
                    found.append((f"{name}::{var[0]}", "class static"))
        elif kind == "function":
            if re.match(r"(?:static|thread_local)\b", stripped):
                var = variable_of(stripped)
                if var and not var[1]:
                    found.append((f"{name}::{var[0]}" if name else var[0], "function-local"))

    for c in text:
        if c == "{":
            kind, name = current()
            s = " ".join("".join(statement).split())
            s = re.sub(r"^(?:(?:public|private|protected)\s*:\s*)+", "", s)
            if stack[-1][0] == "init":
                stack.append(("init", ""))
                statement.append(c)
                continue
            if kind == "function":
                stack.append(("function", name))
                statement.clear()
                continue
            if re.match(r"(?:inline\s+)?namespace\b", s) or re.match(r"extern\s*\"\"", s):
                stack.append(("namespace", ""))
                statement.clear()
                continue
            class_match = re.match(
                r"(?:template\s*<.*>\s*)?(?:class|struct|union)\s+(?:\[\[.*?\]\]\s*)?(\w+)?", s)
            if class_match and "(" not in s.split(":")[0] and "=" not in s:
                stack.append(("class", class_match.group(1) or ""))
                statement.clear()
                continue
            if re.match(r"(?:template\s*<.*>\s*)?(?:class|struct|union)\s*$", s):
                stack.append(("class", ""))
                statement.clear()
                continue
            if re.match(r"enum\b", s):
                stack.append(("enum", ""))
                statement.clear()
                continue
            head = without_nested(s, "(", ")")
            is_body = "(" in s and "=" not in head.split("(")[0] and not head.rstrip().endswith("=")
            if is_body and re.search(r"\)\s*(?:const|noexcept|override|final|->\s*[\w:<>*&]+|"
                                     r"\s)*$|\)\s*:\s*.*$", s):
                stack.append(("function", function_name(s) if kind != "function" else name))
                statement.clear()
                continue
            stack.append(("init", ""))
            statement.append(c)
        elif c == "}":
            if len(stack) > 1:
                kind = stack.pop()[0]
            else:
                kind = "namespace"
            if kind == "init":
                statement.append(c)
            else:
                statement.clear()
                if kind in ("class", "enum"):
                    # A definition that follows the braces (struct {...} name;) stays in the
                    # statement of the scope around.
                    statement.append("BracedType ")
        elif c == ";":
            if stack[-1][0] == "init":
                statement.append(c)
            elif stack[-1][0] == "enum":
                statement.clear()
            else:
                finish()
        else:
            statement.append(c)
    return found


def check(root, allowed=None):
    allowed = ALLOWED if allowed is None else allowed
    findings, used = [], set()
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file_name in sorted(files):
                if not file_name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, file_name), root).replace(os.sep, "/")
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for name, kind in scan(path, text):
                    if (path, name) in allowed:
                        used.add((path, name))
                        continue
                    findings.append(f"{path}: mutable {kind} variable {name} is not allowed")
    for path, name in sorted(set(allowed) - used):
        findings.append(f"allowed mutable static no longer found: {path} {name}")
    return findings


def self_test():
    with tempfile.TemporaryDirectory() as root:
        def write(path, text):
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)

        # Constants, declarations, functions and members that hold no static state.
        write("client/world/clean.cpp", """
#include "x.h"
namespace ostrel {
namespace {
constexpr int kCount = 3;
const char* const kName = "a; b { c";  // a comment with static int x;
const int kTable[] = {1, 2, 3};
const std::vector<std::pair<int, int>> kPairs = {{1, 2}, {3, 4}};
static const String kText("x");
/* static int hidden; */
int helper(int a, int b);
std::unique_ptr<Game> makeGame() { static const int kLocal = 1; return nullptr; }
struct Row { int a; static constexpr int kB = 2; };
enum class Kind { kA, kB };
}  // namespace
extern int g_declared;
class Foo : public Bar {
 public:
  Foo() : m_a{1}, m_b(2) { int local = 3; (void)local; }
  static Foo* getInstance();
  static constexpr int kLimit = 4;
  static const int kOther;
  int m_c = 0;
  std::function<void(int)> m_hook;
 private:
  static void helper(int a);
};
const int Foo::kOther = 5;
void Foo::run(int a) const {
  if (a) { for (int i = 0; i < a; ++i) {} }
  auto f = [](int x) { return x; };
  static const String kWord = "w";
  static constexpr int kN = 2;
}
}  // namespace ostrel
""")
        if check(root, allowed={}):
            print("self-test: a clean tree was reported: " + "; ".join(check(root, allowed={})))
            return 1
        cases = [
            ("client/flow/a.cpp", "namespace ostrel { namespace { int g_count = 0; } }\n"),
            ("client/flow/b.cpp", "namespace ostrel { Foo* g_foo = nullptr; }\n"),
            ("client/flow/c.cpp", "namespace { const char* g_name = \"x\"; }\n"),
            ("client/flow/d.cpp", "std::vector<Panel*> g_panels;\n"),
            ("client/flow/e.cpp", "namespace n { void (*g_hook)(int) = nullptr; }\n"),
            ("client/flow/f.h", "class A {\n public:\n  static int s_count;\n};\n"),
            ("client/flow/g.h", "struct B { inline static std::vector<int> s_list{}; };\n"),
            ("client/flow/h.cpp", "int A::s_count = 0;\n"),
            ("client/flow/i.cpp",
             "std::vector<P*>& panels() {\n  static std::vector<P*> panels;\n  return panels;\n}\n"),
            ("client/flow/j.cpp",
             "void A::f(int x) const {\n  if (x) {\n    static int calls = 0;\n    ++calls;\n  }\n}\n"),
            ("client/flow/k.cpp", "Maker& maker() { static Maker m; return m; }\n"),
            ("logic/data/l.h",
             "class LogicEffectData {\n public:\n  static const LogicEffectData* xpGainEffect;\n};\n"),
            ("logic/data/m.cpp", "const LogicEffectData* LogicEffectData::xpGainEffect = nullptr;\n"),
            ("logic/command/n.h", "struct C { static inline thread_local constinit L t_l{}; };\n"),
            ("client/flow/o.cpp", "namespace { struct { int a; } g_anonymous; }\n"),
            ("client/flow/p.cpp", "namespace { Foo g_made(1, 2); }\n"),
        ]
        for path, text in cases:
            write(path, text)
            if not check(root, allowed={}):
                print(f"self-test: {path} with {text.strip()!r} was not reported")
                return 1
            os.remove(os.path.join(root, path))
        # An allowed static is accepted; one that is gone is reported.
        write("client/flow/q.cpp", "namespace { int g_allowed = 0; }\n")
        if check(root, allowed={("client/flow/q.cpp", "g_allowed"): "x"}):
            print("self-test: an allowed static was reported")
            return 1
        if not check(root, allowed={("client/flow/q.cpp", "g_gone"): "x"}):
            print("self-test: a stale allow-list entry was not reported")
            return 1
    print("self-test: every kind of mutable static was reported")
    return 0


def main(argv):
    return check_cli.run(argv, __doc__, self_test, check, lambda n: f"{n} mutable static(s) outside the allow-list",
                         "the mutable statics are the allowed ones")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
