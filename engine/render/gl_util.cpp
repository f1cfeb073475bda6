/*
 * Thin helpers over raw OpenGL names: they create and delete objects, build a program from two
 * shader sources, stream data into buffers and describe vertex layouts. All act on the context
 * current on the calling thread; the attribute calls also depend on the vertex array and array
 * buffer bound at that moment.
 */
#include "engine/render/detail/gl_util.hpp"

namespace engine::gl {

void DeleteBuffer(GLuint id) { glDeleteBuffers(1, &id); }
void DeleteVertexArray(GLuint id) { glDeleteVertexArrays(1, &id); }
void DeleteTexture(GLuint id) { glDeleteTextures(1, &id); }
void DeleteProgram(GLuint id) { glDeleteProgram(id); }

Buffer MakeBuffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  return Buffer(id);
}
VertexArray MakeVertexArray() {
  GLuint id = 0;
  glGenVertexArrays(1, &id);
  return VertexArray(id);
}
TextureName MakeTexture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  return TextureName(id);
}

namespace {
GLuint Compile(GLenum kind, const char* source, std::string& error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

Program MakeProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
  if (!vs) return {};
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (!fs) {
    glDeleteShader(vs);
    return {};
  }
  Program p(glCreateProgram());
  glAttachShader(p.get(), vs);
  glAttachShader(p.get(), fs);
  glLinkProgram(p.get());
  // The linked program no longer needs the shaders. They are still attached, so GL only marks them
  // here and frees them once the program itself is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p.get(), GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p.get(), sizeof log - 1, nullptr, log);
    error = std::string("link: ") + log;
    return {};
  }
  return p;
}

void Upload(GLenum target, GLuint buffer, const void* data, std::size_t bytes, std::size_t& capacity) {
  glBindBuffer(target, buffer);
  if (bytes > capacity) {
    // Reserves half as much again: 100 bytes into an empty buffer reserve 150, and a later 140
    // still fit. `capacity` must therefore belong to this one buffer.
    capacity = bytes + bytes / 2;
  }
  // Fresh storage on every call lets draws still reading the old data finish without the driver
  // having to wait for them.
  glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

void Attribute(GLuint index, int count, std::size_t stride, std::size_t offset, GLuint divisor) {
  glEnableVertexAttribArray(index);
  glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                        reinterpret_cast<const void*>(offset));
  glVertexAttribDivisor(index, divisor);
}

}  // namespace engine::gl

namespace engine::gl {

std::size_t Interleaved(std::initializer_list<int> counts, GLuint first, GLuint divisor) {
  std::size_t floats = 0;
  for (int c : counts) floats += static_cast<std::size_t>(c);
  std::size_t offset = 0;
  GLuint index = first;
  for (int c : counts) {
    // For {3, 3, 2} the stride is 32 bytes and the offsets are 0, 12 and 24. The returned value
    // counts floats, 8 here, not bytes.
    Attribute(index++, c, floats * sizeof(float), offset * sizeof(float), divisor);
    offset += static_cast<std::size_t>(c);
  }
  return floats;
}

}  // namespace engine::gl
