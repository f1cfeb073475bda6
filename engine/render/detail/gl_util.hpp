#pragma once
// Internal to the renderer: small RAII wrappers over OpenGL objects and shader compilation.
#include <epoxy/gl.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace engine::gl {

// Owns one GL name; deleted with the function given at construction.
template <void (*Delete)(GLuint)>
class Handle {
 public:
  Handle() = default;
  explicit Handle(GLuint id) : id_(id) {}
  Handle(Handle&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      Reset();
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Reset(); }
  GLuint get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void Reset() {
    if (id_) Delete(id_);
    id_ = 0;
  }

 private:
  GLuint id_ = 0;
};

void DeleteBuffer(GLuint id);
void DeleteVertexArray(GLuint id);
void DeleteTexture(GLuint id);
void DeleteProgram(GLuint id);

using Buffer = Handle<DeleteBuffer>;
using VertexArray = Handle<DeleteVertexArray>;
using TextureName = Handle<DeleteTexture>;
using Program = Handle<DeleteProgram>;

Buffer MakeBuffer();
VertexArray MakeVertexArray();
TextureName MakeTexture();
// Compiles and links; an empty program, with the compiler's words in `error`, on failure.
Program MakeProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

// Replaces a stream buffer's contents (orphaning the old storage so the driver need not wait).
void Upload(GLenum target, GLuint buffer, const void* data, std::size_t bytes, std::size_t& capacity);

// Float vertex attribute `index` of `count` components at `offset` bytes in a `stride`.
void Attribute(GLuint index, int count, std::size_t stride, std::size_t offset, GLuint divisor = 0);
// Consecutive float attributes from location `first`, interleaved in the bound array buffer in
// the order of `counts` (components each). Returns the stride in floats.
std::size_t Interleaved(std::initializer_list<int> counts, GLuint first = 0, GLuint divisor = 0);

}  // namespace engine::gl
