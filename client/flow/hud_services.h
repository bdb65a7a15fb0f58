// GameHudServices: the HUD as the connection's message manager reaches it (the `hud` member of
// NetServices): the message lines by text id or as text, the text lookup, the name entry's error
// line, the question popups the server's answers ask (16 and 14 of the social network, 13 or 19
// of Game Center) and the battle report box over an attack report list, each shown with the
// HUD's popup rules.
//
// The game mode makes one with its HUD and deletes it before the HUD goes. While it lives it is
// the running connection's HUD service (installed in the constructor when a connection exists);
// the destructor takes it out again when it is still the installed one, so the message manager
// never reaches a HUD that is gone: without the service the manager shows nothing and releases
// what the message carried. Each call also checks that its HUD still lives and is the running
// one (two game modes briefly alive share one HUD, which the first one's end deletes): otherwise
// it shows nothing and releases what it was handed. Whether it lives is the HUD's own life
// token, not its address, so a new HUD made where the old one was is never taken for it.
#pragma once

#include <memory>

#include "client/net/net_services.h"

namespace ostrel {

class HUD;

class GameHudServices : public HudServices {
 public:
  // Over `hud`, the running HUD.
  explicit GameHudServices(HUD& hud);
  ~GameHudServices() override;
  GameHudServices(const GameHudServices&) = delete;
  GameHudServices& operator=(const GameHudServices&) = delete;

  // Whether the running connection's HUD service is this object.
  bool isInstalled() const;

  void showLocalizedMessage(const char* textId, bool warning) override;
  void setNamePopupError(const char* textId) override;
  void showMessage(const String& text, bool warning) override;
  String getText(const char* textId) override;
  // Takes the list and its reports: the box frees them once it has read them.
  void showBattleReports(LogicArrayList<AttackReportEntry*>* reports) override;
  void showQuestionPopup(int32_t type) override;
  void showQuestionPopupWithName(int32_t type, const String& name) override;
  void showGamecenterAlreadyBoundPopup(GamecenterAccountAlreadyBoundMessage& message) override;

 private:
  // The HUD while it lives and is the running one, else null.
  HUD* hud() const;

  HUD* m_hud;
  std::weak_ptr<const void> m_hudAlive;
};

}  // namespace ostrel
