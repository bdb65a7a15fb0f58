// The guest's audio imports called as translated guest code calls them (through their host
// functions, arguments in r0..r3 and on the guest stack), over a recording audio host.
#include "runtime/core/abi/audio/audio_imports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/guest_image.h"
#include "tests/support/fake_audio_host.h"
#include "tests/support/synthetic_guest.h"

namespace {

using test_support::FakeAudioHost;
using test_support::kScratch;
using u32 = uint32_t;

// Handles that don't come from the host are drawn from one counter starting here, so a test
// predicts a handle by counting the earlier calls that drew from it.
constexpr u32 kFirstHandle = 0x0AD10001;
// These offsets keep each helper's data apart in the shared scratch area; Queue also writes the
// word at kFormat - 4.
constexpr u32 kOut = kScratch;             // out-pointers
constexpr u32 kPath = kScratch + 0x100;    // path text
constexpr u32 kList = kScratch + 0x200;    // buffer list
constexpr u32 kProp = kScratch + 0x300;    // property data
constexpr u32 kFormat = kScratch + 0x400;  // a queue's format record (file handle before it)
constexpr u32 kData = kScratch + 0x1000;   // read buffer
// Packs the first four characters big-endian, the first in the top byte: "abcd" gives 0x61626364.
constexpr u32 kFourCC(const char (&c)[5]) {
  return (u32{static_cast<uint8_t>(c[0])} << 24) | (u32{static_cast<uint8_t>(c[1])} << 16) |
         (u32{static_cast<uint8_t>(c[2])} << 8) | u32{static_cast<uint8_t>(c[3])};
}

// These are the roots the path-mapping test expects: sandbox paths and bare names end up under
// /box, content paths under /res.
emu2::EmulatorConfig ConfigWith(emu2::AudioHost* host) {
  emu2::EmulatorConfig config;
  config.sandbox_root = "/box";
  config.resource_root = "/res";
  config.audio_host = host;
  return config;
}

// A decoded 16-bit stereo file of `frames` frames whose sample k holds k.
emu2::DecodedAudio Pcm(u32 frames, u32 rate = 22050) {
  emu2::DecodedAudio audio;
  audio.sample_rate = rate;
  audio.channels = 2;
  audio.bits_per_sample = 16;
  // Each frame is two little-endian 16-bit samples, 4 bytes, so sample k starts at byte 2k and
  // 1000 frames take 4000 bytes; tests compare guest bytes with this vector at frame offsets times
  // 4.
  for (u32 k = 0; k < frames * 2; ++k) {
    audio.pcm.push_back(static_cast<uint8_t>(k & 0xFF));
    audio.pcm.push_back(static_cast<uint8_t>((k >> 8) & 0xFF));
  }
  return audio;
}

class AudioImportsTest : public ::testing::Test {
 protected:
  // The guest is given the fake host, or none; host_ is named inside the constructor, where
  // the object's members may be referred to (not in a delegating constructor's argument).
  explicit AudioImportsTest(bool withHost) : guest_(ConfigWith(withHost ? &host_ : nullptr)) {}
  // TEST_F uses this default constructor, so tests of this fixture run with the fake host.
  AudioImportsTest() : AudioImportsTest(true) {}

  uint8_t* mem() { return guest_.mem(); }
  u32 Word(u32 address) { return emu2::LoadU32(mem(), address); }

  // Calls the import `name` with `args` (r0..r3, then the guest stack); answers r0.
  u32 Call(const char* name, std::initializer_list<u32> args) {
    armv7re::HostFunction fn = emu2::FindAudioImport(name);
    EXPECT_NE(fn, nullptr) << name;
    // An unknown name fails the test and answers 0xDEAD, so the caller goes on with a value that
    // is plainly wrong.
    if (fn == nullptr) return 0xDEAD;
    return CallFunction(fn, args);
  }
  u32 CallFunction(armv7re::HostFunction fn, std::initializer_list<u32> args) {
    // Arguments past the fourth go on the guest stack at sp, sp + 4 and so on:
    // AudioQueueNewOutput's fifth to seventh arguments land at sp, sp + 4 and sp + 8.
    u32 r[4] = {};
    u32 k = 0;
    armv7re::CpuState& cpu = guest_.cpu();
    for (u32 a : args) {
      if (k < 4) {
        r[k] = a;
      } else {
        emu2::StoreU32(mem(), cpu.r[13] + 4 * (k - 4), a);
      }
      ++k;
    }
    // The registers are passed as two packed pairs, r0 with r1 and r2 with r3, together with the
    // CPU state through which the import reaches the stack.
    return armv7re::Lo(fn(armv7re::Pack(r[0], r[1]), armv7re::Pack(r[2], r[3]), &cpu));
  }

