#pragma once
// Shared by every game class: the engine's names the game uses, and the singleton slot rule.
// Each engine name is brought in on its own, so the engine's internal namespaces stay out and a
// name the game starts to use is added here, under its module.
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/ring_queue.hpp"
#include "engine/core/scene_build.hpp"
#include "engine/input/drag_rotate.hpp"
#include "engine/input/drag_translate.hpp"
#include "engine/input/haptics.hpp"
#include "engine/input/input.hpp"
#include "engine/input/multi_finger_drag.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/render/font.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/runner.hpp"
#include "engine/render/text_mesh.hpp"
#include "engine/render/texture.hpp"
#include "engine/render/trail.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_factory.hpp"

namespace ballgate {

// Objects, behaviours, routines, time, maths, storage and the log.
using engine::Application;
using engine::Behaviour;
using engine::Component;
using engine::CreateGameObject;
using engine::Event;
using engine::Function;
using engine::GameObject;
using engine::Log;
using engine::Prefs;
using engine::PrefsBatch;
using engine::Random;
using engine::Ref;
using engine::RingQueue;
using engine::Scene;
using engine::SceneManager;
using engine::Screen;
using engine::Time;
using engine::Transform;

// Scenes, their background loads and the assets they load.
using engine::AsyncOperation;
using engine::FindObjectOfType;
using engine::NextPart;
using engine::OnLoadingThread;
using engine::ResourceRead;
using engine::Resources;
using engine::ResourceStore;
using engine::SceneBuild;

using engine::EndOfFrame;
using engine::NextFrame;
using engine::Routine;
using engine::RoutineHandle;
using engine::Wait;
using engine::WaitRealtime;
using engine::WaitUntil;

using engine::Clamp;
using engine::Clamp01;
using engine::Color;
using engine::Color32;
using engine::Euler;
using engine::kDeg2Rad;
using engine::kRad2Deg;
using engine::Lerp;
using engine::MoveTowards;
using engine::Quaternion;
using engine::QuaternionIdentity;
using engine::SafeNormalize;
using engine::Vector2;
using engine::Vector3;

// Input and haptics.
using engine::DampFactor;
using engine::DragRotate;
using engine::DragTranslate;
using engine::HapticImpact;
using engine::Haptics;
using engine::Input;
using engine::MultiFingerDrag;

// Physics.
using engine::BoxCollider;
using engine::Collider;
using engine::Collision;
using engine::ForceMode;
using engine::Physics;
using engine::PhysicsWorld;
using engine::Rigidbody;
using engine::SphereCollider;

// Drawing.
using engine::Animator;
using engine::Camera;
using engine::CylinderPiece;
using engine::Font;
using engine::Light;
using engine::Material;
using engine::MaterialPtr;
using engine::MeshKind;
using engine::MeshRenderer;
using engine::ParticleSystem;
using engine::Rect;
using engine::RenderSettings;
using engine::RunnerRenderer;
using engine::TextAnchor;
using engine::TextMesh;
using engine::Texture;
using engine::TexturePtr;
using engine::TrailRenderer;

// UI.
using engine::Button;
using engine::ButtonTransition;
using engine::Canvas;
using engine::CreateCanvas;
using engine::EventSystem;
using engine::Image;
using engine::RectLayout;
using engine::RectTransform;
using engine::Text;

// Tweens keep their namespace: tween::To, tween::Tween, tween::Sequence.
namespace tween = engine::tween;

// Physics layers of the game scene.
inline constexpr int kBallLayer = 9;     // live balls
inline constexpr int kShotLayer = 10;
inline constexpr int kCastleLayer = 11;  // boxes of a standing castle
inline constexpr int kGemLayer = 12;
inline constexpr int kBallMask = 1 << kBallLayer;

// Takes a class-wide slot when it holds nothing or an object the engine has destroyed.
// The slot is never cleared; a second instance stays alive outside it.
template <class T>
bool TakeSlot(Ref<T>& slot, T* self) {
  if (slot == nullptr) {
    slot = self;
    return true;
  }
  return false;
}

// Stored progress is outside input: a value outside [lo, hi] is treated as absent.
inline int ReadStoredInt(const char* key, int defaultValue, int lo, int hi) {
  int v = Prefs::GetInt(key, defaultValue);
  if (v < lo || v > hi) {
    Log::Warning(std::string("Stored ") + key + " = " + std::to_string(v) + " is out of range " + std::to_string(lo) +
                 ".." + std::to_string(hi) + "; using " + std::to_string(defaultValue));
    return defaultValue;
  }
  return v;
}

}  // namespace ballgate
