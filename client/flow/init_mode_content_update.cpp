// The content update's part of the start-up mode: the hook that the login refusal for old
// content (error code 7) reaches. The update itself (compare fingerprints, download the
// changed files, save the new fingerprint, restart) is not built yet: until it is, the texts
// are kept, the refusal is reported and the start-up mode keeps waiting.
#include "client/flow/init_mode.h"

#include "common/ostrel/debugger.h"

namespace ostrel {

void InitMode::startContentUpdate(String* fingerprint, String* contentUrl) {
  std::unique_ptr<String> url(contentUrl);
  m_remoteResourceDescriptor.reset(fingerprint);
  if (m_remoteResourceDescriptor == nullptr) {
    Debugger::warning("Content update failed: pRemoteResourceDescriptor = 0");
    return;
  }
  Debugger::warning("Content update requested by the server, but the client cannot update yet");
}

void InitMode::updateContentUpdate() {}

float InitMode::getContentUpdateProgress() const { return 0.0f; }

}  // namespace ostrel