  // The URL itself is a counter handle, so any helper built on Url draws one handle before its
  // own.
  u32 Url(const std::string& path) {
    guest_.Text(kPath, path);
    return Call("CFURLCreateFromFileSystemRepresentation",
                {0, kPath, static_cast<u32>(path.size()), 0});
  }
  u32 OpenExt(const std::string& path) {
    EXPECT_EQ(Call("ExtAudioFileOpenURL", {Url(path), kOut}), 0u);
    return Word(kOut);
  }
  // One read into a buffer of `byte_size` bytes at `data`; answers {frames, bytes}.
  std::pair<u32, u32> Read(u32 file, u32 frames, u32 byte_size, u32 data = kData) {
    // The frame count goes in through kOut and comes back as the frames read; the list holds one
    // buffer, and its byte-size word at kList + 8 comes back as the bytes copied.
    emu2::StoreU32(mem(), kOut, frames);
    guest_.Words(kList, {1, 2, byte_size, data});
    EXPECT_EQ(Call("ExtAudioFileRead", {file, kOut, kList}), 0u);
    return {Word(kOut), Word(kList + 8)};
  }
  u32 Queue(u32 audio_file, bool loop) {
    // The import takes the audio file from the word just before the format record and the loop
    // flag from byte 49; the start tests show that flag reaching MusicPlay.
    emu2::StoreU32(mem(), kFormat - 4, audio_file);
    mem()[kFormat + 49] = loop ? 1 : 0;
    Call("AudioQueueNewOutput", {kFormat, 0x1234, 0, 0, 0, 0, kOut});
    return Word(kOut);
  }
  u32 AudioFile(const std::string& path) {
    Call("AudioFileOpenURL", {Url(path), 1, 0, kOut});
    return Word(kOut);
  }

