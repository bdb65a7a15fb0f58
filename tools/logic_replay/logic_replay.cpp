// logic-replay: replays client turns on a home, as the server does, and prints the checksum of
// every turn.
//
//   logic-replay [--content DIR] HOME_JSON AVATAR_BLOCK TURNS
//       Loads the village JSON and the encoded client avatar into a home game, then replays
//       every encoded turn of TURNS (int sub-tick, int checksum, command list): the commands
//       run at the sub-ticks they carry and the game advances to the turn's sub-tick. Prints
//       "<sub-tick> <checksum>" per turn; a checksum that differs from the turn's own is
//       reported with the replayed game's checksum dump, and the exit status is 1.
//   logic-replay [--content DIR] --record SECONDS HOME_JSON AVATAR_BLOCK TURNS
//       Runs the home idle for SECONDS and writes a turn per second to TURNS as it is made (and
//       prints them as above), which a replay must reproduce.
//
// DIR is the content folder holding csv/; without --content the tool finds it as the
// application does ($VARKO_CONTENT, else the content folder beside or above the executable's
// folder). A turn may advance the game by at most --max-turn-seconds (default 3600) and may not
// run backwards, nor hold a command after its end (as the game server bounds a turn by real
// time). Exit status 2 for unusable input (a file that cannot be read, no content folder, a
// village or avatar the game refuses, malformed or out-of-bounds turns).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/string.h"
#include "common/platform/host_platform.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_data_files.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/command/logic_replay.h"
#include "logic/level/logic_time.h"

using namespace ostrel;

