// The runtime's one logger: "emu2" on standard error, pattern "[%L] %v", level info.
//
// Every runtime message goes through spdlog's default logger, which is this one once
// InstallLogger has run (a static initialiser of the runtime does that before main).
#pragma once

#include <spdlog/spdlog.h>

namespace emu2 {

// Creates the "emu2" logger and makes it the default logger. Idempotent and thread-safe.
void InstallLogger();

// Flushes the logger and standard error; used by the few places that abort.
void FlushLogs();

}  // namespace emu2
