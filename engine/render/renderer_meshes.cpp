// Meshes and runners: culled against the view, sorted by one key (transparent last, then mesh,
// material and distance) and drawn instanced, one draw call per run of mesh and material.
#include <algorithm>
#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/detail/renderer_impl.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/runner.hpp"

namespace engine {

// Turns one object into a draw item, or into nothing if it has no material or lies outside the
// view. It must run after Render has set the frustum and camera values, and before DrawMeshes
// sorts.
void Renderer::Impl::Collect(const Material* mat, MeshKind kind, const Mesh* pieceMesh, const Matrix4& model) {
  if (!mat) return;
  const CylinderPiece piece = pieceMesh ? pieceMesh->piece() : CylinderPiece{};
  // Bounding sphere of the unit mesh, scaled by the largest axis.
  float bound = 0.5f;
  // Half the diagonal of the unit cube, sqrt(3) / 2, rounded up; the pyramid's base corners are as
  // far out. 0.7072 is sqrt(2) / 2, likewise rounded up.
  if (kind == MeshKind::Box) bound = 0.8661f;
  else if (kind == MeshKind::Quad || kind == MeshKind::Cone) bound = 0.7072f;
  else if (kind == MeshKind::Pyramid) bound = 0.8661f;
  else if (kind == MeshKind::CylinderPiece) {
    float outer = std::max(piece.innerRadius, 0.f) + std::max(piece.thickness, 0.f);
    // From the centre to the outer rim at one end: the default radius 2.5 and length 6 give
    // sqrt(6.25 + 9), about 3.9.
    bound = std::sqrt(outer * outer + piece.length * piece.length * 0.25f);
  }
  const float scale = std::sqrt(std::max({glm::dot(Vector3(model[0]), Vector3(model[0])),
                                          glm::dot(Vector3(model[1]), Vector3(model[1])),
                                          glm::dot(Vector3(model[2]), Vector3(model[2]))}));
  const Vector3 centre(model[3]);
  const float radius = bound * scale;
  for (const Vector4& p : frustum) {
    // The planes face inwards with unit normals, so the sphere is out once it lies wholly behind
    // one of them.
    if (glm::dot(Vector3(p), centre) + p.w < -radius) return;  // out of view
  }
  const float dist = glm::length(centre - cameraPos);
  std::uint16_t mesh = MeshIndex(kind, pieceMesh);
  // Compares the radius in pixels, radius * pixelsPerUnit / dist, with the limit, multiplied out
  // to avoid the division.
  if (kind == MeshKind::Sphere && radius * pixelsPerUnit < kLowDetailPixels * std::max(dist, 1e-3f)) mesh = kLowSphere;
  if (mesh == 0xFFFF) return;
  // A small per-frame number for the material, so keys sort by it.
  std::size_t ordinal = 0;
  for (; ordinal < frameMaterials.size(); ++ordinal) {
    if (frameMaterials[ordinal] == mat) break;
  }
  if (ordinal == frameMaterials.size()) frameMaterials.push_back(mat);
  auto q = static_cast<std::uint64_t>(Clamp(dist / farClip, 0.f, 1.f) * static_cast<float>(kDepthMask));
  // From the top: the transparent bit, mesh, material, depth. Sorting thus puts equal mesh and
  // material side by side, and depth orders the items just within such a run.
  std::uint64_t key = (static_cast<std::uint64_t>(mesh) << kMeshShift) |
                      (static_cast<std::uint64_t>(ordinal & kDepthMask) << kMaterialShift);
  if (mat->transparent) key |= (1ull << 63) | (kDepthMask - q);  // far to near
  else key |= q;                                                // near to far
  // The sort moves these small items while the matrices stay put; the index leads back to the
  // matrix.
  items.push_back({key, static_cast<std::uint32_t>(models.size())});
  models.push_back(model);
}

void Renderer::Impl::DrawMeshes() {
  items.clear();
  models.clear();
  frameMaterials.clear();
  for (MeshRenderer* r : ActiveList<MeshRenderer>::items()) {
    Collect(r->material.get(), r->mesh, r->sharedMesh().get(), r->transform().localToWorldMatrix());
  }
  for (RunnerRenderer* r : ActiveList<RunnerRenderer>::items()) {
    if (!r->material) continue;
    r->Pose(parts);
    for (const auto& p : parts) Collect(r->material.get(), p.mesh, nullptr, p.world);
  }
  if (items.empty()) return;
  std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });
  instanceData.clear();
  // Matrices in sorted order make each run one unbroken stretch of the buffer.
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
    // Dropping the depth bits leaves what a run shares: transparency, mesh and material.
    const std::uint64_t run = items[start].key >> kMaterialShift;
    std::size_t end = start + 1;
    while (end < items.size() && (items[end].key >> kMaterialShift) == run) ++end;
    // The run's key holds its mesh and the material's place in this frame's list.
    const Material& mat = *frameMaterials[(items[start].key >> kMaterialShift) & kDepthMask];
    const GpuMesh& mesh = meshes[(items[start].key >> kMeshShift) & 0x7FFF];
    // The top key bit sorts transparent runs last, so blending is switched on once and not back
    // within the loop. These runs still test depth but do not write it, so one cannot hide another
    // behind it.
    if (mat.transparent && !blending) {
      blending = true;
      glEnable(GL_BLEND);
      glDepthMask(GL_FALSE);
    }
    if (blending) glBlendFunc(GL_SRC_ALPHA, mat.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    if (mat.doubleSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    Color c = mat.GetColor("_Color");
    Color e = mat.GetColor("_EmissionColor");
    glUniform4f(mu.color, c.r, c.g, c.b, c.a);
    glUniform3f(mu.emission, e.r, e.g, e.b);
    glUniform1f(mu.gloss, Clamp01(mat.glossiness));
    glUniform1i(mu.unlit, mat.unlit ? 1 : 0);
    glUniform1i(mu.additive, mat.transparent && mat.additive ? 1 : 0);
    glUniform1i(mu.hasTexture, mat.texture ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, TextureFor(mat.texture.get()));
    if (mesh.indexCount > 0) {
      glBindVertexArray(mesh.vao.get());
      // The offset below picks the run's first matrix: a run starting at item 10 reads its columns
      // from bytes 640, 656, 672 and 688. The pointers take the buffer bound at that moment, so
      // the instance buffer must be bound first.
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
  // Back to the state Render set, which the text, particles and trails drawn next start from.
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_TRUE);
}

}  // namespace engine