namespace {

bool readFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A stream that reads the bytes (the stream owns its copy).
std::unique_ptr<ByteStream> streamOf(const std::string& bytes) {
  auto stream = std::make_unique<ByteStream>();
  auto* buffer = new uint8_t[bytes.empty() ? 1 : bytes.size()];
  std::memcpy(buffer, bytes.data(), bytes.size());
  stream->setByteArray(buffer, static_cast<int32_t>(bytes.size()));
  return stream;
}

int usage() {
  std::fprintf(stderr,
               "usage: logic-replay [--content DIR] [--max-turn-seconds S] [--record SECONDS] "
               "HOME_JSON AVATAR_BLOCK TURNS\n");
  return 2;
}

// The home game, or null (with a message) when the village or the avatar is refused.
std::unique_ptr<LogicGameMode> loadGame(const std::string& json, const std::string& avatarBytes) {
  std::unique_ptr<ByteStream> avatarStream = streamOf(avatarBytes);
  auto* avatar = new LogicClientAvatar();
  avatar->decode(*avatarStream);
  if (avatarStream->hasReadError()) {
    std::fprintf(stderr, "logic-replay: the avatar block does not decode\n");
    avatar->destruct();
    delete avatar;
    return nullptr;
  }
  auto* home = new LogicClientHome();
  home->setHomeJSON(new String(json.c_str(), static_cast<int32_t>(json.size())));
  auto game = std::make_unique<LogicGameMode>();
  if (!game->loadHomeState(home, avatar, 0)) {
    std::fprintf(stderr, "logic-replay: the village JSON is refused\n");
    return nullptr;
  }
  return game;
}

// The content folder as the application finds it (HostRoots): $VARKO_CONTENT, else a "content"
// folder beside or above the executable's folder. The application's first choice may be a
// build's compiled content without csv/; the tool needs the tables, so it takes the first
// candidate that has them.
std::string findContent() {
  namespace fs = std::filesystem;
  const std::string chosen = HostRoots::defaults().content;
  std::error_code ec;
  if (!chosen.empty() && fs::is_directory(fs::path(chosen) / "csv", ec)) return chosen;
  if (const char* set = std::getenv("VARKO_CONTENT"); set != nullptr && *set != '\0') return set;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return chosen;
  for (const char* up : {"..", "../.."}) {
    const fs::path candidate = (exe.parent_path() / up / "content").lexically_normal();
    if (fs::is_directory(candidate / "csv", ec)) return candidate.string();
  }
  return chosen;
}

int32_t subTickOf(const LogicGameMode& game) { return game.getLevel()->getTime()->getSubTick(); }

// Each turn is encoded on its own and written as soon as it is made, so a long recording costs
// time in proportion to its length.
int record(LogicGameMode* game, int32_t seconds, const std::string& turnsPath) {
  std::ofstream file(turnsPath, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::fprintf(stderr, "logic-replay: cannot write the turns file\n");
    return 2;
  }
  LogicArrayList<LogicCommand*> none;
  for (int32_t second = 0; second < seconds && file; ++second) {
    for (int32_t i = 0; i < LogicTime::kSubTicksPerSecond; ++i) game->update();
    const int32_t checksum = game->calculateChecksum();
    ByteStream turn;
    LogicReplay::encodeTurn(turn, subTickOf(*game), checksum, none);
    file.write(reinterpret_cast<const char*>(turn.getByteArray()), turn.getOffset());
    std::printf("%d %d\n", subTickOf(*game), checksum);
  }
  file.close();
  if (!file) {
    std::fprintf(stderr, "logic-replay: cannot write the turns file\n");
    return 2;
  }
  return 0;
}

int replay(LogicGameMode* game, const std::string& turnBytes, int32_t maxTurnSeconds) {
  std::unique_ptr<ByteStream> stream = streamOf(turnBytes);
  int status = 0;
  while (stream->getRemaining() > 0) {
    int32_t subTick = 0;
    int32_t expected = 0;
    LogicArrayList<LogicCommand*> commands;
    if (!LogicReplay::decodeTurn(*stream, &subTick, &expected, &commands)) {
      std::fprintf(stderr, "logic-replay: malformed turn at byte %d\n", stream->getOffset());
      return 2;
    }
    const int32_t current = subTickOf(*game);
    const int64_t limit =
        static_cast<int64_t>(current) + static_cast<int64_t>(maxTurnSeconds) * LogicTime::kSubTicksPerSecond;
    if (!LogicReplay::isTurnInBounds(current, subTick,
                                     limit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(limit),
                                     commands)) {
      std::fprintf(stderr, "logic-replay: the turn at byte %d runs from sub-tick %d to %d\n",
                   stream->getOffset(), current, subTick);
      LogicCommandManager::releaseAll(&commands);
      return 2;
    }
    LogicReplay::playTurn(game, &commands, subTick);
    const int32_t checksum = game->calculateChecksum();
    std::printf("%d %d\n", subTickOf(*game), checksum);
    if (checksum != expected) {
      LogicJSONObject dump;
      game->calculateChecksum(&dump);
      std::unique_ptr<String> text(LogicJSONParser::createJSONString(&dump, 1024));
      std::printf("checksum mismatch at sub-tick %d: the turn says %d\n%s\n", subTick, expected,
                  text->c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string content;
  int32_t recordSeconds = -1;
  int32_t maxTurnSeconds = 3600;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--content" && i + 1 < argc) {
      content = argv[++i];
    } else if (arg == "--max-turn-seconds" && i + 1 < argc) {
      maxTurnSeconds = std::atoi(argv[++i]);
      if (maxTurnSeconds < 1) return usage();
    } else if (arg == "--record" && i + 1 < argc) {
      recordSeconds = std::atoi(argv[++i]);
      if (recordSeconds < 0 || recordSeconds > 24 * 3600) return usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 3) return usage();
  std::string json;
  std::string avatarBytes;
  if (!readFile(paths[0], &json) || !readFile(paths[1], &avatarBytes)) {
    std::fprintf(stderr, "logic-replay: cannot read the home or the avatar file\n");
    return 2;
  }
  std::string turnBytes;
  if (recordSeconds < 0 && !readFile(paths[2], &turnBytes)) {
    std::fprintf(stderr, "logic-replay: cannot read the turns file\n");
    return 2;
  }

  if (content.empty()) content = findContent();
  if (content.empty() || !std::filesystem::is_directory(std::filesystem::path(content) / "csv")) {
    std::fprintf(stderr,
                 "logic-replay: no content folder with csv/%s%s: give --content DIR or set "
                 "VARKO_CONTENT\n",
                 content.empty() ? "" : " at ", content.c_str());
    return 2;
  }
  std::unique_ptr<LogicArrayList<LogicDataTableResource*>,
                  void (*)(LogicArrayList<LogicDataTableResource*>*)>
      list(LogicResources::createResourceList(), LogicResources::destroyResourceList);
  LogicDataFiles files;
  if (!files.readAll(content, *list)) return 2;
  LogicDataTables::init();
  files.loadAll(*list);

  int status = 2;
  if (std::unique_ptr<LogicGameMode> game = loadGame(json, avatarBytes)) {
    status = recordSeconds >= 0 ? record(game.get(), recordSeconds, paths[2])
                                : replay(game.get(), turnBytes, maxTurnSeconds);
  }
  LogicDataTables::destruct();
  LogicStringTable::destroyInstance();
  return status;
}
