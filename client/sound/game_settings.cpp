/*
 * Builds the two sound switches from a key-value store and writes each change straight back to it.
 * The constructor reads "Sfx" and then "Music" through readSwitch, which turns a missing or empty
 * value into kOn and anything else into readDecimal's number. The setters store the decimal text
 * of kOn or kOff.
 */
#include "client/sound/game_settings.h"

#include <limits>
#include <optional>
#include <string>

#include "common/ostrel/engine_context.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

// A stored value read as a decimal integer: an optional sign and the leading digits
// (saturated); a text without digits is 0.
int32_t readDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after each digit keeps the value inside int64_t however long the digit run is:
    // "99999999999" ends at 2147483647, and with a leading "-" it gives -2147483647.
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t readSwitch(KeyValueStore& store, const char* key) {
  const std::optional<std::string> value = store.load(key);
  // Worked cases: "100" reads 100 (on), "0" reads 0 (off), "abc" reads 0 (off), and " -5" reads
  // -5, which isMusicOn and isSfxOn count as on.
  if (!value.has_value() || value->empty()) return GameSettings::kOn;
  return readDecimal(*value);
}

}  // namespace

std::unique_ptr<GameSettings> GameSettings::create() {
  return std::make_unique<GameSettings>(platform().keyValueStore());
}

GameSettings* GameSettings::createInstance() {
  destroyInstance();
  GameSettings* settings = create().release();
  EngineContext::current().adopt(settings);
  return settings;
}

GameSettings* GameSettings::getInstance() { return EngineContext::instance<GameSettings>(); }

void GameSettings::destroyInstance() { EngineContext::current().destroyInstance<GameSettings>(); }

GameSettings::GameSettings(KeyValueStore& store)
    : m_store(store), m_sfx(readSwitch(store, kSfxKey)), m_music(readSwitch(store, kMusicKey)) {}

void GameSettings::setMusicOn(bool on) {
  m_music = on ? kOn : kOff;
  m_store.save(kMusicKey, std::to_string(m_music));
}

void GameSettings::setSfxOn(bool on) {
  m_sfx = on ? kOn : kOff;
  m_store.save(kSfxKey, std::to_string(m_sfx));
}

}  // namespace ostrel
