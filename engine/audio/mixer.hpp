#pragma once
// The mixer: a fixed pool of voices summed into interleaved stereo float samples.
//
// Voices play shared sounds with their own gain and pitch (playback rate, linear interpolation) on
// a bus; the buses, the master gain and the mute scale the sum. Gain changes are ramped over the
// next mixed block, so muting or ducking never clicks. When every voice is busy a new sound takes
// the oldest voice that is quiet now, or failing that the quietest. Nothing here allocates after
// construction, and nothing here knows of a device: the audio system hands the sum on.
#include <array>
#include <cstdint>

#include "engine/audio/sound.hpp"

namespace engine {

// Which group a voice belongs to: the game's own sounds, or those of things drawn above the game
// (SDK UI such as an audio ad), so one can be ducked under the other.
enum class AudioBus : std::uint8_t { Game, Overlay };
inline constexpr int kAudioBusCount = 2;

struct PlayParams {
  float gain = 1.f;
  float pitch = 1.f;  // playback rate: 2 is an octave up
  AudioBus bus = AudioBus::Game;
};

// Names one playing voice; inert once that voice has ended or was taken by another sound.
struct VoiceHandle {
  std::uint16_t index = 0;
  std::uint32_t serial = 0;  // 0 = none
  explicit operator bool() const { return serial != 0; }
};

struct MixerStats {
  std::uint64_t started = 0;  // sounds that got a voice
  std::uint64_t stolen = 0;   // of those, by taking a busy voice
};

class Mixer {
 public:
  static constexpr int kMaxVoices = 32;
  // A voice this loud or less (gain times its sound's level where it stands) counts as quiet.
  static constexpr float kQuietLevel = 0.06f;

  explicit Mixer(int sampleRate = 48000);

  int sampleRate() const { return sampleRate_; }

  // Starts `sound`; a null or empty sound plays nothing (null handle).
  VoiceHandle Play(const SoundPtr& sound, const PlayParams& params = {});
  void Stop(VoiceHandle voice);
  bool IsPlaying(VoiceHandle voice) const;
  void SetGain(VoiceHandle voice, float gain);
  void SetPitch(VoiceHandle voice, float pitch);
  // A paused voice keeps its place and resumes there.
  void SetPaused(VoiceHandle voice, bool paused);
  void StopAll();

  void SetMasterGain(float gain);
  float masterGain() const { return master_; }
  void SetMuted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }
  void SetBusGain(AudioBus bus, float gain);
  float busGain(AudioBus bus) const { return buses_[static_cast<int>(bus)]; }

  int activeVoices() const;
  const MixerStats& stats() const { return stats_; }

  // Writes `frames` frames of interleaved stereo (2 floats a frame) into `out` and moves every
  // playing voice on by as much. The sum is softly limited into [-1, 1].
  void Mix(float* out, int frames);

 private:
  struct Voice {
    SoundPtr sound;
    double position = 0;    // in the sound's samples
    double step = 1;        // sound samples per output frame
    float gain = 1.f;       // as asked
    float applied = 0.f;    // as mixed at the end of the last block (for the ramp)
    AudioBus bus = AudioBus::Game;
    bool paused = false;
    std::uint32_t serial = 0;  // 0 = free; also the start order
  };
  Voice* Find(VoiceHandle h);
  const Voice* Find(VoiceHandle h) const;
  Voice& TakeVoice();
  float Target(const Voice& v) const;
  float Level(const Voice& v) const;

  int sampleRate_;
  std::array<Voice, kMaxVoices> voices_{};
  std::array<float, kAudioBusCount> buses_{};
  float master_ = 1.f;
  float masterApplied_ = 1.f;
  bool muted_ = false;
  bool mixedYet_ = false;
  std::uint32_t nextSerial_ = 1;
  MixerStats stats_;
};

}  // namespace engine
