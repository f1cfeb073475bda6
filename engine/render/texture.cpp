/*
 * Holds pixel data in memory, fills it from image files and gives each texture object its own id.
 * Load decodes into a buffer owned by the image library, copies it into a new Texture and frees
 * it.
 */
#include "engine/render/texture.hpp"

#include <stb/stb_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/log.hpp"

namespace engine {

namespace {
std::uint64_t NextTextureId() {
  static std::atomic<std::uint64_t> next{0};  // textures are also painted on the loading thread
  return ++next;
}
}  // namespace

Texture::Id::Id() : value(NextTextureId()) {}
// Assignment replaces the pixels, so the target takes a fresh id instead of keeping its own or
// sharing the source's.
Texture::Id& Texture::Id::operator=(const Id&) {
  value = NextTextureId();
  return *this;
}

Texture::Texture(int width, int height, int channels)
    : width_(width), height_(height), channels_(channels),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels), 0) {}

std::shared_ptr<Texture> Texture::Load(const std::filesystem::path& file, std::string* error) {
  int w = 0, h = 0, n = 0;
  stbi_set_flip_vertically_on_load_thread(1);  // rows bottom-up, like the screen
  // The final 4 forces RGBA output whatever the file holds; n receives the file's own channel
  // count.
  unsigned char* data = stbi_load(file.c_str(), &w, &h, &n, 4);
  if (!data) {
    std::string why = "Cannot read the image " + file.string() + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "?");
    if (error) *error = std::move(why);
    else Log::Error(why);
    return nullptr;
  }
  auto t = std::make_shared<Texture>(w, h, 4);
  std::copy(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, t->pixels().begin());
  stbi_image_free(data);
  t->name = file.filename().string();
  return t;
}

}  // namespace engine
