/*
 * Plays short effects on a fixed set of channel sources and streams one music track at a time
 * through an output queue, all over an AudioService that may be null. Effects are decoded whole
 * into slots, and a slot's 1-based index is its handle; playSfx puts the slot's buffer on the
 * first idle source and returns that 1-based channel. Music tracks hold an open file. playMusic
 * builds a fresh queue, sizes and primes its buffers, and the queue's callback refills each played
 * buffer under m_lock. A generation number, bumped whenever the queue is replaced or dropped,
 * makes callbacks from an older queue do nothing.
 */
#include "client/sound/sound_system.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/ostrel/engine_context.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

// The sound system's messages go to standard output, each on a line of its own.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  // vsnprintf cuts longer messages to 1023 characters.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const size_t length = std::strlen(text);
  std::fputs(text, stdout);
  // A newline is added only when missing, so formats ending in "\n" still print a single line
  // break, and an empty message prints a blank line.
  if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

// --- Lifetime ------------------------------------------------------------------------------------

SoundSystem* SoundSystem::createInstance() { return createInstance(platform().audioService()); }

std::unique_ptr<SoundSystem> SoundSystem::create(AudioService* audio) {
  auto system = std::make_unique<SoundSystem>(audio);
  // The new system registers itself as the interruption listener. The destructor withdraws it only
  // while it is still the registered one, so a newer system keeps its registration.
  setInterruptionListener(system.get());
  return system;
}

SoundSystem* SoundSystem::createInstance(AudioService* audio) {
  destroyInstance();
  SoundSystem* system = create(audio).release();
  EngineContext::current().adopt(system);
  return system;
}

SoundSystem* SoundSystem::getInstance() { return EngineContext::instance<SoundSystem>(); }

void SoundSystem::destroyInstance() { EngineContext::current().destroyInstance<SoundSystem>(); }

SoundSystem::SoundSystem(AudioService* audio) : m_audio(audio) {
  preInit();
  initOpenAL();
}

SoundSystem::~SoundSystem() {
  // Withdrawn as the interruption listener (when it still is) before anything goes.
  if (ostrel::interruptionListener() == this) setInterruptionListener(nullptr);
  // The queue is taken out of the object under the lock, and the generation bump makes any
  // callback that gets the lock afterwards return at once.
  std::unique_ptr<AudioOutputQueue> queue;
  {
    std::lock_guard lock(m_lock);
    queue = std::move(m_queue);
    ++m_queueGeneration;
  }
  queue.reset();  // stops at once; its thread may have been waiting for the lock
  std::lock_guard lock(m_lock);
  for (MusicTrack& track : m_tracks) track.file.reset();
  m_bufferCapacity = 0;
  if (m_audio != nullptr) {
    for (uint32_t& source : m_sources) {
      if (source != 0) m_audio->deleteSource(source);
      source = 0;
    }
  }
  m_channelBuffers.fill(0);
  for (auto slot = m_slots.rbegin(); slot != m_slots.rend(); ++slot) releaseSfxSlot(*slot);
}

bool SoundSystem::initOpenAL() {
  if (m_audio == nullptr) {
    say("SoundSystem::initOpenAL: Could not init OpenAL");
    return false;
  }
  for (uint32_t& source : m_sources) source = m_audio->createSource();
  // Only the first source is checked here. Any later source left at 0 is skipped by playSfx,
  // setSfxPitch and stopAllSfx.
  if (m_sources[0] == 0) {
    say("SoundSystem::initOpenAL: Could not create OpenAL context");
    return false;
  }
  return true;
}

// Another application's audio never plays beside this process's output.
void SoundSystem::preInit() {
  m_resumeMusic = false;
  m_otherAudioPlaying = false;
}

// --- Effects ----------------------------------------------------------------------------------