  // host_ is declared before guest_, so it is built before the guest that receives its address and
  // is destroyed after it.
  FakeAudioHost host_;
  test_support::Guest guest_;
};

class AudioImportsWithoutHostTest : public AudioImportsTest {
 protected:
  AudioImportsWithoutHostTest() : AudioImportsTest(false) {}
};

TEST_F(AudioImportsTest, HandlesComeFromOneCounterWhateverTheKind) {
  // The URL takes the first handle and the device the second; OpenExt's URL takes the third and
  // its file the fourth; the queue takes the fifth.
  EXPECT_EQ(Url("a.wav"), kFirstHandle);
  EXPECT_EQ(Call("alcOpenDevice", {0}), kFirstHandle + 1);
  EXPECT_EQ(OpenExt("b.wav"), kFirstHandle + 3);  // its URL took +2
  EXPECT_EQ(Queue(0, false), kFirstHandle + 4);
}

TEST_F(AudioImportsTest, SoundPathsAreMappedIntoTheSandboxAndContentRoots) {
  OpenExt("/sandbox/Documents/hit.caf");
  OpenExt("/sfx/boom.wav");
  OpenExt("click.aif");
  // The .. steps climb above the content root, so this path never reaches the host and
  // decoded_paths holds only three entries.
  OpenExt("/sfx/../../etc/passwd");  // refused: never reaches the host
  EXPECT_EQ(host_.decoded_paths, (std::vector<std::string>{"/box/Documents/hit.caf",
                                                           "/res/sfx/boom.wav", "/box/click.aif"}));
}

TEST_F(AudioImportsTest, AMissingSoundFileOpensAsAnEmptyFile) {
  const u32 file = OpenExt("/sfx/missing.wav");
  EXPECT_NE(file, 0u);
  guest_.Words(kProp, {0xFFFFFFFF, 0xFFFFFFFF});
  emu2::StoreU32(mem(), kOut, 8);
  EXPECT_EQ(Call("ExtAudioFileGetProperty", {file, kFourCC("#frm"), kOut, kProp}), 0u);
  EXPECT_EQ(Word(kProp), 0u);
  EXPECT_EQ(Word(kProp + 4), 0u);
  EXPECT_EQ(Read(file, 4096, 16384), std::make_pair(0u, 16384u));
}

TEST_F(AudioImportsTest, FormatAndLengthPropertiesDescribeTheDecodedPcm) {
  host_.files["/res/sfx/boom.wav"] = Pcm(1000, 22050);
  const u32 file = OpenExt("/sfx/boom.wav");

  // Too small for a description: zeros, as many as the size word says, and no more.
  std::memset(mem() + kProp, 0xAB, 64);
  // The full description is an 8-byte rate plus eight words, 40 bytes, so a size of 32 gets
  // exactly 32 zero bytes and byte 32 keeps its 0xAB fill.
  emu2::StoreU32(mem(), kOut, 32);
  Call("ExtAudioFileGetProperty", {file, kFourCC("ffmt"), kOut, kProp});
  for (u32 k = 0; k < 32; ++k) ASSERT_EQ(mem()[kProp + k], 0) << k;
  EXPECT_EQ(mem()[kProp + 32], 0xAB);
  EXPECT_EQ(Word(kOut), 32u) << "the size word is never changed";

  emu2::StoreU32(mem(), kOut, 40);
  Call("ExtAudioFileGetProperty", {file, kFourCC("ffmt"), kOut, kProp});
  EXPECT_EQ(emu2::LoadGuest<double>(mem(), kProp), 22050.0);
  std::vector<u32> words;
  for (u32 k = 0; k < 8; ++k) words.push_back(Word(kProp + 8 + 4 * k));
  EXPECT_EQ(words, (std::vector<u32>{kFourCC("lpcm"), 12, 4, 1, 4, 2, 16, 0}));

  // '#frm': 64 bits from a size of 8, 32 bits from 4 to 7, nothing below 4.
  const struct {
    u32 size;
    u32 low, high;
  } cases[] = {{8, 1000, 0}, {4, 1000, 0xABABABAB}, {3, 0xABABABAB, 0xABABABAB}};
  for (const auto& c : cases) {
    std::memset(mem() + kProp, 0xAB, 8);
    emu2::StoreU32(mem(), kOut, c.size);
    Call("ExtAudioFileGetProperty", {file, kFourCC("#frm"), kOut, kProp});
    EXPECT_EQ(Word(kProp), c.low) << c.size;
    EXPECT_EQ(Word(kProp + 4), c.high) << c.size;
  }
}

TEST_F(AudioImportsTest, ReadsCopyOnlyWhatWasAskedForIsLeftAndFits) {
  host_.files["/res/a.wav"] = Pcm(1000);
  const emu2::DecodedAudio& pcm = host_.files["/res/a.wav"];
  struct Case {
    const char* what;
    u32 requested, byte_size;
    u32 frames;  // expected
  };
  // Frames copied are the least of three values: frames asked for, frames left, and the byte size
  // divided by 4. So 400 bytes hold 100 frames, and 39 bytes hold 9 with 3 bytes unused.
  const Case cases[] = {
      {"the whole file into a large buffer", 4096, 16384, 1000},
      {"a buffer smaller than the frames requested", 1000, 400, 100},
      {"a buffer that ends inside a frame", 10, 39, 9},
      {"fewer frames than the buffer holds", 50, 16384, 50},
      {"a data size of 0", 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const u32 file = OpenExt("/a.wav");
    // The 0xEE fill makes any byte written past the expected frames visible to the check after the
    // copy.
    std::memset(mem() + kData, 0xEE, 20000);
    EXPECT_EQ(Read(file, c.requested, c.byte_size), std::make_pair(c.frames, c.frames * 4));
    EXPECT_EQ(std::memcmp(mem() + kData, pcm.pcm.data(), c.frames * 4), 0);
    EXPECT_EQ(mem()[kData + c.frames * 4], 0xEE) << "nothing past what fits";
  }

  // Reads go on where the last one stopped; at the end a read yields 0 frames.
  const u32 file = OpenExt("/a.wav");
  EXPECT_EQ(Read(file, 600, 16384).first, 600u);
  EXPECT_EQ(Read(file, 600, 16384).first, 400u);
  // The second read starts at frame 600, byte 2400, and copies the 400 frames left, 1600 bytes.
  EXPECT_EQ(std::memcmp(mem() + kData, pcm.pcm.data() + 2400, 1600), 0);
  EXPECT_EQ(Read(file, 600, 16384).first, 0u);

  // With no data pointer the frames are skipped.
  const u32 skipping = OpenExt("/a.wav");
  // Skipping 990 frames leaves 10, so the next read gets 10 frames from byte 3960 although 100
  // were asked for.
  EXPECT_EQ(Read(skipping, 990, 16384, 0).first, 990u);
  EXPECT_EQ(Read(skipping, 100, 16384).first, 10u);
  EXPECT_EQ(std::memcmp(mem() + kData, pcm.pcm.data() + 3960, 40), 0);

  // A disposed file reads nothing.
  Call("ExtAudioFileDispose", {skipping});
  EXPECT_EQ(Read(skipping, 100, 16384).first, 0u);
}

TEST_F(AudioImportsTest, AReadIntoTheEndOfGuestMemoryStopsThere) {
  host_.files["/res/a.wav"] = Pcm(1000);
  const u32 file = OpenExt("/a.wav");
  // Only the 16 bytes from 0xFFFFFFF0 to the end of the 32-bit space can be written, so 4 of the
  // 1000 requested frames are copied.
  EXPECT_EQ(Read(file, 1000, 4000, 0xFFFFFFF0u), std::make_pair(4u, 16u));
}

TEST_F(AudioImportsTest, QueuesOfOneFileShareOneMusicTrack) {
  const u32 file = AudioFile("/music/theme.mp3");
  // Both queues use one audio file and so one track: the second start and the volume both go to
  // track 1, and MusicCreate runs once.
  const u32 first = Queue(file, true);
  const u32 second = Queue(file, false);
  EXPECT_EQ(Call("AudioQueueStart", {first, 0}), 0u);
  // The float travels as its raw bits in a register word.
  Call("AudioQueueSetParameter", {second, 1, std::bit_cast<u32>(0.5f)});
  Call("AudioQueueStart", {second, 0});
  EXPECT_EQ(host_.calls,
            (std::vector<std::string>{"MusicCreate /res/music/theme.mp3", "MusicPlay 1 true",
                                      "MusicSetVolume 1 0.5", "MusicPlay 1 false"}));
}

TEST_F(AudioImportsTest, OfTwoTracksMadeAtOnceForOneFileTheFirstIsKeptAndTheOtherReleased) {
  const u32 queue = Queue(AudioFile("/music/theme.mp3"), true);
  u32 made_meanwhile = 0;
  // The hook runs while the host is inside MusicCreate and asks for the same queue's track, so a
  // second create starts before the first is recorded.
  host_.during_music_create = [&] {
    made_meanwhile = emu2::MusicTrackForQueue(guest_.emulator(), &host_, queue);
  };
  // Both calls answer track 1 and track 2 is released; a later call reuses track 1 without a new
  // create.
  EXPECT_EQ(emu2::MusicTrackForQueue(guest_.emulator(), &host_, queue), 1u);
  EXPECT_EQ(made_meanwhile, 1u);
  EXPECT_EQ(emu2::MusicTrackForQueue(guest_.emulator(), &host_, queue), 1u);
  EXPECT_EQ(host_.calls,
            (std::vector<std::string>{"MusicCreate /res/music/theme.mp3",
                                      "MusicCreate /res/music/theme.mp3", "MusicRelease 2"}));
}

TEST_F(AudioImportsTest, AQueueWithoutAnAudioFilePlaysNothing) {
  // 0x1234 is no audio file the imports made, so starting this queue, or queue 0, calls nothing on
  // the host.
  const u32 queue = Queue(0x1234, true);  // the word before the format is no audio file
  EXPECT_EQ(Call("AudioQueueStart", {queue, 0}), 0u);
  EXPECT_EQ(Call("AudioQueueStart", {0, 0}), 0u);
  EXPECT_TRUE(host_.calls.empty());

  // A file the host cannot play: no track, tried again on the next start.
  host_.music_available = false;
  const u32 missing = Queue(AudioFile("/music/missing.mp3"), false);
  Call("AudioQueueStart", {missing, 0});
  Call("AudioQueueStart", {missing, 0});
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"MusicCreate /res/music/missing.mp3",
                                                   "MusicCreate /res/music/missing.mp3"}));
}

