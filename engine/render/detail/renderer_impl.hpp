#pragma once
// Internal to the renderer: its state, shared by the files that draw each kind of thing
// (renderer.cpp: set-up and the frame; renderer_meshes.cpp: instanced meshes; renderer_passes.cpp:
// text, particles, trails and the 2D layer).
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/detail/gl_util.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/runner.hpp"
#include "engine/render/screenshot.hpp"

namespace engine {

class Font;
class Material;
class Texture;
class Window;

struct Renderer::Impl {
  struct GpuMesh {
    MeshKind kind = MeshKind::Sphere;
    std::uint64_t meshId = 0;         // a cylinder piece's mesh asset; 0 for the built-in shapes
    std::weak_ptr<const Mesh> source;  // let go once it expires
    gl::VertexArray vao;
    gl::Buffer vbo, ibo;
    GLsizei indexCount = 0;
  };

  struct GpuTexture {
    std::uint64_t id = 0;
    std::uint64_t version = 0;
    std::uint64_t lastUsed = 0;
    std::weak_ptr<const Resource> source;  // let go once it expires
    bool tracked = false;                  // false: a texture not held by a shared pointer
    gl::TextureName name;
  };

  // Key of a mesh draw: transparent last, then mesh, then material, then distance.
  struct DrawItem {
    std::uint64_t key;
    std::uint32_t index;
  };
  static constexpr int kMeshShift = 48;
  static constexpr int kMaterialShift = 24;
  static constexpr std::uint64_t kDepthMask = 0xFFFFFF;
  static constexpr std::uint16_t kLowSphere = 3;  // meshes 0..2: sphere, box, quad; 4, 5: cone, pyramid
  static constexpr std::size_t kFirstPiece = 6;
  static constexpr float kLowDetailPixels = 14.f;  // spheres smaller than this radius on screen use fewer triangles

  static constexpr std::size_t kTextFloats = 14;     // pos 3, uv 2, colour 4, outline colour 4, outline 1
  static constexpr std::size_t kOverlayFloats = 20;  // pos 2, uv 2, colour 4, outline colour 4, local 4, params 4
  static constexpr std::size_t kParticleFloats = 8;  // pos 3, size 1, colour 4
  static constexpr std::size_t kTrailFloats = 8;     // pos 3, colour 4, across 1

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

  gl::Program meshProgram, textProgram, overlayProgram, particleProgram, trailProgram, skyProgram;
  GLint skyInvViewProj = -1, skyCameraPos = -1, skyHorizon = -1, skyTop = -1;
  gl::VertexArray skyVao;
  struct {
    GLint viewProj, cameraPos, fogColor, fog, color, emission, lightDir, lightColor, ambient, gloss, unlit, hasTexture,
        texture, additive;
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
  std::vector<MeshPtr> incoming;  // the shapes of a scene being loaded, sent up as it activates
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
  void AddMesh(MeshKind kind, const MeshData& data, const MeshPtr& source = nullptr);
  std::uint16_t MeshIndex(MeshKind kind, const Mesh* piece);
  GLuint TextureFor(const Texture* t);
  void EnsureQuadIndices(std::size_t quads);
  void SetFog(GLint cameraPos, GLint fogColor, GLint fog);
  void Collect(const Material* mat, MeshKind kind, const Mesh* piece, const Matrix4& model);
  // Lets go of the copies of meshes and textures that are gone (and of untracked textures nobody
  // drew for `unusedFrames`).
  void ReleaseGone(std::uint64_t unusedFrames);
  void DrawSky(Color horizon);
  void DrawMeshes();
  void DrawText();
  void DrawParticles();
  void DrawTrails();
  void DrawOverlay();
  void Render();
};

}  // namespace engine
