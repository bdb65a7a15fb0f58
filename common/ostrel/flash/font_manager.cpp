/*
 * Keeps one FontManager per engine context in a context slot, created and destroyed explicitly.
 * The static file helpers walk the numbered font files from 0 and stop at the first missing
 * number, so addFontsToLoad and unloadFonts cover the same files. Font and flash-font look-ups
 * scan their lists from the back, so the entry added last wins.
 */
#include "common/ostrel/flash/font_manager.h"

#include <algorithm>
#include <cstring>

#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/flash/font.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

namespace {

// The current engine context's FontManager.
ContextSlot<FontManager, EngineService::kFontManager> g_instance;

// Example: 3 gives "font/font_3.fnt".
String fontFileName(int32_t number) { return String::format("font/font_%d.fnt", number); }

}  // namespace

FontManager* FontManager::createInstance() {
  // Repeated calls answer the same manager without allocating again.
  if (g_instance == nullptr) g_instance = new FontManager();
  return g_instance;
}

void FontManager::destroyInstance() {
  // Only the manager is deleted; the Font pointers it lists are not.
  delete g_instance;
  g_instance = nullptr;
}

FontManager* FontManager::getInstance() { return g_instance; }

void FontManager::addFontsToLoad(ResourceListener& listener) {
  for (int32_t n = 0; n < kMaxFontFiles; ++n) {
    const String name = fontFileName(n);
    if (!ResourceManager::fileExists(name)) break;
    listener.addFile(name);
  }
}

void FontManager::unloadFonts() {
  for (int32_t n = 0; n < kMaxFontFiles; ++n) {
    const String name = fontFileName(n);
    if (!ResourceManager::fileExists(name)) break;
    ResourceManager::unloadResource(name);
  }
  // unloadFonts is static and may run when no manager exists, hence the check.
  if (FontManager* manager = g_instance) manager->m_fonts.clear();
}

void FontManager::addFont(Font* font) { m_fonts.push_back(font); }

void FontManager::removeFont(Font* font) {
  auto it = std::find(m_fonts.begin(), m_fonts.end(), font);
  if (it != m_fonts.end()) m_fonts.erase(it);
}

Font* FontManager::findFont(const char* faceName, bool bold, bool italic, bool outline) const {
  if (faceName == nullptr) return nullptr;
  // Searching from the back lets a later font with the same face and style shadow an earlier one.
  for (auto it = m_fonts.rbegin(); it != m_fonts.rend(); ++it) {
    const Font* font = *it;
    if (font->isBold() == bold && font->isItalic() == italic && font->isOutline() == outline &&
        std::strcmp(font->getName(), faceName) == 0) {
      return *it;
    }
  }
  return nullptr;
}

int32_t FontManager::findFontIndex(const char* flashName) const {
  if (flashName == nullptr) return -1;
  for (int32_t i = static_cast<int32_t>(m_flashFonts.size()) - 1; i >= 0; --i) {
    if (m_flashFonts[static_cast<size_t>(i)].flashName.equals(flashName)) return i;
  }
  return -1;
}

Font* FontManager::getFontByFlashName(const char* flashName) const {
  const int32_t index = findFontIndex(flashName);
  if (index < 0) return nullptr;
  const String& file = m_flashFonts[static_cast<size_t>(index)].fileName;
  // A named but unloaded file yields null with a warning before getFont is ever called.
  if (!ResourceManager::isResourceLoaded(file.c_str())) {
    Debugger::warning(String::format("getFontByFlashName failed, font not loaded %s", flashName));
    return nullptr;
  }
  return ResourceManager::getFont(file.c_str());
}

void FontManager::addFlashFont(const char* fileName, const char* flashName, uint32_t outlineColor,
                               uint32_t color, int32_t size) {
  FlashFont entry;
  // Null names are stored as empty strings.
  entry.fileName = fileName != nullptr ? fileName : "";
  entry.flashName = flashName != nullptr ? flashName : "";
  // Colours are stored as int32_t; the getters cast them back to uint32_t.
  entry.values[0] = static_cast<int32_t>(outlineColor);
  entry.values[1] = static_cast<int32_t>(color);
  entry.values[2] = size;
  m_flashFonts.push_back(std::move(entry));
}

uint32_t FontManager::getFlashFontOutlineColor(const char* flashName) const {
  const int32_t index = findFontIndex(flashName);
  return index < 0 ? 0u : static_cast<uint32_t>(m_flashFonts[static_cast<size_t>(index)].values[0]);
}

uint32_t FontManager::getFlashFontColor(const char* flashName) const {
  const int32_t index = findFontIndex(flashName);
  return index < 0 ? 0u : static_cast<uint32_t>(m_flashFonts[static_cast<size_t>(index)].values[1]);
}

int32_t FontManager::getFlashFontSize(const char* flashName) const {
  const int32_t index = findFontIndex(flashName);
  return index < 0 ? 0 : m_flashFonts[static_cast<size_t>(index)].values[2];
}

}  // namespace ostrel
