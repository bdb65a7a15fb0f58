// FontManager: the one registry of loaded bitmap fonts. It knows the numbered font files
// "font/font_<n>.fnt" (0, 1, 2, ... up to the first missing number, at most 1,000), queues them
// for loading, keeps the loaded Fonts in load order (the font loader adds and removes them) and
// finds a font by face name and style for a text field.
//
// Flash-font entries (file name, flash name, outline colour, colour, size) map a name used by
// asset files to a font file.
#pragma once

#include <cstdint>
#include <vector>

#include "common/ostrel/string.h"

namespace ostrel {

class Font;
class ResourceListener;

class FontManager {
 public:
  static constexpr int32_t kMaxFontFiles = 1000;

  // Creates the current engine context's manager when it has none; answers it.
  static FontManager* createInstance();
  static void destroyInstance();
  // The current engine context's manager, or null. Owned by the context: valid until
  // destroyInstance or the end of the context.
  static FontManager* getInstance();

  // Adds "font/font_<n>.fnt" for n from 0 up to the first file the resource directory lacks.
  static void addFontsToLoad(ResourceListener& listener);
  // Unloads the same files and empties the font list.
  static void unloadFonts();

  void addFont(Font* font);
  // Removes the first occurrence.
  void removeFont(Font* font);
  // The last-added font with that face name (byte comparison) and style; null when none or
  // when faceName is null. Fonts are owned by their loaders (see ResourceManager::getFont).
  Font* findFont(const char* faceName, bool bold, bool italic, bool outline) const;
  // The loaded font of the last flash-font entry with that name; null when there is none, and
  // a warning "getFontByFlashName failed, font not loaded %s" when its file is not loaded.
  // Owned by its loader, like findFont's.
  Font* getFontByFlashName(const char* flashName) const;
  // Index of the last flash-font entry with that name, -1 when none (or the name is null).
  int32_t findFontIndex(const char* flashName) const;
  int32_t getFontCount() const { return static_cast<int32_t>(m_fonts.size()); }

  // Adds a flash-font entry: asset files that name flashName draw with the font of fileName,
  // in color (0: the text field's own) with outlineColor as the glyphs' second channel, at size
  // (0: the font's own size).
  void addFlashFont(const char* fileName, const char* flashName, uint32_t outlineColor,
                    uint32_t color, int32_t size);
  int32_t getFlashFontCount() const { return static_cast<int32_t>(m_flashFonts.size()); }
  // The entry's values for a flash name; 0 when it has no entry.
  uint32_t getFlashFontOutlineColor(const char* flashName) const;
  uint32_t getFlashFontColor(const char* flashName) const;
  int32_t getFlashFontSize(const char* flashName) const;

 private:
  struct FlashFont {
    String fileName;
    String flashName;
    int32_t values[3];  // outline colour, colour, size
  };

  FontManager() = default;

  std::vector<Font*> m_fonts;
  std::vector<FlashFont> m_flashFonts;
};

}  // namespace ostrel
