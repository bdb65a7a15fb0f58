// InitMode: the start-up mode. It loads what the client needs before any village (the
// content fingerprint first, then the loading screen's asset file and jingles, every CSV file
// of the data set and the bitmap fonts, within the per-frame budget), fills the data tables and
// selects the English texts once everything is in, then waits for the server connection's
// login and asks the mode manager for the game mode, once.
//
// While it waits it also receives two server answers that can come before any game mode: the
// order to update the content (startContentUpdate; the update itself is the content update's,
// see init_mode_content_update.cpp) and the time the own home stays under attack, which goes
// on to the game mode.
//
// At most one exists; getInstance answers it (null when none).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/flow/mode_base.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class ContentUpdate;
class LogicDataTableResource;
class ModeManager;

class InitMode : public ModeBase {
 public:
  // The files loaded before the data set, in this order.
  static constexpr const char* kStartupFiles[] = {"sc/loading.sc", "sfx/halvane_jingle.wav",
                                                  "sfx/loading_screen_jingle.wav"};

  // Requests go to `manager`; the connection state, the load services and the layers come
  // from its context.
  explicit InitMode(ModeManager& manager);
  ~InitMode() override;

  static InitMode* getInstance();

  void loadStep() override;
  float getLoadProgress() override;
  void update(float dt) override;

  // Stores max(1.0, seconds): the time the own home stays under attack, for the game mode.
  void setWaitingToGoHomeTime(float seconds);
  float getWaitingToGoHomeTime() const { return m_waitingToGoHomeTime; }
  // The files of the start-up loading (the fingerprint aside), counted at its first step.
  int32_t getStartupLoadTotal() const { return m_startupLoadTotal; }
  // The game mode was requested (once per start-up mode).
  bool hasRequestedGame() const { return m_gameRequested; }

  // The content update (init_mode_content_update.cpp): starts it with the server's fingerprint
  // text and content URL, both taken (either may be null).
  void startContentUpdate(String* fingerprint, String* contentUrl);
  bool isContentUpdating() const { return m_contentUpdateState == kContentUpdateDownloading; }
  float getContentUpdateProgress() const;
  // What the content update drops of the old content before its restart: the data tables (made
  // empty again), the fonts and the loading screen's clips; the language is cleared first, as it
  // is a row of the tables (texts are their ids until the next start-up selects it again).
  void dropContent();

  static constexpr int32_t kContentUpdateNone = 0;
  static constexpr int32_t kContentUpdateDownloading = 1;
  static constexpr int32_t kContentUpdateFinished = 2;

 private:
  struct ResourceListDelete {
    void operator()(LogicArrayList<LogicDataTableResource*>* list) const;
  };

  void finishStartupLoading();
  void enterGame();
  // One step of a running content update (init_mode_content_update.cpp).
  void updateContentUpdate();

  // The instance from construction until the destructor starts.
  ContextInstance<InitMode> m_instance{this};
  ModeManager& m_manager;
  std::unique_ptr<LogicArrayList<LogicDataTableResource*>, ResourceListDelete> m_resourceList;
  bool m_fingerprintLoaded = false;
  std::unique_ptr<ResourceListener> m_startupLoadListener;
  int32_t m_startupLoadTotal = 0;
  float m_waitingToGoHomeTime = 0.0f;
  bool m_gameRequested = false;
  // The content update's state.
  std::unique_ptr<String> m_remoteResourceDescriptor;
  int32_t m_contentUpdateState = kContentUpdateNone;
  std::unique_ptr<ContentUpdate> m_contentUpdate;  // made by the first start
};

}  // namespace ostrel