int32_t SoundSystem::loadSfx(const char* path) {
  if (path == nullptr) return 0;
  std::lock_guard lock(m_lock);
  // A slot that holds the path answers first, wherever a free slot lies before it.
  for (int32_t i = 0; i < kSlotCount; ++i) {
    // Loading a path that is already loaded returns the existing handle without a second decode.
    // For example, if slot 2 holds "sfx/a.wav", every later load of it returns 3.
    if (m_slots[i].taken && m_slots[i].path == path) return i + 1;
  }
  for (int32_t i = 0; i < kSlotCount; ++i) {
    SfxSlot& slot = m_slots[i];
    if (slot.taken) continue;
    // Without an audio service the slot is still taken with buffer 0, so the handle is valid but
    // playSfx returns 0 for it.
    if (m_audio != nullptr) {
      DecodedSound sound;
      if (!m_audio->decodeSound(path, sound)) {
        say("SoundSystem::loadFile: cannot decode %s", path);
        // A file that fails to decode leaves the slot free and returns 0; no further slot is
        // tried.
        return 0;
      }
      slot.buffer = m_audio->createBuffer(sound);
      slot.size = static_cast<uint32_t>(sound.pcm.size());
    }
    slot.taken = true;
    slot.path = path;
    return i + 1;
  }
  return 0;
}

void SoundSystem::releaseSfxSlot(SfxSlot& slot) {
  // The buffer goes before anything it could point to.
  if (slot.buffer != 0 && m_audio != nullptr) m_audio->deleteBuffer(slot.buffer);
  slot.buffer = 0;
  slot.size = 0;
  slot.path.clear();
  slot.taken = false;
}

void SoundSystem::unloadSfx(int32_t handle) {
  if (handle < 1 || handle > kSlotCount) {
    say("SoundSystem::playSfx: Sfx handle out of range (%d)\n", handle);
    return;
  }
  std::lock_guard lock(m_lock);
  SfxSlot& slot = m_slots[handle - 1];
  // The channels that hold the buffer let it go first, or the output would keep it.
  for (int32_t c = 0; c < kChannelCount; ++c) {
    // Channels are matched by buffer id, so every channel still playing this effect is stopped,
    // not only the last one started.
    if (slot.buffer == 0 || m_channelBuffers[c] != slot.buffer) continue;
    m_audio->stopSource(m_sources[c]);
    m_channelBuffers[c] = 0;
  }
  releaseSfxSlot(slot);
}

int32_t SoundSystem::playSfx(int32_t handle, float volume, bool loop) {
  if (handle < 1 || handle > kSlotCount) {
    say("SoundSystem::playSfx: Sfx handle out of range (%d)\n", handle);
    return 0;
  }
  std::lock_guard lock(m_lock);
  const SfxSlot& slot = m_slots[handle - 1];
  if (m_audio == nullptr || slot.buffer == 0) return 0;
  for (int32_t c = 0; c < kChannelCount; ++c) {
    const uint32_t source = m_sources[c];
    // The first idle source wins. When every source is busy the effect is dropped rather than
    // cutting another one short.
    if (source == 0 || m_audio->isSourcePlaying(source)) continue;
    m_audio->playSource(source, slot.buffer, loop, volume, 1.0f);
    m_channelBuffers[c] = slot.buffer;
    return c + 1;
  }
  return 0;
}

void SoundSystem::setSfxPitch(int32_t channel, float pitch) {
  // 0 is what playSfx returns when nothing started, so it is ignored without a message.
  if (channel == 0) return;
  if (channel < 0 || channel > kChannelCount) {
    say("SoundSystem::stopSfx: Channel out of range (%d)\n", channel);
    return;
  }
  std::lock_guard lock(m_lock);
  if (m_audio != nullptr && m_sources[channel - 1] != 0)
    m_audio->setSourcePitch(m_sources[channel - 1], pitch);
}

void SoundSystem::stopAllSfx() {
  std::lock_guard lock(m_lock);
  if (m_audio == nullptr) return;
  for (int32_t c = 0; c < kChannelCount; ++c) {
    if (m_sources[c] != 0) m_audio->stopSource(m_sources[c]);
    m_channelBuffers[c] = 0;
  }
}

// --- Music ------------------------------------------------------------------------------------

int32_t SoundSystem::loadMusic(const char* path) {
  // Without an audio service nothing can play: no track, and nothing to report beyond the one
  // line initOpenAL wrote.
  if (path == nullptr || m_audio == nullptr) return 0;
  std::lock_guard lock(m_lock);
  for (int32_t i = 0; i < kTrackCount; ++i) {
    MusicTrack& track = m_tracks[i];
    // The first track without a file is taken; a path that is already loaded opens again into
    // another track.
    if (track.file != nullptr) continue;
    track.playing = false;
    std::unique_ptr<MusicFile> file = m_audio->openMusic(path);
    if (file == nullptr) {
      say("loadFileDataInfo: Error opening file %s\n", path);
      say("SoundSystem::loadMusic: Error getting file data info %s\n", path);
      return 0;
    }
    track.format = file->format();
    track.dataByteCount = file->dataByteCount();
    track.file = std::move(file);
    // The queue's flags stay as they are: loading a file does not stop the music that plays.
    return i + 1;
  }
  return 0;
}

