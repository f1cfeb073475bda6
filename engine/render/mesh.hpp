#pragma once
// Built-in meshes and the component that draws them with a shared material.
// All meshes of one kind and shape share one vertex buffer, so every renderer with the same mesh
// and material goes into one instanced draw (1000 balls are one draw call).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/gameobject.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/math.hpp"
#include "engine/render/detail/active_list.hpp"
#include "engine/render/material.hpp"

namespace engine {

enum class MeshKind : std::uint8_t {
  Sphere,         // diameter 1
  Box,            // 1 x 1 x 1
  CylinderPiece,  // an open tube segment along Z, see CylinderPiece
  Quad,           // 1 x 1 in the XY plane, facing -Z (towards a camera behind it)
  Cone,           // base of diameter 1 at y -0.5, apex at y 0.5 (a roof, a tree)
  Pyramid,        // square base 1 x 1 at y -0.5, apex at y 0.5 (a tower's roof)
};

// A segment of a tube around the local Z axis, centred on the origin: `length` along Z, an arc of
// `arcDegrees` centred on local -Y (180 is the lower half). The inner surface faces the axis, so
// the inside is visible. With a `thickness` the piece is solid: outer surface, end rings and, for
// an arc below 360, the two side walls (an inner radius of 0 makes a pie slice).
struct CylinderPiece {
  float innerRadius = 2.5f;
  float thickness = 0.f;
  float length = 6.f;
  float arcDegrees = 360.f;
  friend bool operator==(const CylinderPiece&, const CylinderPiece&) = default;
};

struct MeshVertex {
  Vector3 position;
  Vector3 normal;
  Vector2 uv;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;  // triangles, front faces clockwise on screen
};

// Triangles are wound so that cross(b - a, c - a) points along the outward normal. `lowDetail`
// gives a coarser sphere for balls that are small on screen.
MeshData BuildMesh(MeshKind kind, const CylinderPiece& piece = {}, bool lowDetail = false);

// A mesh asset: the triangles of one cylinder piece, shared by every renderer of that shape and
// built once, by whichever thread asks first (a scene loaded in the background builds its shapes
// on the loading thread). The renderer keeps a copy for drawing while the mesh lives and lets it
// go at Engine::UnloadUnusedAssets once nothing holds the mesh.
class Mesh final : public Resource {
 public:
  explicit Mesh(const CylinderPiece& piece);
  const CylinderPiece& piece() const { return piece_; }
  // Built on first use, on the calling thread; a second thread asking meanwhile waits for it.
  const MeshData& data() const;
  bool built() const { return built_.load(std::memory_order_acquire); }
  // Unique for the process.
  std::uint64_t id() const { return id_; }

 private:
  CylinderPiece piece_;
  std::uint64_t id_;
  mutable std::once_flag once_;
  mutable MeshData data_;
  mutable std::atomic<bool> built_{false};
};
using MeshPtr = std::shared_ptr<const Mesh>;

// The mesh of a shape: the one that exists while anything holds it, else a new one (not built
// yet). Any thread.
MeshPtr SharedMesh(const CylinderPiece& piece);

class MeshRenderer : public Behaviour {
 public:
  MeshRenderer() = default;
  MeshRenderer(MeshKind kind, MaterialPtr mat) : mesh(kind), material(std::move(mat)) {}

  MeshKind mesh = MeshKind::Sphere;
  CylinderPiece piece;   // shape when mesh is CylinderPiece
  MaterialPtr material;  // shared; none draws nothing

  // The mesh asset of `piece` when `mesh` is CylinderPiece (else null), found again after the
  // piece changed. Holding it keeps the shape loaded while the renderer lives, shown or not.
  const MeshPtr& sharedMesh();

  void OnEnable() override { ActiveList<MeshRenderer>::Add(this, listSlot_); }
  void OnDisable() override { ActiveList<MeshRenderer>::Remove(this, listSlot_); }

 private:
  friend class ActiveList<MeshRenderer>;
  ListSlot listSlot_;
  MeshPtr shared_;
};

}  // namespace engine