TEST_F(AudioImportsTest, QueueBuffersAreGuestRecordsFreedWithTheirQueue) {
  const u32 queue = Queue(AudioFile("/m.mp3"), false);
  Call("AudioQueueAllocateBuffer", {queue, 4096, kOut});
  const u32 buffer = Word(kOut);
  ASSERT_NE(buffer, 0u);
  // The record holds the capacity in word 0 and the data pointer in word 4, then five zero words
  // at offsets 8 to 24.
  EXPECT_EQ(Word(buffer), 4096u);
  const u32 data = Word(buffer + 4);
  EXPECT_NE(data, 0u);
  for (u32 k = 8; k < 28; k += 4) EXPECT_EQ(Word(buffer + k), 0u) << k;

  Call("AudioQueueAllocateBuffer", {queue, 0, kOut});
  const u32 empty = Word(kOut);
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(Word(empty + 4), 0u);

  // Freeing through another queue does nothing; through its own it frees the blocks.
  Call("AudioQueueFreeBuffer", {queue + 1, buffer});
  Call("AudioQueueFreeBuffer", {queue, buffer});
  Call("AudioQueueDispose", {queue, 1});
  // The freed blocks are handed out again.
  const u32 again = guest_.emulator().heap().Allocate(4096);
  EXPECT_EQ(again, data);
}

