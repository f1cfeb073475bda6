// The blended passes over the scene (world text, particles, trails) and the 2D layer on top.
#include <algorithm>
#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/render/detail/renderer_impl.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/render/font.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/text_mesh.hpp"
#include "engine/render/trail.hpp"
#include "engine/render/window.hpp"

namespace engine {

namespace {

void PushColor(std::vector<float>& v, Color c) { v.insert(v.end(), {c.r, c.g, c.b, c.a}); }

// A quad's corners and their atlas coordinates, counter-clockwise from the bottom left.
struct QuadCorners {
  Vector2 pos[4];
  Vector2 uv[4];
};
QuadCorners CornersOf(const Quad2D& q) {
  const Rect& r = q.rect;
  // The uv vector holds two opposite corners: x,y goes with the rect's origin and z,w with the
  // corner across from it. DrawOverlay's local array relies on this same corner order.
  return {{{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}},
          {{q.uv.x, q.uv.y}, {q.uv.z, q.uv.y}, {q.uv.z, q.uv.w}, {q.uv.x, q.uv.w}}};
}

// How far below the glyph edge an outline of `atlasPixels` reaches, in atlas units, kept short of
// the glyph's centre line (0.5).
float SdfOutline(float atlasPixels) { return std::min(atlasPixels * Font::sdfPixelRange() / 255.f, 0.45f); }

// Text, particles and trails: blended over the scene, both sides, tested against depth but not
// writing it. Restores the opaque state when the pass ends.
struct BlendedPass {
  // Must be a named local: the state holds until the end of the enclosing scope, so the draw call
  // has to come after the declaration and inside that scope.
  BlendedPass() {
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // With depth writes off, one transparent quad cannot hide another that is drawn later but lies
    // behind it. Opaque geometry still hides both through the depth test.
    glDepthMask(GL_FALSE);
  }
  ~BlendedPass() {
    // Depth writes have to come back on, because glClear on the depth buffer also obeys this mask.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
  }
  // A copy would run the destructor twice and restore the opaque state in the middle of a pass.
  BlendedPass(const BlendedPass&) = delete;
  BlendedPass& operator=(const BlendedPass&) = delete;
};

}  // namespace

// Batches by font, since each font has its own atlas texture: collects the distinct fonts in use,
// then walks all labels once per font and draws that font's glyphs in a single call. Labels
// without a font never match and are skipped.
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
  // TextureFor's result is bound to whichever unit is active, so unit 0 is selected here to match
  // the sampler uniform.
  glActiveTexture(GL_TEXTURE0);
  BlendedPass pass;
  // Labels sit on walls: pull them forward so they never fight the wall for depth.
  glEnable(GL_POLYGON_OFFSET_FILL);
  // The first factor grows with the surface's depth slope, so a label seen at a shallow angle is
  // pulled forward further; the second is a constant step.
  glPolygonOffset(-1.f, -4.f);
  for (Font* font : fonts) {
    textVerts.clear();
    std::size_t quads = 0;
    for (TextMesh* t : texts) {
      if (t->resolvedFont() != font) continue;
      const DrawList2D& layout = t->Layout();
      // The layout is built for a size of 1, so size is applied here and changing it needs no new
      // layout.
      const Matrix4 m = glm::scale(t->transform().localToWorldMatrix(), Vector3(t->size));
      // outlineWidth is a fraction of the em; times the bake size it becomes atlas pixels, the
      // unit SdfOutline takes.
      const float outline = t->outlineWidth > 0 ? SdfOutline(t->outlineWidth * Font::bakeSize()) : 0.f;
      for (const Quad2D& q : layout.quads()) {
        const QuadCorners c = CornersOf(q);
        for (int k = 0; k < 4; ++k) {
          Vector4 w = m * Vector4(c.pos[k], 0.f, 1.f);
          // Each vertex is 14 floats: position 3, uv 2, colour 4, outline colour 4, outline width
          // 1. The vertex layout of textVao has to agree.
          textVerts.insert(textVerts.end(), {w.x, w.y, w.z, c.uv[k].x, c.uv[k].y});
          PushColor(textVerts, t->color);
          PushColor(textVerts, t->outlineColor);
          textVerts.push_back(outline);
        }
        ++quads;
      }
    }
    // A font whose labels are all empty leaves nothing to draw.
    if (!quads) continue;
    EnsureQuadIndices(quads);
    glBindTexture(GL_TEXTURE_2D, TextureFor(&font->atlas()));
    glBindVertexArray(textVao.get());
    gl::Upload(GL_ARRAY_BUFFER, textVbo.get(), textVerts.data(), textVerts.size() * sizeof(float), textBytes);
    // Four vertices and six indices per quad: 10 glyphs upload 40 vertices and draw 60 indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    stats.glyphs += static_cast<int>(quads);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Gathers the particles of every active system into one instance buffer, so a single instanced
// call draws them all.
void Renderer::Impl::DrawParticles() {
  particleData.clear();
  for (ParticleSystem* ps : ActiveList<ParticleSystem>::items()) {
    for (const auto& p : ps->particles()) {
      Vector3 w = ps->WorldPosition(p);
      particleData.insert(particleData.end(), {w.x, w.y, w.z, ps->SizeOf(p)});
      PushColor(particleData, ps->ColorOf(p));
    }
  }
  // The count comes from the buffer's length, so kParticleFloats must equal the eight floats
  // pushed per particle: position, size and colour.
  const auto n = static_cast<GLsizei>(particleData.size() / kParticleFloats);
  if (!n) return;
  glUseProgram(particleProgram.get());
  glUniformMatrix4fv(particleViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  // The camera's axes in world space, the same for all instances, let each quad be spread out
  // facing the camera.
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

// Builds camera-facing ribbons for all trails in one vertex buffer. An emitting trail gets its
// current position as an extra last point, so the ribbon reaches the object between stored points:
// 3 stored points plus the head give up to 3 segments, or 18 vertices.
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
      // The live head has age 0 and takes the start width and colour; a point as old as the
      // trail's time reaches 1 and takes the end values. The lower bound on time avoids a division
      // by zero.
      double a = i < stored ? now - t->point(i).time : 0.0;
      return Clamp01(static_cast<float>(a / std::max(static_cast<double>(t->time), 1e-4)));
    };
    Vector3 prevL{0.f}, prevR{0.f};
    Color prevC;
    bool havePrev = false;
    for (int i = 0; i < total; ++i) {
      Vector3 p = at(i);
      // The direction runs from the previous point to the next. Clamping the indices makes it
      // one-sided at both ends: with 4 points, point 0 uses 1 minus 0 and point 2 uses 3 minus 1.
      Vector3 tangent = at(std::min(i + 1, total - 1)) - at(std::max(i - 1, 0));
      Vector3 side = SafeNormalize(glm::cross(tangent, cameraPos - p));
      // There is no sideways direction when the neighbours coincide or the trail runs straight at
      // the camera. The point is dropped but havePrev stays, so the next usable point joins the
      // last one kept.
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
        // Two unindexed triangles per segment, so the shared corners are repeated. The last value
        // runs from -1 on one edge to 1 on the other.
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
  // Expands each quad to four 20-float vertices in list order, uploads them together, then draws
  // them in runs. List order is paint order, as the depth test is off and later quads cover
  // earlier ones.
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
    // Corner positions relative to the quad's centre, sent along with the half extents: a 100 by
    // 40 quad runs from -50,-20 to 50,20.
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
  // Keeps a zero-sized drawable from handing the shader a zero dimension.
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
    // Only neighbours are merged, because regrouping would change what covers what: textures A, A,
    // B, A take three draws.
    const Texture* tex = quads[start].texture;
    std::size_t end = start + 1;
    while (end < quads.size() && quads[end].texture == tex) ++end;
    glBindTexture(GL_TEXTURE_2D, TextureFor(tex));
    // The last argument is a byte offset into the index buffer: a run starting at quad 3 begins at
    // 3 * 6 * 4 = 72.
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

}  // namespace engine
