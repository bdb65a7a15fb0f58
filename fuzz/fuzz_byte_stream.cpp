// Decodes arbitrary bytes through every ByteStream read kind.
//
// Input layout: byte 0 is the number of script bytes (at most 63); the script bytes choose the
// read kinds in order, and everything after them is the received body. Every read must stay
// inside the body whatever the lengths in it say. The values a successful decode produced are
// then encoded again and decoded once more, which must give the same values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"

using namespace ostrel;

namespace {

enum Kind { kInt, kShort, kByte, kBoolean, kString, kBytes, kLong, kLongInto, kSkip, kKindCount };

struct Value {
  Kind kind = kInt;
  int32_t a = 0, b = 0;
  bool present = false;
  std::string text;
};

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_byte_stream: %s\n", what);
    std::abort();
  }
}

std::vector<Value> Decode(ByteStream& stream, const uint8_t* script, size_t count) {
  std::vector<Value> values;
  for (size_t n = 0; n < count; ++n) {
    Value v;
    v.kind = static_cast<Kind>(script[n] % kKindCount);
    switch (v.kind) {
      case kInt:
        v.a = stream.readInt();
        break;
      case kShort:
        v.a = stream.readShort();
        break;
      case kByte:
        v.a = stream.readByte();
        break;
      case kBoolean:
        v.a = stream.readBoolean();
        break;
      case kString: {
        std::unique_ptr<String> s(stream.readString());
        v.present = s != nullptr;
        if (s) v.text.assign(s->c_str(), static_cast<size_t>(s->getByteLength()));
        break;
      }
      case kBytes: {
        const int32_t length = stream.readBytesLength();
        std::unique_ptr<uint8_t[]> data(stream.readBytes(length));
        v.present = data != nullptr;
        if (data) {
          Check(length >= 0, "bytes returned for a negative length");
          v.text.assign(reinterpret_cast<const char*>(data.get()), static_cast<size_t>(length));
        }
        break;
      }
      case kLong: {
        std::unique_ptr<LogicLong> id(stream.readLong());
        v.a = id->getHigherInt();
        v.b = id->getLowerInt();
        break;
      }
      case kLongInto: {
        LogicLong id;
        Check(stream.readLong(&id) == &id, "readLong returned another target");
        v.a = id.getHigherInt();
        v.b = id.getLowerInt();
        break;
      }
      case kSkip:
        // Repositions inside (or past) the body; the stream must cope with either.
        stream.setOffset(stream.getOffset() + (script[n] >> 4));
        break;
      case kKindCount:
        break;
    }
    Check(stream.getOffset() >= 0, "negative offset");
    values.push_back(v);
    if (stream.hasReadError()) break;
  }
  return values;
}

void Encode(ByteStream& stream, const std::vector<Value>& values) {
  for (const Value& v : values) {
    switch (v.kind) {
      case kInt:
        stream.writeInt(v.a);
        break;
      case kShort:
        stream.writeShort(v.a);
        break;
      case kByte:
        stream.writeByte(v.a);
        break;
      case kBoolean:
        stream.writeBoolean(v.a != 0);
        break;
      case kString: {
        if (!v.present) {
          stream.writeString(nullptr);
        } else {
          const String s(v.text.c_str(), static_cast<int32_t>(v.text.size()));
          stream.writeString(&s);
        }
        break;
      }
      case kBytes: {
        static const uint8_t kNoBytes = 0;
        const uint8_t* data =
            v.text.empty() ? &kNoBytes : reinterpret_cast<const uint8_t*>(v.text.data());
        stream.writeBytes(v.present ? data : nullptr, static_cast<int32_t>(v.text.size()));
        break;
      }
      case kLong:
      case kLongInto:
        stream.writeLong(LogicLong(v.a, v.b));
        break;
      case kSkip:
      case kKindCount:
        break;
    }
  }
}

bool SameValues(const std::vector<Value>& x, const std::vector<Value>& y) {
  if (x.size() != y.size()) return false;
  for (size_t n = 0; n < x.size(); ++n) {
    if (x[n].kind != y[n].kind || x[n].a != y[n].a || x[n].b != y[n].b ||
        x[n].present != y[n].present || x[n].text != y[n].text)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Malformed lengths are logged as warnings: keep them out of the fuzzer's output.
  Debugger::setQuiet(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t script_size = std::min<size_t>(data[0] % 64, size - 1);
  const uint8_t* script = data + 1;
  const uint8_t* body = script + script_size;
  const size_t body_size = size - 1 - script_size;

  // The body in a buffer of exactly its size, so that AddressSanitizer sees any overrun.
  uint8_t* buffer = new uint8_t[body_size];
  if (body_size > 0) std::memcpy(buffer, body, body_size);
  ByteStream stream;
  stream.setByteArray(buffer, static_cast<int32_t>(body_size));

  std::vector<Value> values = Decode(stream, script, script_size);
  Check(stream.getRemaining() <= static_cast<int32_t>(body_size), "remaining past the body");
  if (stream.hasReadError()) {
    Check(stream.readInt() == 0 && stream.readString() == nullptr, "read after a failure");
    return 0;
  }

  // Skips move the offset without a value to write, so only scripts without them round-trip.
  for (const Value& v : values)
    if (v.kind == kSkip) return 0;

  ByteStream again;
  Encode(again, values);
  again.resetOffset();
  uint8_t script_again[64];
  for (size_t n = 0; n < values.size(); ++n) script_again[n] = static_cast<uint8_t>(values[n].kind);
  std::vector<Value> decoded = Decode(again, script_again, values.size());
  Check(!again.hasReadError(), "re-encoded values failed to decode");
  Check(SameValues(values, decoded), "re-encoded values decoded differently");
  return 0;
}
