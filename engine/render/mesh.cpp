/*
 * Generates triangle meshes for the basic shapes and shares cylinder pieces between renderers.
 * BuildMesh fills a MeshData through a Builder, whose Grid samples a surface function and whose
 * Triangle settles the winding. A Mesh holds only its parameters until data() is first called, so
 * SharedMesh can create one cheaply under its lock. The cache keeps weak references, so a mesh
 * dies with its last holder.
 */
#include "engine/render/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;

struct Builder {
  MeshData& m;
  std::uint32_t Vertex(Vector3 p, Vector3 n, Vector2 uv) {
    m.vertices.push_back({p, n, uv});
    return static_cast<std::uint32_t>(m.vertices.size() - 1);
  }
  // Orients the triangle by its vertex normals, so no generator can get the winding wrong.
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const auto& va = m.vertices[a];
    const auto& vb = m.vertices[b];
    const auto& vc = m.vertices[c];
    Vector3 cross = glm::cross(vb.position - va.position, vc.position - va.position);
    if (glm::dot(cross, cross) < 1e-14f) return;  // degenerate (a pole)
    // The summed normals tell which side is the front; the swap then makes the indices
    // counter-clockwise seen from there. A wrong normal from a generator would therefore turn the
    // face over too.
    Vector3 n = va.normal + vb.normal + vc.normal;
    if (glm::dot(cross, n) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  // A grid of (cols + 1) x (rows + 1) vertices from `at(u, v)`, u and v in 0..1.
  template <class F>
  void Grid(int cols, int rows, F at) {
    // Each grid adds its own vertices, so grids that meet share positions but not normals, and the
    // edge between them stays sharp. With cols 1, idx(c, r) is base + 2r + c.
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    for (int r = 0; r <= rows; ++r) {
      for (int c = 0; c <= cols; ++c) {
        float u = static_cast<float>(c) / static_cast<float>(cols);
        float v = static_cast<float>(r) / static_cast<float>(rows);
        auto [p, n] = at(u, v);
        Vertex(p, n, {u, v});
      }
    }
    auto idx = [&](int c, int r) { return base + static_cast<std::uint32_t>(r * (cols + 1) + c); };
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) Quad(idx(c, r), idx(c + 1, r), idx(c + 1, r + 1), idx(c, r + 1));
    }
  }
};

struct PN {
  Vector3 p, n;
};

