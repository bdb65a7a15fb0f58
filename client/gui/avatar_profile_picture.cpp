/*
 * Shows a user's profile picture file as one textured quad that takes a placeholder's place.
 * update asks for the file path once, waits until the file exists, then asks the image cache for
 * it on every visible frame. prepareDraw reads the texture and its texture rectangle back from the
 * cache. At the first frame a texture arrives, it builds the quad over the placeholder's own
 * bounds and swaps itself into the placeholder's parent clip. The flags m_requested, m_loaded and
 * m_quadBuilt, and m_placeholder, carry this progress between the two calls.
 */
#include "client/gui/avatar_profile_picture.h"

#include "client/gui/gui_helpers.h"
#include "common/ostrel/file_system.h"
#include "common/ostrel/flash/image_cache.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"

namespace ostrel {

AvatarProfilePicture::AvatarProfilePicture(ProfilePicturePaths* paths, const LogicLong& userId,
                                           DisplayObject* placeholder)
    : Shape(1, true), m_paths(paths), m_userId(userId), m_placeholder(placeholder) {}

AvatarProfilePicture::~AvatarProfilePicture() {
  // Drops the quad's texture pointer before the shape goes.
  getCommand(0)->setTexture(nullptr);
  m_placeholder = nullptr;
}

void AvatarProfilePicture::requestPath() {
  // m_requested is set even when m_paths is null, so the path stays empty and the picture never
  // counts as loaded.
  if (m_requested) return;
  m_requested = true;
  if (m_paths != nullptr) m_picturePath = m_paths->getPicturePath(m_userId);
}

void AvatarProfilePicture::update(ImageCache& cache, bool visible) {
  if (!visible) {
    // Before the quad exists nothing is drawn, so only a built quad needs its texture cleared.
    if (m_quadBuilt) getCommand(0)->setTexture(nullptr);
    return;
  }
  if (!m_loaded) {
    requestPath();
    // Until the file exists, this check runs again on each visible frame; an empty path never
    // loads.
    if (!m_picturePath.isEmpty() && FileSystem::fileExists(m_picturePath)) m_loaded = true;
  }
  if (m_loaded) cache.requestImage(m_picturePath);
}

void AvatarProfilePicture::prepareDraw(ImageCache& cache, bool visible) {
  Texture* texture = nullptr;
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // When hidden or not loaded, texture stays null and rect stays zero, so the quad's texture is
  // cleared below.
  if (visible && m_loaded) cache.getImage(m_picturePath, rect, &texture);
  ShapeDrawBitmapCommand* quad = getCommand(0);
  if (texture != nullptr) {
    // The vertices use the placeholder's bounds without its matrix, so the quad covers, in the
    // picture's own space, what the placeholder drew.
    if (m_placeholder != nullptr) {
      const Rect bounds = GUIHelpers::ownBounds(m_placeholder);
      quad->setVertex(0, bounds.left, bounds.top);
      quad->setVertex(1, bounds.right, bounds.top);
      quad->setVertex(2, bounds.right, bounds.bottom);
      quad->setVertex(3, bounds.left, bounds.bottom);
      m_quadBuilt = true;
      replacePlaceholder();
    }
    // The rect holds left, top, right, bottom; for example {0, 0, 0.5, 0.5} maps the four corners
    // clockwise from the top left onto the top-left quarter.
    quad->setTexCoord(0, rect[0], rect[1]);
    quad->setTexCoord(1, rect[2], rect[1]);
    quad->setTexCoord(2, rect[2], rect[3]);
    quad->setTexCoord(3, rect[0], rect[3]);
  }
  if (m_quadBuilt) quad->setTexture(texture);
}

void AvatarProfilePicture::replacePlaceholder() {
  DisplayObject* placeholder = m_placeholder;
  if (placeholder == nullptr) return;
  // Cleared before the delete, so no later frame reaches the deleted placeholder.
  m_placeholder = nullptr;
  Sprite* parent = placeholder->getParent();
  if (parent != nullptr && parent->isSprite() &&
      static_cast<DisplayObject*>(parent)->isMovieClip()) {
    static_cast<MovieClip*>(parent)->replaceChild(placeholder, this);
  }
  // Only a movie-clip parent receives the picture; the placeholder is deleted in every case.
  delete placeholder;
}

}  // namespace ostrel
