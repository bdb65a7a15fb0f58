#include "runtime/core/runtime/log.h"

int main() {
  emu2::InstallLogger();
  spdlog::info("[shell] varkorealm starting");
  return 0;
}
