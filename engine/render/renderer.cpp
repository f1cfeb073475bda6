/*
 * Owns the OpenGL side of drawing: set-up, the GPU copies of meshes and textures, the order of a
 * frame and reading frames back. Init must succeed first, since OnRender draws nothing without it.
 * OnRender draws through Impl::Render, and OnEndOfFrame reads that picture if it is wanted and
 * then swaps; drewFrame and shotDue carry the outcome from one to the other. Cylinder pieces and
 * textures go up on first use, or at OnSceneLoaded for shapes gathered by OnSceneBuilt, and
 * ReleaseGone drops them.
 */
#include "engine/render/renderer.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/core/engine.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/detail/renderer_impl.hpp"
#include "engine/render/detail/shaders.hpp"
#include "engine/render/texture.hpp"
#include "engine/render/window.hpp"

namespace engine {

namespace {
GLint Loc(const gl::Program& p, const char* name) { return glGetUniformLocation(p.get(), name); }
}  // namespace

// --- set-up ----------------------------------------------------------------------------------

bool Renderer::Impl::Init() {
  std::string error;
  auto build = [&](gl::Program& p, const char* vs, const char* fs, const char* what) {
    p = gl::MakeProgram(vs, fs, error);
    if (!p) Log::Error(std::string("Renderer: cannot build the ") + what + " shader: " + error);
    return static_cast<bool>(p);
  };
  // The chain stops at the first program that fails, leaving the uniforms, buffers and meshes
  // below unmade.
  if (!build(meshProgram, shaders::kMeshVertex, shaders::kMeshFragment, "mesh") ||
      !build(textProgram, shaders::kTextVertex, shaders::kTextFragment, "text") ||
      !build(overlayProgram, shaders::kOverlayVertex, shaders::kOverlayFragment, "overlay") ||
      !build(particleProgram, shaders::kParticleVertex, shaders::kParticleFragment, "particle") ||
      !build(trailProgram, shaders::kTrailVertex, shaders::kTrailFragment, "trail") ||
      !build(skyProgram, shaders::kSkyVertex, shaders::kSkyFragment, "sky")) {
    return false;
  }
  // The values fill the struct in order, so this list must keep the order of its fields. A name
  // the linked program does not use gives -1, which the glUniform calls ignore.
  mu = {Loc(meshProgram, "uViewProj"), Loc(meshProgram, "uCameraPos"), Loc(meshProgram, "uFogColor"),
        Loc(meshProgram, "uFog"), Loc(meshProgram, "uColor"), Loc(meshProgram, "uEmission"),
        Loc(meshProgram, "uLightDir"), Loc(meshProgram, "uLightColor"), Loc(meshProgram, "uAmbient"),
        Loc(meshProgram, "uGloss"), Loc(meshProgram, "uUnlit"), Loc(meshProgram, "uHasTexture"),
        Loc(meshProgram, "uTexture"), Loc(meshProgram, "uAdditive")};
  tu = {Loc(textProgram, "uViewProj"), Loc(textProgram, "uCameraPos"), Loc(textProgram, "uFogColor"),
        Loc(textProgram, "uFog"), Loc(textProgram, "uAtlas")};
  overlayScreen = Loc(overlayProgram, "uScreen");
  overlayTexture = Loc(overlayProgram, "uTexture");
  particleViewProj = Loc(particleProgram, "uViewProj");
  particleRight = Loc(particleProgram, "uRight");
  particleUp = Loc(particleProgram, "uUp");
  skyInvViewProj = Loc(skyProgram, "uInvViewProj");
  skyCameraPos = Loc(skyProgram, "uCameraPos");
  skyHorizon = Loc(skyProgram, "uHorizon");
  skyTop = Loc(skyProgram, "uTop");
  skyVao = gl::MakeVertexArray();
  ru = {Loc(trailProgram, "uViewProj"), Loc(trailProgram, "uCameraPos"), Loc(trailProgram, "uFogColor"),
        Loc(trailProgram, "uFog")};

  white = gl::MakeTexture();
  glBindTexture(GL_TEXTURE_2D, white.get());
  const std::uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // The default minifying filter wants mipmaps; with a single level the texture would count as
  // incomplete and not sample as white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // Made before the first AddMesh, which points each mesh's instance attributes at this buffer.
  instances = gl::MakeBuffer();
  quadIndices = gl::MakeBuffer();
  // The order fixes the slots that MeshIndex returns: 0 sphere, 1 box, 2 quad, then 3 for the
  // coarse sphere, 4 cone and 5 pyramid. Cylinder pieces follow from kFirstPiece on.
  for (MeshKind k : {MeshKind::Sphere, MeshKind::Box, MeshKind::Quad}) AddMesh(k, BuildMesh(k));
  AddMesh(MeshKind::Sphere, BuildMesh(MeshKind::Sphere, {}, true));
  AddMesh(MeshKind::Cone, BuildMesh(MeshKind::Cone));
  AddMesh(MeshKind::Pyramid, BuildMesh(MeshKind::Pyramid));

  // World text and the 2D layer: quads through one shared index buffer.
  textVao = gl::MakeVertexArray();
  textVbo = gl::MakeBuffer();
  glBindVertexArray(textVao.get());
  glBindBuffer(GL_ARRAY_BUFFER, textVbo.get());
  gl::Interleaved({3, 2, 4, 4, 1});  // position, uv, colour, outline colour, outline
  // The element buffer binding belongs to the bound vertex array, so binding it once here is
  // enough for later draws.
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

// Uploads the triangles and appends them; the place in `meshes` is the number that sort keys
// carry. A cylinder piece also leaves its id, for MeshIndex to find it by, and a weak reference,
// by which ReleaseGone sees that it is gone.
void Renderer::Impl::AddMesh(MeshKind kind, const MeshData& data, const MeshPtr& source) {
  GpuMesh m;
  m.kind = kind;
  if (source) {
    m.meshId = source->id();
    m.source = source;
  }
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
  // A matrix attribute takes four locations, here 3 to 6, one column each at bytes 0, 16, 32 and
  // 48. The divisor of 1 steps them once per instance; DrawMeshes points them again at the start
  // of each run.
  for (GLuint k = 0; k < 4; ++k) gl::Attribute(3 + k, 4, sizeof(Matrix4), k * sizeof(Vector4), 1);
  glBindVertexArray(0);
  meshes.push_back(std::move(m));
}

// Finds a mesh's slot, uploading a cylinder piece on first sight, so it needs the OpenGL context
// and a piece owned by a shared_ptr. 0xFFFF means nothing to draw and cannot clash with a slot,
// since slots stay below 0x7FFF.
std::uint16_t Renderer::Impl::MeshIndex(MeshKind kind, const Mesh* piece) {
  switch (kind) {
    case MeshKind::Sphere: return 0;
    case MeshKind::Box: return 1;
    case MeshKind::Quad: return 2;
    case MeshKind::Cone: return 4;
    case MeshKind::Pyramid: return 5;
    case MeshKind::CylinderPiece: break;
  }
  if (!piece) return 0xFFFF;
  for (std::size_t i = kFirstPiece; i < meshes.size(); ++i) {
    if (meshes[i].meshId == piece->id()) return static_cast<std::uint16_t>(i);
  }
  if (meshes.size() >= 0x7FFF) return 0xFFFF;  // more shapes than a key holds: not drawn
  // A new shape: its triangles (built here unless a load built them on its thread) go up once.
  AddMesh(kind, piece->data(), std::static_pointer_cast<const Mesh>(piece->shared_from_this()));
  return static_cast<std::uint16_t>(meshes.size() - 1);
}

void Renderer::Impl::ReleaseGone(std::uint64_t unusedFrames) {
  // Built-in meshes have no source and would look expired, so the sweep starts after them.
  for (std::size_t i = kFirstPiece; i < meshes.size();) {
    if (meshes[i].source.expired()) {
      // Erasing shifts later slots down, so slot numbers hold while a frame is drawn but must not
      // be kept across a release.
      meshes.erase(meshes.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // A tracked texture goes with its owner. An untracked one goes by age: with 600, one last used
  // in frame 1000 stays at the sweep of frame 1200 and goes at 1800. With 0 it goes unless the
  // latest drawn frame used it.
  std::erase_if(textures, [&](const GpuTexture& t) {
    return t.tracked ? t.source.expired() : frameNo - t.lastUsed > unusedFrames;
  });
}

void Renderer::Impl::EnsureQuadIndices(std::size_t quads) {
  if (quads <= quadIndexCapacity) return;
  // Growth at least doubles, so slowly rising counts rarely refill: from 4096, a need of 5000
  // gives 8192.
  quadIndexCapacity = std::max(quads, quadIndexCapacity * 2);
  std::vector<std::uint32_t> idx;
  idx.reserve(quadIndexCapacity * 6);
  for (std::uint32_t q = 0; q < quadIndexCapacity; ++q) {
    // Two triangles share the diagonal from b to b + 2: quad 1 gives 4, 5, 6 and 4, 6, 7, so a
    // quad's corners must come in order round its rim.
    std::uint32_t b = q * 4;
    idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  // The element buffer is bound to both quad vertex arrays; refilled through a target that is
  // not part of any vertex array's state, the name stays the same.
  glBindBuffer(GL_COPY_WRITE_BUFFER, quadIndices.get());
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
               GL_STATIC_DRAW);
}

// Gives the OpenGL name for a texture, uploading when the copy is new or its version differs. The
// white fallback is returned without being bound, so a caller must bind the result, as DrawMeshes
// does.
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
    // A texture not held by a shared_ptr has an empty weak reference from the start; its end
    // cannot be watched, so it ages by lastUsed instead.
    std::weak_ptr<const Resource> source = t->weak_from_this();
    const bool tracked = !source.expired();
    textures.push_back({t->id(), 0, 0, std::move(source), tracked, gl::MakeTexture()});
    entry = &textures.back();
  }
  entry->lastUsed = frameNo;
  glBindTexture(GL_TEXTURE_2D, entry->name.get());
  if (entry->version != t->version()) {
    const bool single = t->channels() == 1;
    // Rows are packed without padding; under the default alignment of 4, a one-channel row 5 wide
    // would be read as 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A texture keeps its size for life, so changed pixels (a video frame) only replace the old
    // ones in the storage made the first time.
    if (entry->version == 0) {
      glTexImage2D(GL_TEXTURE_2D, 0, single ? GL_R8 : GL_RGBA8, t->width(), t->height(), 0, single ? GL_RED : GL_RGBA,
                   GL_UNSIGNED_BYTE, t->pixels().data());
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width(), t->height(), single ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                      t->pixels().data());
    }
    entry->version = t->version();
    // A one-channel texture is an alpha mask (or a distance field read from .r).
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
    if (single) glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    // The filter is set along with an upload, so a changed linearFilter shows from the texture's
    // next version on.
    GLint filter = t->linearFilter ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return entry->name.get();
}

// Uniforms go to the program in use, so glUseProgram must come first. The third fog value is the
// on/off switch.
void Renderer::Impl::SetFog(GLint camera, GLint color, GLint fog) {
  glUniform3f(camera, cameraPos.x, cameraPos.y, cameraPos.z);
  Color c = RenderSettings::fogColor;
  glUniform3f(color, c.r, c.g, c.b);
  glUniform3f(fog, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance, RenderSettings::fog ? 1.f : 0.f);
}

// --- the frame -------------------------------------------------------------------------------

void Renderer::Impl::DrawSky(Color horizon) {
  glUseProgram(skyProgram.get());
  const Matrix4 inv = glm::inverse(viewProj);
  glUniformMatrix4fv(skyInvViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform3f(skyCameraPos, cameraPos.x, cameraPos.y, cameraPos.z);
  glUniform3f(skyHorizon, horizon.r, horizon.g, horizon.b);
  const Color top = RenderSettings::skyTop;
  glUniform3f(skyTop, top.r, top.g, top.b);
  // Drawn first and without touching depth, so whatever comes later covers it.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glBindVertexArray(skyVao.get());
  // The vertex array has no attributes: the vertex shader has just the vertex number to place the
  // three corners by.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  ++stats.drawCalls;
}

void Renderer::Impl::Render() {
  ++frameNo;
  stats = {};
  const int w = std::max(window.drawableSize().x, 1), h = std::max(window.drawableSize().y, 1);
  glViewport(0, 0, w, h);
  // glClear obeys the write masks, and the last frame left alpha masked off, so they are opened
  // before it.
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
    // These are rows of the matrix, hence the transpose. A point is inside when each plane's value
    // is at least 0; the left plane, for one, is w + x >= 0.
    frustum = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    // Unit normals turn those values into world distances, which Collect compares with a radius.
    for (Vector4& p : frustum) p /= std::max(glm::length(Vector3(p)), 1e-12f);
    // Pixels that one unit covers at distance 1: a height of 720 and 60 degrees give 360 / 0.577,
    // about 624. The clamp keeps the tangent away from 0 and infinity.
    pixelsPerUnit = static_cast<float>(h) * 0.5f / std::tan(Clamp(cam->fieldOfView, 1.f, 179.f) * 0.5f * kDeg2Rad);
    if (RenderSettings::sky) DrawSky(bg);
    DrawMeshes();
    DrawText();
    DrawParticles();
    DrawTrails();
  }
  // Needs no camera, and comes last to lie over the world.
  DrawOverlay();
  glBindVertexArray(0);

  // Let go of what is gone now and then; a hidden sprite keeps its copy for when it shows again.
  if (frameNo % 600 == 0) ReleaseGone(600);
}

// --- the system ------------------------------------------------------------------------------

Renderer::Renderer(Window& window) : impl_(std::make_unique<Impl>(window)) {
  Screen::width = std::max(1, window.drawableSize().x);
  Screen::height = std::max(1, window.drawableSize().y);
  impl_->ok = impl_->Init();
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
Renderer::~Renderer() = default;

bool Renderer::ok() const { return impl_->ok; }
const RenderStats& Renderer::stats() const { return impl_->stats; }
void Renderer::SetScreenshots(ScreenshotPlan plan) { impl_->schedule = ScreenshotSchedule(std::move(plan)); }
int Renderer::screenshotsWritten() const { return impl_->written; }
int Renderer::screenshotFailures() const { return impl_->failures; }
// The request stays set until a drawn frame has been read in OnEndOfFrame.
void Renderer::CaptureNextFrame() { impl_->captureNext = true; }
const FrameImage& Renderer::capturedFrame() const { return impl_->frame; }

void Renderer::DrawOnlyCapturedFrames(bool on) { impl_->onlyCaptured = on; }

int Renderer::meshesKept() const { return static_cast<int>(impl_->meshes.size() - Impl::kFirstPiece); }
int Renderer::texturesKept() const { return static_cast<int>(impl_->textures.size()); }

void Renderer::UnloadUnusedAssets() { impl_->ReleaseGone(0); }

void Renderer::OnSceneBuilt(Scene& scene, std::vector<std::function<void()>>& work) {
  // Every shape of the new scene, shown or not, gets its mesh now; the loading thread builds the
  // triangles of those not built yet, and activating the scene sends them all up.
  std::vector<MeshRenderer*> renderers;
  for (GameObject* root : scene.GetRootGameObjects()) root->GetComponentsInChildren(renderers, true);
  std::vector<MeshPtr> toBuild;
  // Holds the shapes alive until OnSceneLoaded has uploaded them, and doubles as the list of those
  // already seen.
  std::vector<MeshPtr>& incoming = impl_->incoming;
  for (MeshRenderer* r : renderers) {
    const MeshPtr& m = r->sharedMesh();
    if (!m || std::find(incoming.begin(), incoming.end(), m) != incoming.end()) continue;
    incoming.push_back(m);
    if (!m->built()) toBuild.push_back(m);
  }
  if (!toBuild.empty()) {
    // The closure shares ownership of the meshes, so they outlast the wait for the loading thread.
    // data() fills memory and makes no OpenGL call, which lets it run there.
    work.push_back([meshes = std::move(toBuild)] {
      for (const MeshPtr& m : meshes) m->data();
    });
  }
}

void Renderer::OnSceneLoaded() {
  Impl& im = *impl_;
  if (im.ok) {
    // Room for a few shapes made in play as well (a piece whose size a script changes).
    im.meshes.reserve(im.meshes.size() + im.incoming.size() + 16);
    // Called for its upload; the slot is not needed here, and shapes already up are just found.
    for (const MeshPtr& m : im.incoming) im.MeshIndex(MeshKind::CylinderPiece, m.get());
  }
  im.incoming.clear();
}

void Renderer::OnRender() {
  Impl& im = *impl_;
  im.drewFrame = false;
  // Asked before the early returns, so a due shot whose frame goes undrawn is counted as failed in
  // OnEndOfFrame.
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
    // Read before the swap, after which the back buffer's contents are undefined. Rows come bottom
    // one first.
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