void SoundSystem::unloadMusic(int32_t track) {
  if (track == 0) return;
  if (track < 0 || track > kTrackCount) {
    say("SoundSystem::unloadMusic: track out of range (%d)\n", track);
    return;
  }
  std::lock_guard lock(m_lock);
  MusicTrack& t = m_tracks[track - 1];
  // The queue is stopped at once only when it is playing this very track; unloading any other
  // track leaves the music alone.
  if (t.playing && m_currentTrack == track - 1 && m_queue != nullptr) {
    m_queue->stop(true);
    m_queueRunning = false;
    m_queuePrimed = false;
  }
  t.playing = false;
  t.loop = false;
  t.bufferByteSize = 0;
  t.currentPacket = 0;
  t.packetsPerRead = 0;
  t.maxPacket = 0;
  t.dataByteCount = 0;
  t.format = MusicFormat{};
  t.file.reset();  // closes the file; the track is free again
}

void SoundSystem::playMusic(int32_t track, int32_t /*stopNow*/, int32_t /*restart*/, bool loop) {
  if (track == 0) return;
  if (track < 0 || track > kTrackCount) {
    say("SoundSystem::playMusic: track out of range (%d)\n", track);
    return;
  }
  std::unique_ptr<AudioOutputQueue> retired;  // destroyed once the lock is given up
  {
    std::lock_guard lock(m_lock);
    // Every track is marked as not playing, and a primed, running queue is stopped at once, so at
    // most one track plays afterwards.
    for (int32_t t = 1; t <= kTrackCount; ++t) stopMusicLocked(t, 1);
    m_currentTrack = track - 1;
    MusicTrack& current = m_tracks[m_currentTrack];
    current.loop = loop;
    if (!setupQueue(m_currentTrack, retired)) {
      say("SoundSystem::playMusic: Error setting up queue %d\n", track);
    } else if (!setupBuffers(current)) {
      say("SoundSystem::playMusic: Error setting up queue buffers %d\n", track);
    } else {
      current.playing = true;
      if (!m_queuePrimed) {
        // Priming fills each of the kQueueBufferCount buffers in turn. Each call either enqueues
        // one buffer or ends the track when the file yields nothing.
        for (uint32_t b = 0; b < kQueueBufferCount; ++b) outputCallbackLocked(b);
      }
      m_queue->setVolume(m_musicVolume);
      if (!current.playing) {
        // The whole track fitted in the first buffers: they play out, and the flags stay clear.
        m_queue->start();
        m_queue->stop(false);
      } else if (!m_queueRunning) {
        if (m_queue->start()) {
          m_queueRunning = true;
        } else {
          say("SoundSystem::playMusic(): Error starting queue %d\n", -1);
        }
      }
    }
  }
  // The old queue is destroyed only after m_lock is released, because its callback thread may be
  // waiting on that lock.
  retired.reset();
}

bool SoundSystem::setupQueue(int32_t index, std::unique_ptr<AudioOutputQueue>& retired) {
  if (m_queue != nullptr) {
    // The old buffers are emptied and the capacity reset, so setupBuffers allocates them again for
    // the new track.
    retired = std::move(m_queue);
    m_bufferCapacity = 0;
    for (std::vector<uint8_t>& buffer : m_buffers) buffer.clear();
  }
  // The callback captures this generation. bufferPlayed compares it with m_queueGeneration and
  // ignores buffers from any earlier queue.
  const uint64_t generation = ++m_queueGeneration;
  m_queueRunning = false;
  m_queuePrimed = false;
  const MusicTrack& track = m_tracks[index];
  if (m_audio == nullptr || track.file == nullptr) {
    say("SoundSystem::setupQueue: Error creating queue %d\n", -1);
    return false;
  }
  m_queue = m_audio->createQueue(track.format, kQueueBufferCount,
                                 [this, generation](uint32_t buffer) {
                                   bufferPlayed(generation, buffer);
                                 });
  if (m_queue == nullptr) {
    say("SoundSystem::setupQueue: Error creating queue %d\n", -1);
    return false;
  }
  return true;
}

