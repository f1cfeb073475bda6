/*
 * Holds the GLSL source for meshes, text, the 2D layer, particles, trails and the sky. The mesh,
 * text and trail programs pass a world position on to the fragment stage, where fog is worked out
 * per pixel; particles, the 2D layer and the sky take no fog. The shared fog and glyph functions
 * are macros of string literals, pasted in just after the #version line, which GLSL requires to
 * come first. Attribute locations and component counts are a contract with the vertex data: text
 * takes 14 floats a vertex, the 2D layer 20, trails 8, and a particle instance 8.
 */
#pragma once
// Internal to the renderer: the GLSL 3.30 programs.

namespace engine::shaders {

// Fog and the camera, shared by the world passes.
#define BALLGATE_FOG                                                                  \
  "uniform vec3 uCameraPos;\n"                                                        \
  "uniform vec3 uFogColor;\n"                                                         \
  "uniform vec3 uFog;\n" /* start, end, on */                                         \
  "float FogKeep(vec3 world) {\n" /* 1 near, 0 at the fog's end */                    \
  "  if (uFog.z < 0.5) return 1.0;\n"                                                 \
  "  float d = distance(world, uCameraPos);\n"                                        \
  "  return clamp((uFog.y - d) / max(uFog.y - uFog.x, 1e-4), 0.0, 1.0);\n"            \
  "}\n"                                                                               \
  "vec3 ApplyFog(vec3 c, vec3 world) {\n"                                             \
  "  return mix(uFogColor, c, FogKeep(world));\n"                                     \
  "}\n"

// The model matrix arrives as four columns because one attribute location holds at most a vec4.
// The normal shortcut relies on those columns being perpendicular. With a scale of 2 along x, a
// normal's x of 1 is divided by 4 and multiplied by 2, giving the 0.5 that an inverse transpose
// would. The floor of 1e-12 avoids dividing by zero when an axis is scaled flat. The result is not
// unit length, so the fragment stage normalizes it.
inline constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 w = m * vec4(aPos, 1.0);
  // Inverse transpose of a rotation and scale: divide by the squared scale per axis.
  mat3 l = mat3(m);
  vec3 s2 = vec3(dot(l[0], l[0]), dot(l[1], l[1]), dot(l[2], l[2]));
  vNormal = l * (aNormal / max(s2, vec3(1e-12)));
  vWorld = w.xyz;
  vUv = aUv;
  gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kMeshFragment = "#version 330 core\n" BALLGATE_FOG R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec3 uLightDir;    // the way the light travels
uniform vec3 uLightColor;  // colour times intensity
uniform vec3 uAmbient;
uniform float uGloss;
uniform int uUnlit;
uniform int uAdditive;  // added to what is behind: the fog thins it out instead of tinting it
uniform int uHasTexture;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 base = uColor;
  if (uHasTexture == 1) base *= texture(uTexture, vUv);
  vec3 c = base.rgb;
  if (uUnlit == 0) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -uLightDir;
    float diffuse = max(dot(n, l), 0.0);
    vec3 v = normalize(uCameraPos - vWorld);
    vec3 h = normalize(l + v);
    float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), mix(8.0, 96.0, uGloss)) * uGloss * 0.5 : 0.0;
    c = base.rgb * (uAmbient + uLightColor * diffuse) + uLightColor * specular;
  }
  c += uEmission;
  if (uAdditive == 1) {
    fragColor = vec4(c, base.a * FogKeep(vWorld));
    return;
  }
  fragColor = vec4(ApplyFog(c, vWorld), base.a);
}
)";

// Signed-distance glyphs, shared by the world text and the 2D layer: `d` is the atlas value
// (0.5 on the edge), `outline` how far below the edge the outline reaches, in atlas units.
#define BALLGATE_GLYPH                                                                \
  "vec4 Glyph(float d, vec4 fill, vec4 line, float outline) {\n"                      \
  "  float w = max(fwidth(d) * 0.75, 1e-3);\n"                                        \
  "  float inner = smoothstep(0.5 - w, 0.5 + w, d);\n"                                \
  "  if (outline <= 0.0) return vec4(fill.rgb, fill.a * inner);\n"                    \
  "  float edge = 0.5 - outline;\n"                                                   \
  "  float outer = smoothstep(edge - w, edge + w, d);\n"                              \
  "  float fa = fill.a * inner;\n"                                                    \
  "  float la = line.a * outer * (1.0 - fa);\n"                                       \
  "  float a = fa + la;\n"                                                            \
  "  return vec4((fill.rgb * fa + line.rgb * la) / max(a, 1e-4), a);\n"               \
  "}\n"

