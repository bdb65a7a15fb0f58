// Decodes arbitrary bytes as a command list, as the protocol layer decodes the commands the
// server sends: int count, then each command as int type id and body.
//
// A decode either fails (false, the stream's read error, nothing left behind) or gives a list
// whose encoding decodes to the same encoding again. A fatal Debugger error (thrown by the
// handler installed here), a crash, a sanitizer report, a leak or a broken round trip is a
// fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_array_list.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_data_tables.h"

using namespace ostrel;

namespace {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A stream over a copy of the bytes (the stream owns its buffer).
ByteStream* streamOf(const uint8_t* data, size_t size) {
  auto* stream = new ByteStream();
  auto* buffer = new uint8_t[size > 0 ? size : 1];
  if (size > 0) std::memcpy(buffer, data, size);
  stream->setByteArray(buffer, static_cast<int32_t>(size));
  return stream;
}

std::vector<uint8_t> encodingOf(const LogicArrayList<LogicCommand*>& list) {
  ByteStream stream;
  LogicCommandManager::encodeCommandList(stream, list);
  return std::vector<uint8_t>(stream.getByteArray(), stream.getByteArray() + stream.getOffset());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    Debugger::setFatalHandler([](const char* message) { throw FatalError(message); });
    Debugger::setLogDirectory("/tmp");
    // Commands that carry a row resolve its id in the (here empty) tables.
    LogicDataTables::init();
    return true;
  }();
  (void)once;
  if (size > (1u << 20)) return 0;
  ByteStream* stream = streamOf(data, size);
  LogicArrayList<LogicCommand*> list;
  const bool ok = LogicCommandManager::decodeCommandList(*stream, &list);
  if (ok != !stream->hasReadError()) __builtin_trap();
  if (!ok && list.size() != 0) __builtin_trap();
  if (ok) {
    std::vector<uint8_t> first = encodingOf(list);
    ByteStream* again = streamOf(first.data(), first.size());
    LogicArrayList<LogicCommand*> copy;
    if (!LogicCommandManager::decodeCommandList(*again, &copy)) __builtin_trap();
    if (encodingOf(copy) != first) __builtin_trap();
    LogicCommandManager::releaseAll(&copy);
    delete again;
  }
  LogicCommandManager::releaseAll(&list);
  delete stream;
  return 0;
}