bool SoundSystem::setupBuffers(MusicTrack& track) {
  track.bufferByteSize = 0;
  track.currentPacket = 0;
  track.packetsPerRead = 0;
  const uint32_t maxPacket = track.file->packetSizeUpperBound();
  if (maxPacket == 0) {
    // A file without packets would divide by zero below; it does not play.
    say("SoundSystem::setupBuffers: Error getting packet upper bound size: %d\n", 0);
    return false;
  }
  track.maxPacket = maxPacket;
  double size = 0;
  if (track.format.framesPerPacket != 0) {
    // This is about a tenth of a second of packets. For example, 44100 Hz, 1152 frames per packet
    // and a 1044-byte packet bound give 44100 / 1152 * 0.1 * 1044, roughly 4000 bytes, before the
    // clamps below.
    size = (track.format.sampleRate / track.format.framesPerPacket) * 0.1 * maxPacket;
  } else {
    size = std::max<double>(maxPacket, kMaxBufferBytes);
  }
  // Saturating the conversion keeps a huge or negative double from wrapping when it is cast to
  // uint32_t.
  uint32_t bytes = size >= 4294967295.0 ? 0xFFFFFFFFu : size > 0 ? static_cast<uint32_t>(size) : 0;
  // The upper cap applies only when the size also exceeds one packet, so this cap never leaves a
  // buffer smaller than the packet bound.
  if (bytes > kMaxBufferBytes && bytes > maxPacket) {
    bytes = kMaxBufferBytes;
  } else if (bytes < kMinBufferBytes) {
    bytes = kMinBufferBytes;
  }
  track.bufferByteSize = bytes;
  // For example, 16384 bytes with a 1044-byte bound gives 15 packets per read. A bound larger than
  // the buffer gives 0, which fails below.
  track.packetsPerRead = bytes / maxPacket;
  if (track.packetsPerRead == 0) {
    say("SoundSystem::setupBuffers: Error getting packet upper bound size: %d\n",
        static_cast<int32_t>(maxPacket));
    return false;
  }
  // The shared buffers only grow while one queue lives: a larger track enlarges all of them, and a
  // smaller track uses only their first part.
  if (bytes > m_bufferCapacity) {
    m_bufferCapacity = bytes;
    for (std::vector<uint8_t>& buffer : m_buffers) buffer.assign(m_bufferCapacity, 0);
  }
  track.currentPacket = 0;
  return true;
}

void SoundSystem::bufferPlayed(uint64_t generation, uint32_t buffer) {
  std::lock_guard lock(m_lock);
  // A callback from a replaced or destroyed queue, or one carrying a buffer index outside the
  // queue's set, changes nothing.
  if (generation != m_queueGeneration || buffer >= kQueueBufferCount) return;
  outputCallbackLocked(buffer);
}

void SoundSystem::outputCallbackLocked(uint32_t buffer) {
  bool rewound = false;
  for (;;) {
    MusicTrack& track = m_tracks[m_currentTrack];
    if (!track.playing || track.file == nullptr || m_queue == nullptr) return;
    std::vector<uint8_t>& data = m_buffers[buffer];
    // Never more packets than the buffer holds, whatever the track asks.
    const uint32_t room = static_cast<uint32_t>(data.size()) / track.maxPacket;
    const uint32_t wanted = std::min(track.packetsPerRead, room);
    const uint32_t packets =
        wanted > 0 ? track.file->readPackets(track.currentPacket, wanted, data.data()) : 0;
    if (packets > 0) {
      m_queue->enqueue(buffer, data.data(), packets * track.maxPacket);
      track.currentPacket += packets;
      // m_queuePrimed records that at least one buffer is queued; stopMusicLocked only stops a
      // queue that is both primed and running.
      m_queuePrimed = true;
      return;
    }
    // The end: a looping track starts again from its first packet, once per buffer, so a file
    // that yields nothing even from its start ends like a track that does not loop.
    if (track.loop && !rewound && track.currentPacket != 0) {
      // For example, when a looping track has read its last packet, readPackets returns 0,
      // currentPacket goes back to 0, and the next pass fills this same buffer from the start.
      track.currentPacket = 0;
      rewound = true;
      continue;
    }
    m_queue->stop(false);  // what is queued plays out
    track.playing = false;
    m_queueRunning = false;
    m_queuePrimed = false;
    return;
  }
}

