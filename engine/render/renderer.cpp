#include "engine/render/renderer.hpp"

#include <SDL2/SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/core/engine.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/render/font.hpp"
#include "engine/render/detail/gl_util.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/runner.hpp"
#include "engine/render/detail/shaders.hpp"
#include "engine/render/text_mesh.hpp"
#include "engine/render/texture.hpp"
#include "engine/render/trail.hpp"
#include "engine/render/window.hpp"

namespace engine {

namespace {

struct GpuMesh {
  MeshKind kind = MeshKind::Sphere;
  CylinderPiece piece;
  gl::VertexArray vao;
  gl::Buffer vbo, ibo;
  GLsizei indexCount = 0;
};

struct GpuTexture {
  std::uint64_t id = 0;
  std::uint64_t version = 0;
  std::uint64_t lastUsed = 0;
  gl::TextureName name;
};

// Key of a mesh draw: transparent last, then mesh, then material, then distance.
struct DrawItem {
  std::uint64_t key;
  std::uint32_t index;
};
constexpr int kMeshShift = 48;
constexpr int kMaterialShift = 24;
constexpr std::uint64_t kDepthMask = 0xFFFFFF;
constexpr std::uint16_t kLowSphere = 3;  // meshes 0..2: sphere, box, quad
constexpr std::size_t kFirstPiece = 4;
constexpr float kLowDetailPixels = 14.f;  // spheres smaller than this radius on screen use fewer triangles

constexpr std::size_t kTextFloats = 14;     // pos 3, uv 2, colour 4, outline colour 4, outline 1
constexpr std::size_t kOverlayFloats = 20;  // pos 2, uv 2, colour 4, outline colour 4, local 4, params 4
constexpr std::size_t kParticleFloats = 8;  // pos 3, size 1, colour 4
constexpr std::size_t kTrailFloats = 8;     // pos 3, colour 4, across 1

void PushColor(std::vector<float>& v, Color c) { v.insert(v.end(), {c.r, c.g, c.b, c.a}); }

// A quad's corners and their atlas coordinates, counter-clockwise from the bottom left.
struct QuadCorners {
  Vector2 pos[4];
  Vector2 uv[4];
};
QuadCorners CornersOf(const Quad2D& q) {
  const Rect& r = q.rect;
  return {{{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}},
          {{q.uv.x, q.uv.y}, {q.uv.z, q.uv.y}, {q.uv.z, q.uv.w}, {q.uv.x, q.uv.w}}};
}

// How far below the glyph edge an outline of `atlasPixels` reaches, in atlas units, kept short of
// the glyph's centre line (0.5).
float SdfOutline(float atlasPixels) { return std::min(atlasPixels * Font::sdfPixelRange() / 255.f, 0.45f); }

GLint Loc(const gl::Program& p, const char* name) { return glGetUniformLocation(p.get(), name); }

// Text, particles and trails: blended over the scene, both sides, tested against depth but not
// writing it. Restores the opaque state when the pass ends.
struct BlendedPass {
  BlendedPass() {
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
  }
  ~BlendedPass() {
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
  }
  BlendedPass(const BlendedPass&) = delete;
  BlendedPass& operator=(const BlendedPass&) = delete;
};

}  // namespace

struct Renderer::Impl {
  explicit Impl(Window& w) : window(w) {}

  Window& window;
  bool ok = false;
  RenderStats stats;
  ScreenshotSchedule schedule;
  int written = 0, failures = 0;
  bool captureNext = false;
  bool onlyCaptured = false;
  bool shotDue = false;
  bool drewFrame = false;
  FrameImage frame;
  std::uint64_t frameNo = 0;
  std::uint64_t badTexture = 0;  // the last one logged

  gl::Program meshProgram, textProgram, overlayProgram, particleProgram, trailProgram;
  struct {
    GLint viewProj, cameraPos, fogColor, fog, color, emission, lightDir, lightColor, ambient, gloss, unlit, hasTexture,
        texture;
  } mu{};
  struct {
    GLint viewProj, cameraPos, fogColor, fog, atlas;
  } tu{};
  GLint overlayScreen = -1, overlayTexture = -1;
  GLint particleViewProj = -1, particleRight = -1, particleUp = -1;
  struct {
    GLint viewProj, cameraPos, fogColor, fog;
  } ru{};