TEST_F(AudioImportsTest, OpenALCallsReachTheHostWithTheGuestsNames) {
  guest_.Words(kOut, {0, 0});
  Call("alGenSources", {1, kOut});
  Call("alGenBuffers", {1, kOut + 4});
  EXPECT_EQ(Word(kOut), 100u);
  EXPECT_EQ(Word(kOut + 4), 101u);
  const std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(mem() + kData, samples.data(), samples.size());
  // Only this call reaches the host, with its 8 bytes; the null and out-of-range pointers are
  // dropped, so calls holds a single BufferData entry.
  Call("alBufferData", {101, 0x1103, kData, 8, 22050});
  Call("alBufferData", {101, 0x1103, 0, 8, 22050});             // no data: nothing
  Call("alBufferData", {101, 0x1103, 0xFFFFFFF0u, 64, 22050});  // past guest memory: nothing
  Call("alSourcei", {100, 0x1009, 101});
  Call("alSourcei", {100, 0x1007, 1});
  Call("alSourcef", {100, 0x100A, std::bit_cast<u32>(0.25f)});
  Call("alSourcePlay", {100});
  Call("alSourceStop", {100});
  Call("alGetSourcei", {100, 0x1010, kProp});
  Call("alDeleteSources", {1, kOut});
  Call("alDeleteBuffers", {1, kOut + 4});
  EXPECT_EQ(host_.last_buffer_data, samples);
  EXPECT_EQ(Word(kProp), 0x1012u);
  EXPECT_EQ(host_.calls,
            (std::vector<std::string>{"BufferData 101 0x1103 8 22050", "SetSourceBuffer 100 101",
                                      "SetSourceInt 100 0x1007 1", "SetSourceFloat 100 0x100a 0.25",
                                      "SourcePlay 100", "SourceStop 100", "DeleteSource 100",
                                      "DeleteBuffer 101"}));

  // Names the host cannot make are counter handles.
  host_.names_available = false;
  Call("alGenBuffers", {2, kOut});
  EXPECT_EQ(Word(kOut), kFirstHandle);
  EXPECT_EQ(Word(kOut + 4), kFirstHandle + 1);
}

TEST_F(AudioImportsTest, TheAlBufferDataThunkForwardsToTheHost) {
  emu2::InstallAlBufferDataThunk(guest_.emulator());
  const u32 thunk = emu2::g_al_buffer_data_thunk.load();
  // Allocating the key again answers the thunk already installed, which is how the test finds its
  // address.
  EXPECT_EQ(thunk, guest_.emulator().thunks().Allocate(emu2::kAlBufferDataThunkKey));
  armv7re::HostFunction fn = armv7re::GuestImage::Global().functions().Find(thunk);
  ASSERT_NE(fn, nullptr);
  mem()[kData] = 7;
  // The fifth argument, 44100, goes on the guest stack, so the thunk reads stack arguments as an
  // import does.
  CallFunction(fn, {5, 0x1101, kData, 1, 44100});
  EXPECT_EQ(host_.calls, (std::vector<std::string>{"BufferData 5 0x1101 1 44100"}));
  emu2::InstallAlBufferDataThunk(guest_.emulator());
  EXPECT_EQ(emu2::g_al_buffer_data_thunk.load(), thunk) << "one thunk, kept";
}

TEST_F(AudioImportsWithoutHostTest, WithoutAHostEverythingIsSilentButNamesAreHandedOut) {
  // With no host every name comes from the counter, the source state reads 0x1014 rather than the
  // host's value, reads yield no frames, and queues get no track.
  Call("alGenSources", {2, kOut});
  EXPECT_EQ(Word(kOut), kFirstHandle);
  EXPECT_EQ(Word(kOut + 4), kFirstHandle + 1);
  Call("alGetSourcei", {Word(kOut), 0x1010, kProp});
  EXPECT_EQ(Word(kProp), 0x1014u);
  const u32 file = OpenExt("/sfx/a.wav");
  EXPECT_EQ(Read(file, 10, 40).first, 0u);
  const u32 queue = Queue(AudioFile("/m.mp3"), true);
  EXPECT_EQ(Call("AudioQueueStart", {queue, 0}), 0u);
  Call("alBufferData", {1, 0x1103, kData, 8, 22050});
  EXPECT_EQ(emu2::MusicTrackForQueue(guest_.emulator(), nullptr, queue), 0u);
}

}  // namespace
