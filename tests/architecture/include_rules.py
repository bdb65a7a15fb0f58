#!/usr/bin/env python3
"""Checks the direction of every project include between the layers of the tree.

Each source file belongs to the layer of the first folder prefix below that matches it; a
file may include project headers only from the layers its own layer lists. Headers are named
from the project root ("runtime/core/runtime/emulator.h"); system includes (<...>) are not
checked. The CMake targets give each layer a private include root, so most wrong includes do
not even compile; this check also covers what a target's links would allow but the design does
not (the guest layer, the engine) and reaches below the root: nothing under the root calls
Emulator::Instance().

  include_rules.py ROOT        checks the tree at ROOT; exits 1 and lists every violation
  include_rules.py --self-test checks that a forbidden include in a small tree is caught
"""
import os
import re
import sys
import tempfile

import check_cli

# The client's inner layers, lowest first: a folder includes the folders of the ranks below its
# own and no folder of its own rank or above. The sound (its system, manager and switches) and the
# GUI base (buttons, popup host, texts, time texts) serve everything; the connection, billing and
# the social accounts sit on them; the client world under the screens; the popups and their
# ActionEnv port under the windows that ask questions; the HUD over the windows it opens; the shop
# over the HUD's buttons; the game flow (game main, modes, the game's answers to the screens'
# ports) on top; the bundled default game beside it.
CLIENT_RANKS = [
    ("sound",),
    ("gui",),
    ("net",),
    ("billing", "social"),
    ("world",),
    ("popups",),
    ("alliance", "gamelog", "units"),
    ("hud",),
    ("shop",),
    ("flow",),
    ("demo",),
]
CLIENT = {"client"} | {f"client_{folder}" for rank in CLIENT_RANKS for folder in rank}

# The simulation's layers, lowest first, ranked as the client's are: a layer includes the layers
# of the ranks below its own and none of its own rank or above. The data tables know nothing of
# a game; the wire (the field walk, how a row travels in a stream) reads rows by their ids; the
# home record is made of wire pieces; the commands and the game mode that runs them drive the
# level; the messages carry homes, avatars and commands over all of it. The level, its game
# objects and their components, the avatars and the tile map are one layer in truth, named
# "simulation" below: the level owns the objects, which own components, which ask the level,
# its tile map and its avatars back (see docs/architecture.md).
LOGIC_GROUPS = {
    "simulation": ("level", "gameobject", "component", "avatar", "tilemap"),
}
LOGIC_RANKS = [
    ("data",),
    ("wire",),
    ("home",),
    ("simulation",),
    ("command",),
    ("message",),
]
LOGIC = {"logic"} | {f"logic_{layer}" for rank in LOGIC_RANKS for layer in rank}

# Folder prefix -> layer, most specific first.
LAYERS = [
    ("runtime/core/abi/objc/", "core"),
    ("runtime/core/abi/", "frameworks"),
    ("runtime/core/memory/", "core"),
    ("runtime/core/runtime/", "core"),
    ("runtime/root/", "root"),
    ("runtime/guestkit/", "guestkit"),
    ("runtime/platform/linux/", "platform_linux"),
    ("runtime/platform/codec/", "audio_codec"),
    ("runtime/platform/", "platform"),
    ("guest/", "guest"),
    ("app/platform/", "engine_runtime"),
    ("common/platform/", "engine_platform"),
    ("common/ostrel/flash/", "display"),
    ("common/ostrel/gui/", "widgets"),
    ("common/", "base"),
] + [(f"logic/{folder}/", f"logic_{layer}") for rank in LOGIC_RANKS for layer in rank
     for folder in LOGIC_GROUPS.get(layer, (layer,))] + [
    ("logic/", "logic"),
] + [(f"client/{folder}/", f"client_{folder}") for rank in CLIENT_RANKS for folder in rank] + [
    ("client/", "client"),
    ("server/", "server"),
    ("app/", "app"),
]