  std::vector<GpuMesh> meshes;  // sphere, box, quad, then cylinder pieces as they appear
  std::vector<GpuTexture> textures;
  gl::TextureName white;
  gl::Buffer instances;
  std::size_t instanceBytes = 0;
  gl::Buffer quadIndices;
  std::size_t quadIndexCapacity = 0;  // quads
  gl::VertexArray textVao, overlayVao, particleVao, trailVao;
  gl::Buffer textVbo, overlayVbo, particleCorners, particleVbo, trailVbo;
  std::size_t textBytes = 0, overlayBytes = 0, particleBytes = 0, trailBytes = 0;

  // Per-frame scratch, kept between frames so drawing allocates nothing once warm.
  std::vector<DrawItem> items;
  std::vector<Matrix4> models;
  std::vector<const Material*> frameMaterials;
  std::vector<Matrix4> instanceData;
  std::vector<float> textVerts, overlayVerts, particleData, trailVerts;
  std::vector<Font*> fonts;
  std::array<RunnerRenderer::Part, RunnerRenderer::kParts> parts{};

  // Frame state.
  std::array<Vector4, 6> frustum{};  // planes, inside where dot(xyz, p) + w >= 0
  float pixelsPerUnit = 1.f;         // on screen, per world unit at a distance of 1
  Matrix4 viewProj{1.f};
  Vector3 cameraPos{0.f};
  Quaternion cameraRot = QuaternionIdentity();
  float farClip = 1000.f;

  bool Init();
  void AddMesh(MeshKind kind, const CylinderPiece& piece, bool lowDetail = false);
  std::uint16_t MeshIndex(MeshKind kind, const CylinderPiece& piece);
  GLuint TextureFor(const Texture* t);
  void EnsureQuadIndices(std::size_t quads);
  void SetFog(GLint cameraPos, GLint fogColor, GLint fog);
  void Collect(const Material* mat, MeshKind kind, const CylinderPiece& piece, const Matrix4& model);
  void DrawMeshes();
  void DrawText();
  void DrawParticles();
  void DrawTrails();
  void DrawOverlay();
  void Render();
};

// --- set-up ----------------------------------------------------------------------------------

bool Renderer::Impl::Init() {
  std::string error;
  auto build = [&](gl::Program& p, const char* vs, const char* fs, const char* what) {
    p = gl::MakeProgram(vs, fs, error);
    if (!p) Log::Error(std::string("Renderer: cannot build the ") + what + " shader: " + error);
    return static_cast<bool>(p);
  };
  if (!build(meshProgram, shaders::kMeshVertex, shaders::kMeshFragment, "mesh") ||
      !build(textProgram, shaders::kTextVertex, shaders::kTextFragment, "text") ||
      !build(overlayProgram, shaders::kOverlayVertex, shaders::kOverlayFragment, "overlay") ||
      !build(particleProgram, shaders::kParticleVertex, shaders::kParticleFragment, "particle") ||
      !build(trailProgram, shaders::kTrailVertex, shaders::kTrailFragment, "trail")) {
    return false;
  }
  mu = {Loc(meshProgram, "uViewProj"), Loc(meshProgram, "uCameraPos"), Loc(meshProgram, "uFogColor"),
        Loc(meshProgram, "uFog"), Loc(meshProgram, "uColor"), Loc(meshProgram, "uEmission"),
        Loc(meshProgram, "uLightDir"), Loc(meshProgram, "uLightColor"), Loc(meshProgram, "uAmbient"),
        Loc(meshProgram, "uGloss"), Loc(meshProgram, "uUnlit"), Loc(meshProgram, "uHasTexture"),
        Loc(meshProgram, "uTexture")};
  tu = {Loc(textProgram, "uViewProj"), Loc(textProgram, "uCameraPos"), Loc(textProgram, "uFogColor"),
        Loc(textProgram, "uFog"), Loc(textProgram, "uAtlas")};
  overlayScreen = Loc(overlayProgram, "uScreen");
  overlayTexture = Loc(overlayProgram, "uTexture");
  particleViewProj = Loc(particleProgram, "uViewProj");
  particleRight = Loc(particleProgram, "uRight");
  particleUp = Loc(particleProgram, "uUp");
  ru = {Loc(trailProgram, "uViewProj"), Loc(trailProgram, "uCameraPos"), Loc(trailProgram, "uFogColor"),
        Loc(trailProgram, "uFog")};

  white = gl::MakeTexture();
  glBindTexture(GL_TEXTURE_2D, white.get());
  const std::uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  instances = gl::MakeBuffer();
  quadIndices = gl::MakeBuffer();
  for (MeshKind k : {MeshKind::Sphere, MeshKind::Box, MeshKind::Quad}) AddMesh(k, {});
  AddMesh(MeshKind::Sphere, {}, true);

  // World text and the 2D layer: quads through one shared index buffer.
  textVao = gl::MakeVertexArray();
  textVbo = gl::MakeBuffer();
  glBindVertexArray(textVao.get());
  glBindBuffer(GL_ARRAY_BUFFER, textVbo.get());
  gl::Interleaved({3, 2, 4, 4, 1});  // position, uv, colour, outline colour, outline
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices.get());