// Positions are already in world space, so there is no model matrix. Colours and outline width
// travel with each vertex, which lets one draw mix differently styled texts.
inline constexpr const char* kTextVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutlineColor;
layout(location = 4) in float aOutline;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
out vec4 vOutlineColor;
out float vOutline;
void main() {
  vWorld = aPos;
  vUv = aUv;
  vColor = aColor;
  vOutlineColor = aOutlineColor;
  vOutline = aOutline;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Only the atlas's red channel is read, as the distance value. With an outline of 0.2 and a narrow
// blend width, a sample of 0.4 lies below the glyph's edge at 0.5 but above the outline's at 0.3,
// so it takes the outline colour. Glyph returns colour not multiplied by alpha, so fog can tint
// the colour and leave coverage alone. The discard keeps nearly clear pixels from writing
// anything, depth included.
inline constexpr const char* kTextFragment = "#version 330 core\n" BALLGATE_FOG BALLGATE_GLYPH R"(
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
in vec4 vOutlineColor;
in float vOutline;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
  vec4 c = Glyph(texture(uAtlas, vUv).r, vColor, vOutlineColor, vOutline);
  if (c.a < 0.003) discard;
  fragColor = vec4(ApplyFog(c.rgb, vWorld), c.a);
}
)";

// aPos is in the same units as uScreen, with the origin at the bottom left: x 960 on a 1920 wide
// screen lands at 0, the centre.
inline constexpr const char* kOverlayVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOutlineColor;
layout(location = 4) in vec4 aLocal;   // position from the rect's centre, half size
layout(location = 5) in vec4 aParams;  // kind, corner radius, outline (atlas units)
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec4 vOutlineColor;
out vec4 vLocal;
out vec4 vParams;
void main() {
  vUv = aUv;
  vColor = aColor;
  vOutlineColor = aOutlineColor;
  vLocal = aLocal;
  vParams = aParams;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kOverlayFragment = "#version 330 core\n" BALLGATE_GLYPH R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vOutlineColor;
in vec4 vLocal;
in vec4 vParams;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  int kind = int(vParams.x + 0.5);
  vec4 t = texture(uTexture, vUv);
  if (kind == 2) {
    fragColor = Glyph(t.r, vColor, vOutlineColor, vParams.z);
    return;
  }
  vec4 c = vColor * t;
  if (kind == 1) {
    float r = min(vParams.y, min(vLocal.z, vLocal.w));
    vec2 q = abs(vLocal.xy) - vLocal.zw + vec2(r);
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    c.a *= clamp(0.5 - dist, 0.0, 1.0);
  }
  fragColor = c;
}
)";

// Spreads the corners along uRight and uUp, so the quad faces whichever way those axes define.
// vCorner is doubled so that its unit circle lies half a quad unit from the centre, making
// iPosSize.w the disc's diameter when the axes are unit length.
inline constexpr const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vec3 p = iPosSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iPosSize.w;
  vCorner = aCorner * 2.0;
  vColor = iColor;
  gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// Cuts the quad to a soft disc. Squaring the falloff brings alpha smoothly to zero at the rim;
// halfway out, r2 is 0.25 and alpha is scaled by 0.5625.
inline constexpr const char* kParticleFragment = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float r2 = dot(vCorner, vCorner);
  if (r2 >= 1.0) discard;
  float a = 1.0 - r2;
  fragColor = vec4(vColor.rgb, vColor.a * a * a);
}
)";

// The ribbon's points come in world space, already widened; aAcross is interpolated to tell the
// fragment stage how far a pixel is from the middle.
inline constexpr const char* kTrailVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in float aAcross;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec4 vColor;
out float vAcross;
void main() {
  vWorld = aPos;
  vColor = aColor;
  vAcross = aAcross;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// The fourth power keeps most of the width solid and softens just the borders: alpha keeps about
// 0.94 at 0.5 across, 0.34 at 0.9, and nothing at 1.
inline constexpr const char* kTrailFragment = "#version 330 core\n" BALLGATE_FOG R"(
in vec3 vWorld;
in vec4 vColor;
in float vAcross;
out vec4 fragColor;
void main() {
  float edge = 1.0 - pow(abs(vAcross), 4.0);
  fragColor = vec4(ApplyFog(vColor.rgb, vWorld), vColor.a * edge);
}
)";

// The sky: one triangle over the whole screen; each pixel's colour from the direction it looks.
inline constexpr const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 0.0, 1.0);  // drawn without the depth test, so any depth inside the view
}
)";

// Unprojects the pixel at far depth and subtracts the camera position, leaving a direction. The
// top colour is reached at dir.y 0.6, about 37 degrees up; below the horizon the blend stays at
// uHorizon. The haze adds 0.12 at the horizon and about 0.03 at dir.y 0.1, above or below.
inline constexpr const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uHorizon;
uniform vec3 uTop;
out vec4 fragColor;
void main() {
  vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uCameraPos);
  float up = smoothstep(0.0, 0.6, dir.y);
  // A paler band just over the horizon.
  float haze = exp(-abs(dir.y) * 14.0) * 0.12;
  fragColor = vec4(mix(uHorizon, uTop, up) + vec3(haze), 1.0);
}
)";

#undef BALLGATE_FOG
#undef BALLGATE_GLYPH

}  // namespace engine::shaders