void SoundSystem::stopMusic(int32_t track, int32_t stopNow) {
  if (track == 0) return;
  if (track < 0 || track > kTrackCount) {
    say("SoundSystem::stopMusic(): track out of range (%d)\n", track);
    return;
  }
  std::lock_guard lock(m_lock);
  stopMusicLocked(track, stopNow);
}

void SoundSystem::stopMusicLocked(int32_t track, int32_t stopNow) {
  m_tracks[track - 1].playing = false;
  // Any stopNow other than 1 only clears the playing flag: the callbacks then stop refilling, and
  // the buffers already queued play out.
  if (stopNow == 1 && m_queuePrimed && m_queueRunning && m_queue != nullptr) {
    m_queueRunning = false;
    m_queue->stop(true);
    m_queuePrimed = false;
  }
}

void SoundSystem::setMusicVolume(float volume) {
  std::lock_guard lock(m_lock);
  // The volume is kept even without a queue, because playMusic applies m_musicVolume to each new
  // queue.
  m_musicVolume = volume;
  if (m_queue != nullptr) m_queue->setVolume(volume);
}

// --- Interruptions ------------------------------------------------------------------------------

void SoundSystem::beginInterruption() {
  std::lock_guard lock(m_lock);
  // exchange turns a repeated begin into a no-op, so m_resumeMusic keeps the state from before the
  // first one.
  if (m_interrupted.exchange(true)) return;
  m_resumeMusic = m_queueRunning;
  if (m_resumeMusic) setMusicPausedLocked(true);
  if (m_audio != nullptr) m_audio->suspend();
}

void SoundSystem::endInterruption() {
  std::lock_guard lock(m_lock);
  if (!m_interrupted.load()) return;
  const bool resume = m_resumeMusic;
  preInit();
  if (m_audio != nullptr) m_audio->resume();
  // Music resumes only if the queue was running when the interruption began; m_resumeMusic was
  // read above because preInit clears it.
  if (!m_otherAudioPlaying && resume) setMusicPausedLocked(false);
  m_interrupted = false;
}

void SoundSystem::interruptionListener(void* clientData, uint32_t state) {
  auto* system = static_cast<SoundSystem*>(clientData);
  if (system == nullptr) return;
  // State 1 begins an interruption and state 0 ends one; any other state is ignored.
  if (state == 1) system->beginInterruption();
  if (state == 0) system->endInterruption();
}

// Pausing a running queue holds it; resuming starts a queue that is not running. Pausing a
// queue that does not run leaves it alone.
void SoundSystem::setMusicPausedLocked(bool pause) {
  if (m_queue == nullptr) return;
  if (m_queueRunning && pause) {
    m_queueRunning = false;
    m_queue->pause();
  } else if (!m_queueRunning && !pause) {
    m_queueRunning = true;
    m_queue->start();
  }
}

// --- State ------------------------------------------------------------------------------------

bool SoundSystem::isQueueRunning() const {
  std::lock_guard lock(m_lock);
  return m_queueRunning;
}

bool SoundSystem::isQueuePrimed() const {
  std::lock_guard lock(m_lock);
  return m_queuePrimed;
}

bool SoundSystem::isTrackLoaded(int32_t track) const {
  if (track < 1 || track > kTrackCount) return false;
  std::lock_guard lock(m_lock);
  return m_tracks[track - 1].file != nullptr;
}

bool SoundSystem::isTrackPlaying(int32_t track) const {
  if (track < 1 || track > kTrackCount) return false;
  std::lock_guard lock(m_lock);
  return m_tracks[track - 1].playing;
}

bool SoundSystem::isTrackLooping(int32_t track) const {
  if (track < 1 || track > kTrackCount) return false;
  std::lock_guard lock(m_lock);
  return m_tracks[track - 1].loop;
}

float SoundSystem::getMusicVolume() const {
  std::lock_guard lock(m_lock);
  return m_musicVolume;
}

int32_t SoundSystem::getCurrentTrack() const {
  std::lock_guard lock(m_lock);
  // The track is reported 1-based, like the handles, and as 0 while no queue exists, even if
  // m_currentTrack still holds an older index.
  return m_queue != nullptr ? m_currentTrack + 1 : 0;
}

}  // namespace ostrel