  overlayVao = gl::MakeVertexArray();
  overlayVbo = gl::MakeBuffer();
  glBindVertexArray(overlayVao.get());
  glBindBuffer(GL_ARRAY_BUFFER, overlayVbo.get());
  gl::Interleaved({2, 2, 4, 4, 4, 4});  // position, uv, colour, outline colour, local, params
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices.get());
  EnsureQuadIndices(4096);

  particleVao = gl::MakeVertexArray();
  particleCorners = gl::MakeBuffer();
  particleVbo = gl::MakeBuffer();
  glBindVertexArray(particleVao.get());
  const float corners[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glBindBuffer(GL_ARRAY_BUFFER, particleCorners.get());
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  gl::Interleaved({2});
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo.get());
  gl::Interleaved({4, 4}, 1, 1);  // position and size, colour: one per particle

  trailVao = gl::MakeVertexArray();
  trailVbo = gl::MakeBuffer();
  glBindVertexArray(trailVao.get());
  glBindBuffer(GL_ARRAY_BUFFER, trailVbo.get());
  gl::Interleaved({3, 4, 1});  // position, colour, across
  glBindVertexArray(0);

  items.reserve(2048);
  models.reserve(2048);
  instanceData.reserve(2048);
  frameMaterials.reserve(64);
  textVerts.reserve(4096 * kTextFloats);
  overlayVerts.reserve(4096 * kOverlayFloats);
  particleData.reserve(4096 * kParticleFloats);
  trailVerts.reserve(8192 * kTrailFloats);
  fonts.reserve(8);
  textures.reserve(32);

  GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    Log::Error("Renderer: OpenGL error " + std::to_string(err) + " while setting up");
    return false;
  }
  return true;
}

void Renderer::Impl::AddMesh(MeshKind kind, const CylinderPiece& piece, bool lowDetail) {
  MeshData data = BuildMesh(kind, piece, lowDetail);
  GpuMesh m;
  m.kind = kind;
  m.piece = piece;
  m.vao = gl::MakeVertexArray();
  m.vbo = gl::MakeBuffer();
  m.ibo = gl::MakeBuffer();
  m.indexCount = static_cast<GLsizei>(data.indices.size());
  glBindVertexArray(m.vao.get());
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo.get());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
               data.vertices.data(), GL_STATIC_DRAW);
  gl::Attribute(0, 3, sizeof(MeshVertex), offsetof(MeshVertex, position));
  gl::Attribute(1, 3, sizeof(MeshVertex), offsetof(MeshVertex, normal));
  gl::Attribute(2, 2, sizeof(MeshVertex), offsetof(MeshVertex, uv));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo.get());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
               data.indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, instances.get());
  for (GLuint k = 0; k < 4; ++k) gl::Attribute(3 + k, 4, sizeof(Matrix4), k * sizeof(Vector4), 1);
  glBindVertexArray(0);
  meshes.push_back(std::move(m));
}

