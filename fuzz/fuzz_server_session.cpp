// The game server's sessions on arbitrary client frames, through the session driver
// (fuzz/session_driver.h: its input format, the stored players, and the faults it reports):
// each input logs in a new account or the stored veteran, which leads an alliance seeded for
// the input, with the member optionally online beside it, and sends frames in rounds with a
// clock the input moves on: turns re-run against the stored home, attacks on computer villages
// and stored homes, visits, the lists, social accounts, purchases, chat and every alliance
// message. A dropped session is a normal outcome. A crash, a sanitizer report, a leak, an
// escaping exception or a fault the driver checks is a finding.
//
// Set-up is once per process and nothing is logged per input: the engine's Debugger is quiet
// and the server's messages on standard error go nowhere (VARKO_FUZZ_LOG=1 keeps them, to read
// what a reproducer does). The fuzzer's and the sanitizers' reports are written to the
// standard error descriptor directly and still appear.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/ostrel/debugger.h"
#include "fuzz/session_driver.h"
#include "tests/support/project_paths.h"

using varko::server::GameContent;
using varko::server::fuzz::SessionDriver;

namespace {

SessionDriver& driver() {
  static std::unique_ptr<GameContent> content =
      GameContent::load(test_support::projectSourceDir() + "/content");
  static SessionDriver made(*content);
  return made;
}

// The fuzzer's options: "-entropic=0" goes first, so that one given on the command line still
// wins. Each input of this target reaches thousands of features (every login loads a village),
// and the entropic schedule keeps a sorted list of each input's features, inserting one at a
// time: with a few hundred inputs in the corpus that bookkeeping took over half the time. Without
// it the same minute ran 2.3 times the inputs and reached as much coverage or more.
void putFuzzerOptionsFirst(int* argc, char*** argv) {
  static char entropic[] = "-entropic=0";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (args.empty() ? 0 : 1), entropic);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

}  // namespace

// AddressSanitizer keeps freed memory poisoned in a quarantine before giving it out again. At
// its default 256 MB each input's few megabytes of games, maps and rows come from memory not
// touched for hundreds of inputs: every input faulted in about a megabyte of fresh pages, most
// of its time. 16 MB still holds what several inputs free (a use after free inside an input,
// or in the next ones, is still caught) and keeps the allocator's memory warm.
// Every allocation and every free records its call stack: at the default depth of 30 frames
// (an input's allocations sit some 20 to 30 frames deep) the unwinding and the stack store took
// a tenth of the time. A report's allocation and free stacks show their 10 innermost frames;
// the crash's own stack is whole. ASAN_OPTIONS set by hand still win: a reproducer run with
// ASAN_OPTIONS=malloc_context_size=30 shows the whole stacks.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16:malloc_context_size=10";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  putFuzzerOptionsFirst(argc, argv);
  const char* log = std::getenv("VARKO_FUZZ_LOG");
  if (log == nullptr || log[0] != '1') {
    ostrel::Debugger::setQuiet(true);
    // The server writes through the stream stderr; the fuzzer took its own copy of it at start.
    if (FILE* nowhere = std::fopen("/dev/null", "w")) stderr = nowhere;
  }
  driver();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  driver().run(data, size);
  return 0;
}