# The engine's layers, one per CMake target: engine_platform (ostrel_platform), base
# (ostrel_base), display (ostrel_display), widgets (ostrel_widgets), logic (ostrel_logic),
# client (ostrel_client, its folders each a layer of CLIENT_RANKS), engine_runtime
# (ostrel_platform_runtime).
ENGINE = {"engine_platform", "base", "display", "widgets"} | LOGIC | CLIENT

# The layers each layer may include (its own always). Layers not listed (app, tests, bench,
# fuzz, tools) may include anything.
ALLOWED = {
    "platform": {"platform"},
    "core": {"core", "platform"},
    "frameworks": {"core", "frameworks", "platform"},
    "root": {"core", "frameworks", "root", "platform"},
    "guestkit": {"core", "frameworks", "root", "guestkit", "platform"},
    # Sound and music decoding, shared by the Linux audio host and the engine's runtime platform.
    "audio_codec": {"audio_codec", "platform"},
    "platform_linux": {"core", "platform", "platform_linux", "audio_codec"},
    "guest": {"guest", "guestkit"} | ENGINE,
    # The engine: the platform interface depends on nothing; base <- display <- widgets; the
    # simulation sees the base only (no GL, no platform); the client may use all of them;
    # nothing but the client includes the client.
    "engine_platform": {"engine_platform"},
    "base": {"base", "engine_platform"},
    "display": {"display", "base", "engine_platform"},
    "widgets": {"widgets", "display", "base", "engine_platform"},
    "logic": {"base"} | LOGIC,
    **{f"logic_{layer}": {"base"} | {f"logic_{lower}" for below in LOGIC_RANKS[:i]
                                     for lower in below} | {f"logic_{layer}"}
       for i, rank in enumerate(LOGIC_RANKS) for layer in rank},
    "client": ENGINE,
    **{f"client_{folder}": (ENGINE - CLIENT) | {f"client_{lower}" for below in CLIENT_RANKS[:i]
                                                for lower in below} | {f"client_{folder}"}
       for i, rank in enumerate(CLIENT_RANKS) for folder in rank},
    # The game server: the base (with the engine platform interface it uses), the simulation
    # and the message classes, and itself; never the display, the widgets or the client.
    "server": {"server", "base", "engine_platform"} | LOGIC,
    # The engine's platform answered by the runtime: the one engine-side place that sees both.
    "engine_runtime": ENGINE | {"engine_runtime", "core", "frameworks", "platform", "audio_codec"},
}

# Layers below the composition root: handlers are handed their Emulator and imports use the
# booted one, so none of them may reach for the application's Emulator.
BELOW_ROOT = {"core", "frameworks", "guestkit", "platform", "platform_linux",
              "audio_codec", "guest"} | ENGINE

# Includes the guest layer still makes into the runtime beside the guest kit: the demo guest
# predates the guest kit's typed import adapter. Empty this list as they go; an exception that
# no longer occurs is reported too, so the list cannot go stale.
KNOWN_EXCEPTIONS = set()