std::uint16_t Renderer::Impl::MeshIndex(MeshKind kind, const CylinderPiece& piece) {
  switch (kind) {
    case MeshKind::Sphere: return 0;
    case MeshKind::Box: return 1;
    case MeshKind::Quad: return 2;
    case MeshKind::CylinderPiece: break;
  }
  for (std::size_t i = kFirstPiece; i < meshes.size(); ++i) {
    if (meshes[i].piece == piece) return static_cast<std::uint16_t>(i);
  }
  if (meshes.size() >= 0x7FFF) return 0xFFFF;  // more shapes than a key holds: not drawn
  AddMesh(kind, piece);                        // a new shape: built once
  return static_cast<std::uint16_t>(meshes.size() - 1);
}

void Renderer::Impl::EnsureQuadIndices(std::size_t quads) {
  if (quads <= quadIndexCapacity) return;
  quadIndexCapacity = std::max(quads, quadIndexCapacity * 2);
  std::vector<std::uint32_t> idx;
  idx.reserve(quadIndexCapacity * 6);
  for (std::uint32_t q = 0; q < quadIndexCapacity; ++q) {
    std::uint32_t b = q * 4;
    idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  // The element buffer is bound to both quad vertex arrays; refilled through a target that is
  // not part of any vertex array's state, the name stays the same.
  glBindBuffer(GL_COPY_WRITE_BUFFER, quadIndices.get());
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
               GL_STATIC_DRAW);
}

GLuint Renderer::Impl::TextureFor(const Texture* t) {
  if (!t || t->width() <= 0 || t->height() <= 0) return white.get();
  const std::size_t needed = static_cast<std::size_t>(t->width()) * static_cast<std::size_t>(t->height()) *
                             static_cast<std::size_t>(t->channels() == 1 ? 1 : 4);
  if ((t->channels() != 1 && t->channels() != 4) || t->pixels().size() < needed) {
    // Pixels that do not fill the texture would be read past their end: draw it white instead.
    if (t->id() != badTexture) Log::Error("Renderer: the texture " + t->name + " has too few pixels");
    badTexture = t->id();
    return white.get();
  }
  GpuTexture* entry = nullptr;
  for (auto& e : textures) {
    if (e.id == t->id()) entry = &e;
  }
  if (!entry) {
    textures.push_back({t->id(), 0, 0, gl::MakeTexture()});
    entry = &textures.back();
  }
  entry->lastUsed = frameNo;
  glBindTexture(GL_TEXTURE_2D, entry->name.get());
  if (entry->version != t->version()) {
    entry->version = t->version();
    const bool single = t->channels() == 1;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, single ? GL_R8 : GL_RGBA8, t->width(), t->height(), 0, single ? GL_RED : GL_RGBA,
                 GL_UNSIGNED_BYTE, t->pixels().data());
    // A one-channel texture is an alpha mask (or a distance field read from .r).
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
    if (single) glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    GLint filter = t->linearFilter ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return entry->name.get();
}

void Renderer::Impl::SetFog(GLint camera, GLint color, GLint fog) {
  glUniform3f(camera, cameraPos.x, cameraPos.y, cameraPos.z);
  Color c = RenderSettings::fogColor;
  glUniform3f(color, c.r, c.g, c.b);
  glUniform3f(fog, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance, RenderSettings::fog ? 1.f : 0.f);
}

// --- meshes ----------------------------------------------------------------------------------