void BuildSphere(Builder& b, int cols, int rows) {
  b.Grid(cols, rows, [](float u, float v) {
    float lon = u * 2.f * kPi;
    float lat = (v - 0.5f) * kPi;
    Vector3 n{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
    return PN{n * 0.5f, n};
  });
}

void BuildBox(Builder& b) {
  const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (Vector3 n : normals) {
    // Two axes spanning the face.
    Vector3 s = std::fabs(n.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    // s must not be parallel to n, or this product would be zero and the face would collapse to a
    // line.
    Vector3 t = glm::cross(n, s);
    b.Grid(1, 1, [&](float u, float v) { return PN{n * 0.5f + s * (u - 0.5f) + t * (v - 0.5f), n}; });
  }
}

void BuildQuad(Builder& b) {
  b.Grid(1, 1, [](float u, float v) { return PN{{u - 0.5f, v - 0.5f, 0.f}, {0, 0, -1}}; });
}

// `sides` faces round the Y axis rising to the apex, over a flat base.
void BuildCone(Builder& b, int sides, float startAngle) {
  // Radius 0.5 over height 1. The direction (d.x, 0.5, d.z) is perpendicular to the line from the
  // base up to the apex.
  const float slope = 0.5f;  // base radius over height, for the side normals
  auto corner = [&](int i) {
    const float a = startAngle + 2.f * kPi * static_cast<float>(i) / static_cast<float>(sides);
    return Vector3(std::cos(a), 0.f, std::sin(a));
  };
  // Up to 8 sides, each face gets one normal and looks flat; above that, normals follow the
  // corners and the side shades as round.
  const bool smooth = sides > 8;
  const Vector3 apex(0.f, 0.5f, 0.f);
  for (int i = 0; i < sides; ++i) {
    const Vector3 d0 = corner(i), d1 = corner(i + 1);
    // For 4 sides this is 0.5 / cos 45° = 0.707; starting at 45°, the corners land on x and z of
    // ±0.5.
    const float r = smooth ? 0.5f : 0.5f / std::cos(kPi / static_cast<float>(sides));  // corners of a unit square
    const Vector3 p0 = d0 * r + Vector3(0, -0.5f, 0), p1 = d1 * r + Vector3(0, -0.5f, 0);
    auto normal = [&](Vector3 d) { return glm::normalize(Vector3(d.x, slope, d.z)); };
    const Vector3 face = glm::normalize(d0 + d1);
    const Vector3 n0 = smooth ? normal(d0) : normal(face), n1 = smooth ? normal(d1) : normal(face);
    const Vector3 na = smooth ? normal(glm::normalize(d0 + d1)) : normal(face);
    b.Triangle(b.Vertex(p0, n0, {0, 0}), b.Vertex(p1, n1, {1, 0}), b.Vertex(apex, na, {0.5f, 1}));
    const Vector3 down(0, -1, 0);
    b.Triangle(b.Vertex(Vector3(0, -0.5f, 0), down, {0.5f, 0.5f}), b.Vertex(p1, down, {1, 0}), b.Vertex(p0, down, {0, 0}));
  }
}

void BuildCylinderPiece(Builder& b, const CylinderPiece& piece) {
  float arc = Clamp(piece.arcDegrees, 0.f, 360.f) * kDeg2Rad;
  float rin = std::max(piece.innerRadius, 0.f);
  float rout = rin + std::max(piece.thickness, 0.f);
  float half = std::max(piece.length, 0.f) * 0.5f;
  if (arc <= 0.f || half <= 0.f || rout <= 0.f) return;
  // 48 columns per full turn: 100 degrees gives 13.3, rounded up to 14, while 5 degrees gives 1,
  // raised to 2.
  int cols = std::max(2, static_cast<int>(std::ceil(arc / (2.f * kPi) * 48.f)));
  // Angle 0 is local -Y; the arc spreads evenly to both sides.
  auto radial = [&](float u) {
    float a = (u - 0.5f) * arc;
    return Vector3(std::sin(a), -std::cos(a), 0.f);
  };
  if (rin > 1e-4f) {
    b.Grid(cols, 1, [&](float u, float v) {
      Vector3 d = radial(u);
      return PN{d * rin + Vector3(0, 0, (v - 0.5f) * 2.f * half), -d};
    });
  }
  // Without thickness the piece is just the inner shell, facing the axis: an outer wall would
  // coincide with it, and the ends and sides would have no area.
  if (rout - rin <= 1e-4f) return;
  b.Grid(cols, 1, [&](float u, float v) {
    Vector3 d = radial(u);
    return PN{d * rout + Vector3(0, 0, (v - 0.5f) * 2.f * half), d};
  });
  for (float end : {-1.f, 1.f}) {
    b.Grid(cols, 1, [&](float u, float v) {
      return PN{radial(u) * (rin + (rout - rin) * v) + Vector3(0, 0, end * half), {0, 0, end}};
    });
  }
  if (arc < 2.f * kPi - 1e-4f) {
    for (float side : {0.f, 1.f}) {
      Vector3 d = radial(side);
      // The side wall's normal points away from the arc.
      Vector3 n = glm::cross(d, Vector3(0, 0, 1)) * (side < 0.5f ? 1.f : -1.f);
      b.Grid(1, 1, [&](float u, float v) {
        return PN{d * (rin + (rout - rin) * u) + Vector3(0, 0, (v - 0.5f) * 2.f * half), n};
      });
    }
  }
}
}  // namespace

MeshData BuildMesh(MeshKind kind, const CylinderPiece& piece, bool lowDetail) {
  MeshData m;
  Builder b{m};
  switch (kind) {
    case MeshKind::Sphere: lowDetail ? BuildSphere(b, 12, 8) : BuildSphere(b, 24, 16); break;
    case MeshKind::Box: BuildBox(b); break;
    case MeshKind::Quad: BuildQuad(b); break;
    case MeshKind::Cone: BuildCone(b, 24, 0.f); break;
    case MeshKind::Pyramid: BuildCone(b, 4, kPi * 0.25f); break;
    case MeshKind::CylinderPiece: BuildCylinderPiece(b, piece); break;
  }
  return m;
}

// --- mesh assets -----------------------------------------------------------------------------

namespace {
std::atomic<std::uint64_t> g_nextMeshId{0};

struct MeshCache {
  std::mutex mutex;
  std::vector<std::weak_ptr<const Mesh>> meshes;
};
MeshCache& Cache() {
  static MeshCache cache;
  return cache;
}
}  // namespace

Mesh::Mesh(const CylinderPiece& piece) : piece_(piece), id_(++g_nextMeshId) { name = "cylinder piece"; }

const MeshData& Mesh::data() const {
  // When several threads ask at once, the first builds and the others wait. The flag is set last
  // with release order, so a reader that sees true through an acquire load also sees complete
  // data.
  std::call_once(once_, [this] {
    data_ = BuildMesh(MeshKind::CylinderPiece, piece_);
    built_.store(true, std::memory_order_release);
  });
  return data_;
}

MeshPtr SharedMesh(const CylinderPiece& piece) {
  MeshCache& c = Cache();
  // One lock covers search and insertion; otherwise two threads could both miss and create
  // separate meshes for the same piece.
  std::lock_guard lock(c.mutex);
  for (const auto& w : c.meshes) {
    if (MeshPtr m = w.lock(); m && m->piece() == piece) return m;
  }
  // Reached only on a miss. make_shared puts object and counters in one block, so an expired entry
  // holds that memory until it is erased.
  std::erase_if(c.meshes, [](const auto& w) { return w.expired(); });
  auto m = std::make_shared<const Mesh>(piece);
  c.meshes.push_back(m);
  return m;
}

const MeshPtr& MeshRenderer::sharedMesh() {
  if (mesh != MeshKind::CylinderPiece) {
    shared_.reset();
  } else if (!shared_ || !(shared_->piece() == piece)) {
    // Changing `piece` takes effect at the next call, which drops this renderer's hold on the old
    // mesh. While the piece still matches, the cache lock is not taken.
    shared_ = SharedMesh(piece);
  }
  return shared_;
}

}  // namespace engine
