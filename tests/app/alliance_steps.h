// An alliance made and joined by taps, for the end-to-end tests: the steps a player takes in the
// alliance window (opened from the stream panel's info button) to create an alliance and to join
// the first joinable one, written once as input lines that either a counted run (--tap home+F)
// or a live script plays; and what the server stores of the alliances.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/alliances.h"
#include "server/sqlite_storage.h"
#include "tests/support/app_session.h"

namespace test_support::alliance {

// One line of input: a live-script command ("tap X,Y" in game points, "type TEXT") that takes
// effect `after` frames after the line before it (or after the start of the inputs).
struct Input {
  int after = 0;
  std::string line;
};
using Inputs = std::vector<Input>;

inline Inputs operator+(Inputs a, const Inputs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The inputs as the shell's options, frames counted from the home ("--tap home+F:X,Y"), the
// first one `after` frames after frame `*frame`, which ends at the last one's frame.
inline std::vector<std::string> asOptions(const Inputs& inputs, int* frame) {
  std::vector<std::string> out;
  for (const Input& input : inputs) {
    *frame += input.after;
    const size_t blank = input.line.find(' ');
    out.push_back("--" + input.line.substr(0, blank));
    out.push_back("home+" + std::to_string(*frame) + ":" + input.line.substr(blank + 1));
  }
  return out;
}

// The same from frame 0.
inline std::vector<std::string> asOptions(const Inputs& inputs) {
  int frame = 0;
  return asOptions(inputs, &frame);
}

// The inputs through the live script, from the frame after the ones sent before.
inline void play(ScriptedApp& app, const Inputs& inputs) {
  for (const Input& input : inputs) {
    app.wait(input.after);
    app.send(input.line);
  }
}

// The alliance window from the home: the stream panel's handle, then its info button.
inline Inputs openWindow() { return {{20, "tap 8,150"}, {90, "tap 145,25"}}; }

// In the window of a player without an alliance: the create tab, the name field and the name,
// the description field and the description, the create button.
inline Inputs createAlliance(const std::string& name, const std::string& description) {
  return {{30, "tap 235,65"},  {20, "tap 225,101"},         {10, "type " + name},
          {20, "tap 270,142"}, {10, "type " + description}, {30, "tap 354,263"}};
}

// In the window of a player without an alliance: the joinable list's first row, the page's join
// button, then the close button of the window the join opens on the joined alliance.
inline Inputs joinFirstJoinable() {
  return {{30, "tap 150,101"}, {30, "tap 364,149"}, {30, "tap 409,36"}};
}

// The stored alliances that still have members.
inline std::vector<std::unique_ptr<varko::server::Alliance>> storedAlliances(
    const std::filesystem::path& db) {
  std::vector<std::unique_ptr<varko::server::Alliance>> out;
  auto storage = varko::server::SqliteStorage::open(db.string(), false);
  if (storage == nullptr) return out;
  for (const varko::server::AllianceRecord& record : storage->listAlliances()) {
    if (record.removed) continue;
    if (auto alliance = varko::server::Alliance::decode(record)) out.push_back(std::move(alliance));
  }
  return out;
}

// "account:role" of each member, in joining order.
inline std::string membersOf(const varko::server::Alliance& alliance) {
  std::string out;
  for (const varko::server::AllianceMember& m : alliance.members) {
    out += std::to_string(m.account) + ":" + std::to_string(m.role) + " ";
  }
  return out;
}

}  // namespace test_support::alliance
