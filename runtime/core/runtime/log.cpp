#include "runtime/core/runtime/log.h"

#include <cstdio>
#include <mutex>

#include <spdlog/sinks/stdout_sinks.h>

namespace emu2 {

void InstallLogger() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The plain (uncoloured) stderr sink carries the console mutex, so lines from
    // different threads never interleave.
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("emu2", sink);
    logger->set_pattern("[%L] %v");
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::off);
    spdlog::register_logger(logger);
    spdlog::set_default_logger(logger);
  });
}

void FlushLogs() {
  spdlog::default_logger_raw()->flush();
  std::fflush(stderr);
}

namespace {
// Runs before main, so registration records and the first Emulator find the logger ready.
const bool kLoggerInstalled = (InstallLogger(), true);
}  // namespace

}  // namespace emu2