SOURCE_DIRS = ["runtime", "guest", "common", "logic", "client", "server", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
INSTANCE = re.compile(r"\bEmulator::Instance\s*\(")


def layer_of(path):
    for prefix, layer in LAYERS:
        if path.startswith(prefix):
            return layer
    return None


def check(root, known=frozenset(KNOWN_EXCEPTIONS)):
    violations = []
    used = set()
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                layer = layer_of(path)
                if layer is None:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                if layer in BELOW_ROOT and INSTANCE.search(text):
                    violations.append(f"{path}: calls Emulator::Instance() below the root")
                if layer not in ALLOWED:
                    continue
                for header in INCLUDE.findall(text):
                    target = layer_of(header)
                    if target is None or target in ALLOWED[layer]:
                        continue
                    if (path, header) in known:
                        used.add((path, header))
                        continue
                    violations.append(f"{path} ({layer}) includes {header} ({target})")
    for path, header in sorted(set(known) - used):
        if os.path.exists(os.path.join(root, path)):
            violations.append(f"known exception no longer needed: {path} -> {header}")
    return violations


def self_test():
    with tempfile.TemporaryDirectory() as root:
        def write(path, text):
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)

        write("runtime/core/runtime/emulator.h", "#pragma once\n")
        write("runtime/root/boot.h", '#include "runtime/core/runtime/emulator.h"\n')
        write("runtime/core/abi/uikit/ui_view.cpp", '#include "runtime/core/runtime/emulator.h"\n')
        # Allowed engine includes, each down the layers.
        write("common/ostrel/string.h", '#include "common/platform/platform.h"\n')
        write("common/ostrel/flash/stage.h", '#include "common/ostrel/string.h"\n')
        write("common/ostrel/gui/scroll_area.h", '#include "common/ostrel/flash/stage.h"\n')
        write("logic/level/logic_level.h", '#include "common/ostrel/string.h"\n')
        write("client/world/world.h",
              '#include "logic/level/logic_level.h"\n#include "common/ostrel/gui/scroll_area.h"\n')
        write("guest/engine/engine_frame.cpp", '#include "client/world/world.h"\n')
        # The client's folders, each including only lower ranks.
        write("client/gui/time_text.h", '#include "client/sound/sound_manager.h"\n')
        write("client/hud/hud.h",
              '#include "client/world/world.h"\n#include "client/popups/action_env.h"\n'
              '#include "client/gamelog/game_log_manager.h"\n#include "client/gui/time_text.h"\n')
        write("client/flow/game_mode.cpp", '#include "client/hud/hud.h"\n')
        # The simulation's layers, each including only lower ranks; the folders of one layer
        # include each other.
        write("logic/wire/wire_fields.cpp",
              '#include "logic/data/logic_data_tables.h"\n#include "common/ostrel/string.h"\n')
        write("logic/home/logic_client_home.h", '#include "logic/wire/wire_fields.h"\n')
        write("logic/gameobject/logic_game_object.cpp",
              '#include "logic/component/logic_component.h"\n'
              '#include "logic/home/logic_client_home.h"\n#include "logic/data/logic_data.h"\n')
        write("logic/component/logic_component.cpp",
              '#include "logic/gameobject/logic_game_object.h"\n'
              '#include "logic/level/logic_level.h"\n#include "logic/avatar/logic_avatar.h"\n')
        write("logic/command/logic_game_mode.cpp",
              '#include "logic/level/logic_level.h"\n#include "logic/avatar/logic_avatar.h"\n')
        write("logic/message/home_messages.h",
              '#include "logic/command/logic_command_manager.h"\n'
              '#include "logic/home/logic_client_home.h"\n')
        write("server/session.cpp",
              '#include "server/session.h"\n#include "logic/level/logic_level.h"\n'
              '#include "common/ostrel/string.h"\n#include "common/platform/platform.h"\n')
        if check(root, known=frozenset()):
            print("self-test: a clean tree was reported")
            return 1
        cases = [
            ("runtime/core/abi/uikit/ui_view.cpp", '#include "runtime/root/boot.h"\n'),
            ("runtime/core/runtime/emulator.cpp",
             '#include "runtime/platform/linux/uikit_host_linux.h"\n'),
            ("runtime/core/runtime/guest_image.h", '#include "runtime/root/frame_loop.h"\n'),
            ("common/ostrel/string.cpp", '#include "runtime/core/runtime/emulator.h"\n'),
            ("guest/demo/gl_view.cpp", '#include "runtime/core/abi/gles/gl_passthrough.h"\n'),
            # The Linux audio host and the engine's audio service meet only in the codec and the
            # host interface: neither includes the other.
            ("runtime/platform/linux/audio_host_linux.cpp",
             '#include "app/platform/runtime_audio_service.h"\n'),
            ("app/platform/runtime_audio_service.cpp",
             '#include "runtime/platform/linux/audio_host_linux.h"\n'),
            # One engine layer each: the base sees no display, widget or client header, the
            # display no widget, the simulation neither GL nor the platform.
            ("common/ostrel/resource_manager.cpp", '#include "common/ostrel/flash/texture.h"\n'),
            ("common/ostrel/track.cpp", '#include "common/ostrel/gui/custom_button.h"\n'),
            ("common/ostrel/flash/stage.cpp", '#include "common/ostrel/gui/scroll_area.h"\n'),
            ("logic/level/logic_level.cpp", '#include "common/ostrel/flash/gl_api.h"\n'),
            ("logic/data/logic_data.cpp", '#include "common/platform/platform.h"\n'),
            ("logic/data/logic_data.h", '#include "client/world/world.h"\n'),
            ("common/ostrel/gui/custom_button.cpp", '#include "client/hud/hud.h"\n'),
            ("common/platform/platform.cpp", '#include "common/ostrel/string.h"\n'),
            # The client's ranks: nothing includes a folder above its own or beside it.
            ("client/gui/progress_bar.cpp", '#include "client/world/game_object.h"\n'),
            ("client/world/building.cpp", '#include "client/hud/health_bar.h"\n'),
            ("client/hud/hud_button.cpp", '#include "client/flow/game_mode.h"\n'),
            ("client/popups/question_popup.cpp", '#include "client/hud/hud_button.h"\n'),
            ("client/gamelog/game_log_items.cpp", '#include "client/alliance/alliance_ui.h"\n'),
            ("client/sound/sound_manager.cpp", '#include "client/gui/gui_helpers.h"\n'),
            ("client/net/messaging.cpp", '#include "client/demo/default_game.h"\n'),
            # The simulation's ranks: the data knows no avatar or level, the wire no command or
            # home record, the home record no level, nothing below the messages a message.
            ("logic/data/logic_npc_data.cpp", '#include "logic/avatar/logic_avatar.h"\n'),
            ("logic/data/logic_globals.cpp", '#include "logic/level/logic_level.h"\n'),
            ("logic/data/logic_data_slot.h", '#include "logic/wire/wire_fields.h"\n'),
            ("logic/wire/wire_fields.h", '#include "logic/command/logic_command.h"\n'),
            ("logic/wire/wire_fields.cpp", '#include "logic/home/logic_client_home.h"\n'),
            ("logic/home/logic_client_home.cpp", '#include "logic/level/logic_level.h"\n'),
            ("logic/level/logic_level.cpp", '#include "logic/message/home_messages.h"\n'),
            ("logic/level/logic_level_battle.cpp", '#include "logic/command/logic_game_mode.h"\n'),
            ("logic/component/logic_combat_component.cpp",
             '#include "logic/command/logic_command_manager.h"\n'),
            ("logic/command/logic_command.cpp", '#include "client/world/world.h"\n'),
            # The server: the base, the engine platform, the logic and itself only.
            ("server/alliances.cpp", '#include "client/hud/hud.h"\n'),
            ("server/session_raid.cpp", '#include "common/ostrel/flash/stage.h"\n'),
            ("server/load/load_tool.cpp", '#include "common/ostrel/gui/scroll_area.h"\n'),
            ("server/game_server.cpp", '#include "runtime/core/runtime/emulator.h"\n'),
            ("runtime/core/abi/libc/std_string.cpp", "Emulator::Instance().heap();\n"),
        ]
        for path, text in cases:
            write(path, text)
            if not check(root, known=frozenset()):
                print(f"self-test: {path} with {text.strip()} was not reported")
                return 1
            os.remove(os.path.join(root, path))
    print("self-test: every forbidden include was reported")
    return 0


def main(argv):
    return check_cli.run(argv, __doc__, self_test, check, lambda n: f"{n} include rule violation(s)",
                         "include rules hold")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
