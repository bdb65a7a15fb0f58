// Encoding a typical record (four ints, two short strings, three booleans) with ByteStream,
// against a plain writer that stores the same bytes into a growable buffer and keeps the same
// running checksum. "baseline" starts a new buffer per record, "baseline_reused" keeps one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// A plain big-endian writer doing the work a stream does, without its virtual calls and
// checks: a growable buffer (10 bytes to start, grown to capacity + n + 100 when short), and
// the running checksum folded over every value.
class PlainWriter {
 public:
  PlainWriter() : buffer_(static_cast<uint8_t*>(std::malloc(10))), capacity_(10) {}
  ~PlainWriter() { std::free(buffer_); }
  PlainWriter(const PlainWriter&) = delete;
  PlainWriter& operator=(const PlainWriter&) = delete;

  void Reset() {
    size_ = 0;
    checksum_ = 0;
    bits_ = 0;
  }
  void Int(int32_t v) {
    Fold(static_cast<uint32_t>(v) + 9u);
    bits_ = 0;
    const uint32_t be = __builtin_bswap32(static_cast<uint32_t>(v));
    std::memcpy(Room(4), &be, 4);
  }
  void Str(const String& s) {
    const int32_t n = s.getByteLength();
    Fold(static_cast<uint32_t>(s.length()) + 28u);
    bits_ = 0;
    const uint32_t be = __builtin_bswap32(static_cast<uint32_t>(n));
    uint8_t* p = Room(4 + static_cast<size_t>(n));
    std::memcpy(p, &be, 4);
    std::memcpy(p + 4, s.c_str(), static_cast<size_t>(n));
  }
  void Bool(bool v) {
    Fold(v ? 13u : 7u);
    if (bits_ == 0) *Room(1) = 0;
    if (v) buffer_[size_ - 1] = static_cast<uint8_t>(buffer_[size_ - 1] | (1u << bits_));
    bits_ = (bits_ + 1) & 7;
  }
  const uint8_t* data() const { return buffer_; }
  uint32_t checksum() const { return checksum_; }

 private:
  void Fold(uint32_t term) {
    uint32_t shifted = checksum_ << 1;
    if (static_cast<int32_t>(checksum_) < 0) shifted |= 0x7FFFFFFFu;
    checksum_ = shifted + term;
  }
  uint8_t* Room(size_t n) {
    if (size_ + n > capacity_) {
      // A new buffer and a copy, as the stream grows (realloc would take malloc's arena lock).
      capacity_ = std::max(capacity_ + n + 100, size_ + n);
      auto* grown = static_cast<uint8_t*>(std::malloc(capacity_));
      std::memcpy(grown, buffer_, size_);
      std::free(buffer_);
      buffer_ = grown;
    }
    uint8_t* p = buffer_ + size_;
    size_ += n;
    return p;
  }

  uint8_t* buffer_;
  size_t capacity_;
  size_t size_ = 0;
  uint32_t checksum_ = 0;
  uint32_t bits_ = 0;
};

// The same bytes and checksum as EncodeRecord.
void EncodeBaseline(PlainWriter& w, const Record& r) {
  w.Int(r.id);
  w.Int(r.level);
  w.Str(r.name);
  w.Str(r.clan);
  w.Int(r.gold);
  w.Int(r.elixir);
  w.Bool(r.online);
  w.Bool(r.shielded);
  w.Bool(r.leader);
}

// Whether the plain writer produces the stream's bytes and checksum.
bool SameAsStream(const Record& record) {
  PlainWriter w;
  EncodeBaseline(w, record);
  ByteStream stream;
  EncodeRecord(stream, record);
  return static_cast<int32_t>(w.checksum()) == stream.getCheckSum() &&
         std::memcmp(w.data(), stream.getByteArray(), static_cast<size_t>(stream.getOffset())) == 0;
}

// A new writer per record, as the stream below.
void BM_Baseline(benchmark::State& state) {
  Record record;
  if (!SameAsStream(record)) return state.SkipWithError("the baseline writes other bytes");
  for (auto _ : state) {
    benchmark::DoNotOptimize(record);
    PlainWriter w;
    EncodeBaseline(w, record);
    benchmark::DoNotOptimize(w.data());
    benchmark::DoNotOptimize(w.checksum());
  }
}
BENCHMARK(BM_Baseline)->Name("bytestream_encode/baseline");

// One writer reused for every record, as the reused stream below.
void BM_BaselineReused(benchmark::State& state) {
  Record record;
  PlainWriter w;
  for (auto _ : state) {
    benchmark::DoNotOptimize(record);
    w.Reset();
    EncodeBaseline(w, record);
    benchmark::DoNotOptimize(w.data());
    benchmark::DoNotOptimize(w.checksum());
  }
}
BENCHMARK(BM_BaselineReused)->Name("bytestream_encode/baseline_reused");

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
