// Encoding a typical record (four ints, two short strings, three booleans) with ByteStream,
// against writing the same bytes with memcpy into a buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/string.h"

using namespace ostrel;

namespace {

struct Record {
  int32_t id = 1234567;
  int32_t level = 7;
  int32_t gold = 250000;
  int32_t elixir = -15;
  String name{"Chieftain"};
  String clan{"Rocks"};
  bool online = true;
  bool shielded = false;
  bool leader = true;
};

void EncodeRecord(ByteStream& stream, const Record& r) {
  stream.writeInt(r.id);
  stream.writeInt(r.level);
  stream.writeString(&r.name);
  stream.writeString(&r.clan);
  stream.writeInt(r.gold);
  stream.writeInt(r.elixir);
  stream.writeBoolean(r.online);
  stream.writeBoolean(r.shielded);
  stream.writeBoolean(r.leader);
}

inline uint8_t* PutInt(uint8_t* p, int32_t v) {
  const uint32_t be = __builtin_bswap32(static_cast<uint32_t>(v));
  std::memcpy(p, &be, 4);
  return p + 4;
}

inline uint8_t* PutString(uint8_t* p, const String& s) {
  const int32_t n = s.getByteLength();
  p = PutInt(p, n);
  std::memcpy(p, s.c_str(), static_cast<size_t>(n));
  return p + n;
}

// The same bytes as EncodeRecord, without a checksum, growth or bounds logic.
size_t EncodeBaseline(uint8_t* buffer, const Record& r) {
  uint8_t* p = buffer;
  p = PutInt(p, r.id);
  p = PutInt(p, r.level);
  p = PutString(p, r.name);
  p = PutString(p, r.clan);
  p = PutInt(p, r.gold);
  p = PutInt(p, r.elixir);
  *p++ = static_cast<uint8_t>(r.online | (r.shielded << 1) | (r.leader << 2));
  return static_cast<size_t>(p - buffer);
}

void BM_Baseline(benchmark::State& state) {
  Record record;
  uint8_t buffer[128];
  for (auto _ : state) {
    benchmark::DoNotOptimize(record);
    size_t n = EncodeBaseline(buffer, record);
    benchmark::DoNotOptimize(buffer);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_Baseline)->Name("bytestream_encode/baseline");

// A new stream per record, as a message encodes its body.
void BM_ByteStream(benchmark::State& state) {
  Record record;
  for (auto _ : state) {
    benchmark::DoNotOptimize(record);
    ByteStream stream;
    EncodeRecord(stream, record);
    benchmark::DoNotOptimize(stream.getByteArray());
    benchmark::DoNotOptimize(stream.getCheckSum());
  }
}
BENCHMARK(BM_ByteStream)->Name("bytestream_encode/ostrel");

// One stream reused for every record: the encoding work without the buffer's allocation
// and growth.
void BM_ByteStreamReused(benchmark::State& state) {
  Record record;
  ByteStream stream;
  for (auto _ : state) {
    benchmark::DoNotOptimize(record);
    stream.resetOffset();
    EncodeRecord(stream, record);
    benchmark::DoNotOptimize(stream.getByteArray());
    benchmark::DoNotOptimize(stream.getCheckSum());
  }
}
BENCHMARK(BM_ByteStreamReused)->Name("bytestream_encode/ostrel_reused");

}  // namespace