void Renderer::Impl::Collect(const Material* mat, MeshKind kind, const CylinderPiece& piece, const Matrix4& model) {
  if (!mat) return;
  // Bounding sphere of the unit mesh, scaled by the largest axis.
  float bound = 0.5f;
  if (kind == MeshKind::Box) bound = 0.8661f;
  else if (kind == MeshKind::Quad) bound = 0.7072f;
  else if (kind == MeshKind::CylinderPiece) {
    float outer = std::max(piece.innerRadius, 0.f) + std::max(piece.thickness, 0.f);
    bound = std::sqrt(outer * outer + piece.length * piece.length * 0.25f);
  }
  const float scale = std::sqrt(std::max({glm::dot(Vector3(model[0]), Vector3(model[0])),
                                          glm::dot(Vector3(model[1]), Vector3(model[1])),
                                          glm::dot(Vector3(model[2]), Vector3(model[2]))}));
  const Vector3 centre(model[3]);
  const float radius = bound * scale;
  for (const Vector4& p : frustum) {
    if (glm::dot(Vector3(p), centre) + p.w < -radius) return;  // out of view
  }
  const float dist = glm::length(centre - cameraPos);
  std::uint16_t mesh = MeshIndex(kind, piece);
  if (kind == MeshKind::Sphere && radius * pixelsPerUnit < kLowDetailPixels * std::max(dist, 1e-3f)) mesh = kLowSphere;
  if (mesh == 0xFFFF) return;
  // A small per-frame number for the material, so keys sort by it.
  std::size_t ordinal = 0;
  for (; ordinal < frameMaterials.size(); ++ordinal) {
    if (frameMaterials[ordinal] == mat) break;
  }
  if (ordinal == frameMaterials.size()) frameMaterials.push_back(mat);
  auto q = static_cast<std::uint64_t>(Clamp(dist / farClip, 0.f, 1.f) * static_cast<float>(kDepthMask));
  std::uint64_t key = (static_cast<std::uint64_t>(mesh) << kMeshShift) |
                      (static_cast<std::uint64_t>(ordinal & kDepthMask) << kMaterialShift);
  if (mat->transparent) key |= (1ull << 63) | (kDepthMask - q);  // far to near
  else key |= q;                                                // near to far
  items.push_back({key, static_cast<std::uint32_t>(models.size())});
  models.push_back(model);
}

