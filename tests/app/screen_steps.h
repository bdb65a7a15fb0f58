// The steps of the end-to-end tests that act on what the player sees: look (a frame and its
// display list), look until something shows, tap the middle of a seen object (which a button
// must take), find a text under a named object, and the alliance page's rows and buttons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/support/app_session.h"

namespace test_support::screen_steps {

namespace screen = test_support::screen;
using test_support::ScriptedApp;

// The display list after the frame presented next; the frame itself is written before it as
// <step>.png.
inline screen::DisplayTree look(ScriptedApp& app, const std::string& step) {
  app.snap(step);
  return screen::DisplayTree::read(app.dump(step));
}

// Looks every 30 frames, up to 20 times, until `done` holds for what the player sees (a window
// that opens, an answer of the server shown in it); the last look.
inline screen::DisplayTree lookUntil(ScriptedApp& app, const std::string& step,
                                     const std::function<bool(const screen::DisplayTree&)>& done) {
  screen::DisplayTree tree = screen::DisplayTree::read(app.dump(step));
  for (int i = 0; i < 20 && !(tree.ok() && done(tree)); ++i) {
    app.wait(30);
    tree = screen::DisplayTree::read(app.dump(step));
  }
  app.snap(step);
  return tree;
}

// Taps the middle of `node`, where a button must take the tap; false (a failure recorded) when
// there is no such node or no button there.
inline bool tapOn(ScriptedApp& app, const screen::DisplayTree& tree,
                  const screen::DisplayNode* node, const std::string& what) {
  if (node == nullptr) {
    ADD_FAILURE() << "no " << what << " to tap\n" << tree.seenTexts();
    return false;
  }
  const new_player::Point centre = new_player::centreOf(*node);
  if (tree.seenButtonAt(centre.x, centre.y) == nullptr) {
    ADD_FAILURE() << "nothing takes a tap on " << what << "\n" << tree.seenTexts();
    return false;
  }
  new_player::tap(app, centre);
  return true;
}

// The text `text` seen under an object named `container` (its instance or export name).
inline const screen::DisplayNode* textUnder(const screen::DisplayTree& tree,
                                            const std::string& container,
                                            const std::string& field, const std::string& text) {
  for (const screen::DisplayNode* node : tree.seenTextsIn(container, field)) {
    if (*node->text == text) return node;
  }
  return nullptr;
}

// From the home: Ranks, the players' tab, the row of the player named `name`; the player's menu
// as it shows once it has opened (frames rankings, players and <step>).
inline screen::DisplayTree playerMenuFromRanks(ScriptedApp& app, const std::string& name,
                                               const std::string& step) {
  const screen::DisplayTree home =
      lookUntil(app, "home", [](const auto& t) { return t.seenText("Ranks") != nullptr; });
  if (!tapOn(app, home, home.seenText("Ranks"), "Ranks")) return home;
  const screen::DisplayTree ranks =
      lookUntil(app, "rankings", [](const auto& t) { return t.seenText("Players") != nullptr; });
  if (!tapOn(app, ranks, ranks.seenText("Players"), "the players' tab")) return ranks;
  const auto row = [&](const screen::DisplayTree& t) {
    return textUnder(t, "player_rank_item", "player_name", name);
  };
  const screen::DisplayTree players =
      lookUntil(app, "players", [&](const auto& t) { return row(t) != nullptr; });
  if (!tapOn(app, players, row(players), name + "'s row")) return players;
  const screen::DisplayTree menu = lookUntil(app, step, [&](const auto& t) {
    return t.textIn("pop_up_player_actions", "player_name") == name;
  });
  EXPECT_EQ(menu.textIn("pop_up_player_actions", "player_name"), name) << menu.seenTexts();
  return menu;
}

// From the HUD's Ranks: the alliances' list, the row of the alliance `name`, its page once the
// server's record is in; the page's display list (frames <step>_hud, _ranks and _page).
inline screen::DisplayTree alliancePageFromRanks(ScriptedApp& app, const std::string& step,
                                                 const std::string& name) {
  const screen::DisplayTree hud = look(app, step + "_hud");
  EXPECT_TRUE(hud.ok()) << hud.error();
  if (!tapOn(app, hud, hud.seenText("Ranks"), "Ranks")) return hud;
  const screen::DisplayTree ranks = lookUntil(app, step + "_ranks", [&](const auto& t) {
    return textUnder(t, "alliance_rank_item", "alliance_name", name) != nullptr;
  });
  if (!tapOn(app, ranks, textUnder(ranks, "alliance_rank_item", "alliance_name", name),
             "the row of " + name)) {
    return ranks;
  }
  return lookUntil(app, step + "_page", [&](const screen::DisplayTree& t) {
    return t.textIn("alliance_header", "alliance_name") == name &&
           !t.seenTextsIn("member_item", "player_name").empty();
  });
}

// The names of the member rows an alliance page shows.
inline std::vector<std::string> memberNames(const screen::DisplayTree& page) {
  return page.textsIn("member_item", "player_name");
}

// The labels of the alliance page's buttons seen in its header (Leave, Edit, Join), sorted.
inline std::vector<std::string> pageButtons(const screen::DisplayTree& page) {
  std::vector<std::string> out;
  const screen::DisplayNode* header = page.seenExport("alliance_header");
  if (header == nullptr) return out;
  for (const screen::DisplayNode* button : page.seen([&](const screen::DisplayNode& n) {
         return n.cls == "AllianceButton" && page.isUnder(n, *header);
       })) {
    if (const screen::DisplayNode* label = page.seenTextUnder(*button)) {
      out.push_back(*label->text);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace test_support::screen_steps
