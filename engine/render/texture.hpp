#pragma once
// CPU side of a texture: RGBA8 pixels. The renderer uploads it (again when `version` changes).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/resources.hpp"

namespace engine {

// An asset (a named resource): the renderer keeps its copy while the texture lives and lets it
// go once the texture is gone. Made on any thread.
class Texture : public Resource {
 public:
  Texture() = default;
  Texture(int width, int height, int channels = 4);

  // Loads a PNG or JPEG. Null (and a logged error naming the file) when it cannot be read; with
  // `error` the reason goes there instead of the log (the loading thread does not log).
  static std::shared_ptr<Texture> Load(const std::filesystem::path& file, std::string* error = nullptr);

  int width() const { return width_; }
  int height() const { return height_; }
  int channels() const { return channels_; }  // 1 (alpha or distance field) or 4 (RGBA)
  std::vector<std::uint8_t>& pixels() { return pixels_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // Bump after changing pixels so the renderer uploads them again.
  void Touch() { ++version_; }
  std::uint64_t version() const { return version_; }
  // Unique for the process, also for copies, so the renderer's upload cache never confuses two
  // textures that lived at the same address.
  std::uint64_t id() const { return id_.value; }
  bool linearFilter = true;

 private:
  int width_ = 0, height_ = 0, channels_ = 4;
  std::vector<std::uint8_t> pixels_;
  std::uint64_t version_ = 1;
  struct Id {
    std::uint64_t value;
    Id();
    Id(const Id&) : Id() {}
    Id& operator=(const Id&);
  } id_;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace engine