void Renderer::Impl::DrawMeshes() {
  items.clear();
  models.clear();
  frameMaterials.clear();
  for (MeshRenderer* r : ActiveList<MeshRenderer>::items()) {
    Collect(r->material.get(), r->mesh, r->piece, r->transform().localToWorldMatrix());
  }
  for (RunnerRenderer* r : ActiveList<RunnerRenderer>::items()) {
    if (!r->material) continue;
    r->Pose(parts);
    for (const auto& p : parts) Collect(r->material.get(), p.mesh, {}, p.world);
  }
  if (items.empty()) return;
  std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });
  instanceData.clear();
  for (const DrawItem& it : items) instanceData.push_back(models[it.index]);
  gl::Upload(GL_ARRAY_BUFFER, instances.get(), instanceData.data(), instanceData.size() * sizeof(Matrix4),
             instanceBytes);
  stats.meshInstances = static_cast<int>(items.size());

  glUseProgram(meshProgram.get());
  glUniformMatrix4fv(mu.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  SetFog(mu.cameraPos, mu.fogColor, mu.fog);
  Vector3 lightDir(0, -1, 0);
  Color lightColor = Color::Black();
  if (Light* sun = Light::sun()) {
    lightDir = sun->direction();
    lightColor = sun->color * sun->intensity;
  }
  glUniform3f(mu.lightDir, lightDir.x, lightDir.y, lightDir.z);
  glUniform3f(mu.lightColor, lightColor.r, lightColor.g, lightColor.b);
  Color amb = RenderSettings::ambientLight;
  glUniform3f(mu.ambient, amb.r, amb.g, amb.b);
  glUniform1i(mu.texture, 0);
  glActiveTexture(GL_TEXTURE0);

  bool blending = false;
  for (std::size_t start = 0; start < items.size();) {
    const std::uint64_t run = items[start].key >> kMaterialShift;
    std::size_t end = start + 1;
    while (end < items.size() && (items[end].key >> kMaterialShift) == run) ++end;
    // The run's key holds its mesh and the material's place in this frame's list.
    const Material& mat = *frameMaterials[(items[start].key >> kMaterialShift) & kDepthMask];
    const GpuMesh& mesh = meshes[(items[start].key >> kMeshShift) & 0x7FFF];
    if (mat.transparent && !blending) {
      blending = true;
      glEnable(GL_BLEND);
      glDepthMask(GL_FALSE);
    }
    if (mat.doubleSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    Color c = mat.GetColor("_Color");
    Color e = mat.GetColor("_EmissionColor");
    glUniform4f(mu.color, c.r, c.g, c.b, c.a);
    glUniform3f(mu.emission, e.r, e.g, e.b);
    glUniform1f(mu.gloss, Clamp01(mat.glossiness));
    glUniform1i(mu.unlit, mat.unlit ? 1 : 0);
    glUniform1i(mu.hasTexture, mat.texture ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, TextureFor(mat.texture.get()));
    if (mesh.indexCount > 0) {
      glBindVertexArray(mesh.vao.get());
      glBindBuffer(GL_ARRAY_BUFFER, instances.get());
      for (GLuint k = 0; k < 4; ++k) {
        glVertexAttribPointer(3 + k, 4, GL_FLOAT, GL_FALSE, sizeof(Matrix4),
                              reinterpret_cast<const void*>(start * sizeof(Matrix4) + k * sizeof(Vector4)));
      }
      glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(end - start));
      ++stats.drawCalls;
    }
    start = end;
  }
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// --- text, particles, trails -----------------------------------------------------------------

void Renderer::Impl::DrawText() {
  const auto& texts = ActiveList<TextMesh>::items();
  if (texts.empty()) return;
  fonts.clear();
  for (TextMesh* t : texts) {
    Font* f = t->resolvedFont();
    if (f && std::find(fonts.begin(), fonts.end(), f) == fonts.end()) fonts.push_back(f);
  }
  glUseProgram(textProgram.get());
  glUniformMatrix4fv(tu.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  SetFog(tu.cameraPos, tu.fogColor, tu.fog);
  glUniform1i(tu.atlas, 0);
  glActiveTexture(GL_TEXTURE0);
  BlendedPass pass;
  // Labels sit on walls: pull them forward so they never fight the wall for depth.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.f, -4.f);
  for (Font* font : fonts) {
    textVerts.clear();
    std::size_t quads = 0;
    for (TextMesh* t : texts) {
      if (t->resolvedFont() != font) continue;
      const DrawList2D& layout = t->Layout();
      const Matrix4 m = glm::scale(t->transform().localToWorldMatrix(), Vector3(t->size));
      const float outline = t->outlineWidth > 0 ? SdfOutline(t->outlineWidth * Font::bakeSize()) : 0.f;
      for (const Quad2D& q : layout.quads()) {
        const QuadCorners c = CornersOf(q);
        for (int k = 0; k < 4; ++k) {
          Vector4 w = m * Vector4(c.pos[k], 0.f, 1.f);
          textVerts.insert(textVerts.end(), {w.x, w.y, w.z, c.uv[k].x, c.uv[k].y});
          PushColor(textVerts, t->color);
          PushColor(textVerts, t->outlineColor);
          textVerts.push_back(outline);
        }
        ++quads;
      }
    }
    if (!quads) continue;
    EnsureQuadIndices(quads);
    glBindTexture(GL_TEXTURE_2D, TextureFor(&font->atlas()));
    glBindVertexArray(textVao.get());
    gl::Upload(GL_ARRAY_BUFFER, textVbo.get(), textVerts.data(), textVerts.size() * sizeof(float), textBytes);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    stats.glyphs += static_cast<int>(quads);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::Impl::DrawParticles() {
  particleData.clear();
  for (ParticleSystem* ps : ActiveList<ParticleSystem>::items()) {
    for (const auto& p : ps->particles()) {
      Vector3 w = ps->WorldPosition(p);
      particleData.insert(particleData.end(), {w.x, w.y, w.z, ps->SizeOf(p)});
      PushColor(particleData, ps->ColorOf(p));
    }
  }
  const auto n = static_cast<GLsizei>(particleData.size() / kParticleFloats);
  if (!n) return;
  glUseProgram(particleProgram.get());
  glUniformMatrix4fv(particleViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  Vector3 right = cameraRot * Vector3(1, 0, 0), up = cameraRot * Vector3(0, 1, 0);
  glUniform3f(particleRight, right.x, right.y, right.z);
  glUniform3f(particleUp, up.x, up.y, up.z);
  glBindVertexArray(particleVao.get());
  gl::Upload(GL_ARRAY_BUFFER, particleVbo.get(), particleData.data(), particleData.size() * sizeof(float),
             particleBytes);
  BlendedPass pass;
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, n);
  ++stats.drawCalls;
  stats.particles = n;
}

void Renderer::Impl::DrawTrails() {
  trailVerts.clear();
  const double now = Time::time;
  int segments = 0;
  for (TrailRenderer* t : ActiveList<TrailRenderer>::items()) {
    const int stored = t->pointCount();
    const int total = stored + (t->emitting ? 1 : 0);
    if (total < 2) continue;
    const Vector3 head = t->transform().position();
    auto at = [&](int i) { return i < stored ? t->point(i).position : head; };
    auto age = [&](int i) {
      double a = i < stored ? now - t->point(i).time : 0.0;
      return Clamp01(static_cast<float>(a / std::max(static_cast<double>(t->time), 1e-4)));
    };
    Vector3 prevL{0.f}, prevR{0.f};
    Color prevC;
    bool havePrev = false;
    for (int i = 0; i < total; ++i) {
      Vector3 p = at(i);
      Vector3 tangent = at(std::min(i + 1, total - 1)) - at(std::max(i - 1, 0));
      Vector3 side = SafeNormalize(glm::cross(tangent, cameraPos - p));
      if (side == Vector3(0.f)) continue;
      float u = age(i);
      float width = LerpUnclamped(t->startWidth, t->endWidth, u);
      Color c = LerpUnclamped(t->startColor, t->endColor, u);
      Vector3 l = p - side * (width * 0.5f), r = p + side * (width * 0.5f);
      if (havePrev) {
        auto vert = [&](Vector3 v, Color col, float across) {
          trailVerts.insert(trailVerts.end(), {v.x, v.y, v.z});
          PushColor(trailVerts, col);
          trailVerts.push_back(across);
        };
        vert(prevL, prevC, -1);
        vert(prevR, prevC, 1);
        vert(r, c, 1);
        vert(prevL, prevC, -1);
        vert(r, c, 1);
        vert(l, c, -1);
        ++segments;
      }
      prevL = l;
      prevR = r;
      prevC = c;
      havePrev = true;
    }
  }
  if (!segments) return;
  glUseProgram(trailProgram.get());
  glUniformMatrix4fv(ru.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  SetFog(ru.cameraPos, ru.fogColor, ru.fog);
  glBindVertexArray(trailVao.get());
  gl::Upload(GL_ARRAY_BUFFER, trailVbo.get(), trailVerts.data(), trailVerts.size() * sizeof(float), trailBytes);
  BlendedPass pass;
  glDrawArrays(GL_TRIANGLES, 0, segments * 6);
  ++stats.drawCalls;
  stats.trailSegments = segments;
}

// --- the 2D layer ----------------------------------------------------------------------------

void Renderer::Impl::DrawOverlay() {
  Engine* engine = Engine::Current();
  OverlaySource* source = engine ? engine->GetSystem<OverlaySource>() : nullptr;
  if (!source) return;
  const auto& quads = source->overlay().quads();
  if (quads.empty()) return;
  overlayVerts.clear();
  for (const Quad2D& q : quads) {
    const Rect& r = q.rect;
    const float hw = r.width * 0.5f, hh = r.height * 0.5f;
    const float outline = q.kind == QuadKind::SdfGlyph ? SdfOutline(q.outline * q.smoothing) : 0.f;
    const QuadCorners c = CornersOf(q);
    const Vector2 local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    for (int k = 0; k < 4; ++k) {
      overlayVerts.insert(overlayVerts.end(), {c.pos[k].x, c.pos[k].y, c.uv[k].x, c.uv[k].y});
      PushColor(overlayVerts, q.color);
      PushColor(overlayVerts, q.outlineColor);
      overlayVerts.insert(overlayVerts.end(), {local[k].x, local[k].y, hw, hh});
      overlayVerts.insert(overlayVerts.end(), {static_cast<float>(q.kind), q.radius, outline, 0.f});
    }
  }
  EnsureQuadIndices(quads.size());
  glUseProgram(overlayProgram.get());
  const glm::ivec2 size = glm::max(window.drawableSize(), glm::ivec2(1));
  glUniform2f(overlayScreen, static_cast<float>(size.x), static_cast<float>(size.y));
  glUniform1i(overlayTexture, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(overlayVao.get());
  gl::Upload(GL_ARRAY_BUFFER, overlayVbo.get(), overlayVerts.data(), overlayVerts.size() * sizeof(float),
             overlayBytes);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // In order, one draw per run of quads with the same texture.
  for (std::size_t start = 0; start < quads.size();) {
    const Texture* tex = quads[start].texture;
    std::size_t end = start + 1;
    while (end < quads.size() && quads[end].texture == tex) ++end;
    glBindTexture(GL_TEXTURE_2D, TextureFor(tex));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((end - start) * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(start * 6 * sizeof(std::uint32_t)));
    ++stats.drawCalls;
    start = end;
  }
  stats.overlayQuads = static_cast<int>(quads.size());
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}

// --- the frame -------------------------------------------------------------------------------

void Renderer::Impl::Render() {
  ++frameNo;
  stats = {};
  const int w = std::max(window.drawableSize().x, 1), h = std::max(window.drawableSize().y, 1);
  glViewport(0, 0, w, h);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  Camera* cam = Camera::main();
  Color bg = cam ? cam->backgroundColor : Color::Black();
  glClearColor(bg.r, bg.g, bg.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The frame stays opaque (screenshots too): blending never touches the alpha channel.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // left-handed world: front faces turn clockwise on screen

  if (cam) {
    viewProj = cam->projectionMatrix() * cam->worldToCameraMatrix();
    cameraPos = cam->transform().position();
    cameraRot = cam->transform().rotation();
    farClip = std::max(cam->farClipPlane, 1e-3f);
    // The view volume's planes from the rows of the projection (left, right, bottom, top, near, far).
    const Matrix4 t = glm::transpose(viewProj);
    frustum = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (Vector4& p : frustum) p /= std::max(glm::length(Vector3(p)), 1e-12f);
    pixelsPerUnit = static_cast<float>(h) * 0.5f / std::tan(Clamp(cam->fieldOfView, 1.f, 179.f) * 0.5f * kDeg2Rad);
    DrawMeshes();
    DrawText();
    DrawParticles();
    DrawTrails();
  }
  DrawOverlay();
  glBindVertexArray(0);

  // Forget textures nobody drew for a while (their owners may be gone).
  if (frameNo % 600 == 0) {
    std::erase_if(textures, [&](const GpuTexture& t) { return frameNo - t.lastUsed > 600; });
  }
}

// --- the system ------------------------------------------------------------------------------

Renderer::Renderer(Window& window) : impl_(std::make_unique<Impl>(window)) {
  Screen::width = std::max(1, window.drawableSize().x);
  Screen::height = std::max(1, window.drawableSize().y);
  impl_->ok = impl_->Init();
}

Renderer::~Renderer() = default;

bool Renderer::ok() const { return impl_->ok; }
const RenderStats& Renderer::stats() const { return impl_->stats; }
void Renderer::SetScreenshots(ScreenshotPlan plan) { impl_->schedule = ScreenshotSchedule(std::move(plan)); }
int Renderer::screenshotsWritten() const { return impl_->written; }
int Renderer::screenshotFailures() const { return impl_->failures; }
void Renderer::CaptureNextFrame() { impl_->captureNext = true; }
const FrameImage& Renderer::capturedFrame() const { return impl_->frame; }

void Renderer::DrawOnlyCapturedFrames(bool on) { impl_->onlyCaptured = on; }

void Renderer::OnRender() {
  Impl& im = *impl_;
  im.drewFrame = false;
  im.shotDue = im.schedule.Due(Time::unscaledTime);
  if (!im.ok) return;
  const bool wanted = im.shotDue || im.captureNext;
  // Nobody sees a hidden window's frames, and a minimised window shows nothing.
  if (!wanted && (im.onlyCaptured || im.window.minimized())) return;
  im.Render();
  im.drewFrame = true;
}

void Renderer::OnEndOfFrame() {
  Impl& im = *impl_;
  if (!im.drewFrame) {
    if (im.shotDue) ++im.failures;
    if (Engine* e = Engine::Current(); e && !e->virtualClock() && im.window.minimized()) SDL_Delay(10);  // no busy loop
    return;
  }
  if (im.shotDue || im.captureNext) {
    const int w = std::max(im.window.drawableSize().x, 1), h = std::max(im.window.drawableSize().y, 1);
    im.frame.width = w;
    im.frame.height = h;
    im.frame.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, im.frame.rgba.data());
    im.captureNext = false;
  }
  if (im.shotDue) {
    auto file = im.schedule.FileFor(Time::frameCount);
    if (SavePng(im.frame, file)) {
      ++im.written;
      Log::Info("Screenshot " + file.string());
    } else {
      ++im.failures;
    }
  }
  im.window.Swap();
}

}  // namespace engine
