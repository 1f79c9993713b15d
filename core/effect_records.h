// The effect subsystem's parts of the engine's scene record: loaded effect definitions (.QZE),
// their playing instances and the one list of particles. Plain data; the operations live in
// content/effect_data.h, content/effect.h and content/particles.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t kQzeCurrentVersion = 2009110;
constexpr int32_t kEffectMaxKeys = 16;
constexpr int32_t kEffectTextSize = 256;

// EffectPartKind.
enum EffectPartKind : int32_t {
  kEffectPartPicture = 0,   // picture sprite, drawn by the 2D effect pass in screen units
  kEffectPartEmitter = 1,   // particle emitter; never drawn itself
  kEffectPartObj2 = 2,      // an Obj2 object drawn by the 2D effect pass
  kEffectPartPlacedModel = 3,  // a placed model that nothing binds, so it never shows
  kEffectPartModel = 4,     // a model of the effect's model list, placed through a scene object
};

// EffectInstanceKind.
enum EffectInstanceKind : int32_t {
  kEffectInstanceScreen = 0,  // parts and particles in VirtualScreen units
  kEffectInstanceWorld = 1,   // model parts in the scene; particles and Obj2 parts about the projected point
};

// The particle channels of a key, in this order.
enum EffectParticleChannelIndex : int32_t {
  kParticlePosition = 0,
  kParticleRotation = 1,
  kParticleScale = 2,
  kParticleColour = 3,
};

// How one particle quantity starts and moves. Components follow the channel: x, y, z, w for the
// position; x, y, z for the rotation (only z is used); x, y for the scale; R, G, B, A for colour.
struct EffectParticleChannel {
  float startVelocity[4];
  float velocitySpread[4];
  float acceleration[4];
  float secondVelocitySpread[4];
  float startOffset[4];
  float startOffsetSpread[4];
};

// One key of a part; zero-filled when created.
struct EffectKey {
  int32_t frame;
  int32_t spare;            // carried through load and save
  uint8_t on;               // the part is shown, and an emitter emits, while this key is current
  int32_t blend;            // BlendMode of the part and its particles
  float position[3];
  float rotation[3];        // degrees
  float scale[3];
  float colour[4];          // R, G, B, A, 0..255
  int32_t pictureIndex;     // into the effect's textures
  int32_t modelIndex;       // into the effect's models
  uint8_t billboard;        // copied to the drawn model's billboard byte
  float spareVector[3];     // carried through load and save
  int16_t emitInterval;     // steps between emissions
  int16_t emitCount;        // particles per emission
  EffectParticleChannel particleChannels[4];  // EffectParticleChannelIndex order
};

// A texture or model an effect names: resource id is the picture store index or the ModelStore
// slot, -1 until loaded.
struct EffectResourceEntry {
  char folder[kEffectTextSize];
  char file[kEffectTextSize];
  int32_t resourceId = -1;
};

struct EffectPart {
  char name[kEffectTextSize];
  int32_t kind;             // EffectPartKind
  char name2[kEffectTextSize];  // carried through load and save
  char name3[kEffectTextSize];
  int32_t keyCount;         // valid keys, 0..16
  EffectKey keys[kEffectMaxKeys];
  // The key table maps an effect frame f (0 <= f < keyTableSize) to the local frame f - k0, or -1
  // outside k0..k0 + keyTableSize. It is kept as its two numbers rather than one entry per frame,
  // so that a length from a file cannot make it large; EffectPartLocalFrame reads it.
  int32_t keyTableSize;     // 0: emptied
  int32_t keyTableStart;    // k0, the frame of key 0
  float currentPosition[3]; // the interpolated state, written just before each use
  float currentRotation[3];
  float currentScale[3];
  float currentColour[4];
  float partOffset[3];      // added to every key position
  int32_t resourceId;       // kind 4: the model slot bound; kind 2: the Obj2 drawn
};

struct EffectData {
  std::vector<EffectResourceEntry> textures;
  std::vector<EffectResourceEntry> models;
  std::vector<EffectPart> parts;
  int32_t version = kQzeCurrentVersion;
  char folder[kEffectTextSize] = {};
  char file[kEffectTextSize] = {};
  char path[512] = {};
  int32_t length = 60;      // frames
  uint8_t loop = 0;         // 1: instances wrap at the end
  uint8_t inUse = 0;
};

struct EffectPartState {
  int32_t currentKey;
  int32_t nextKey;
  float blendFactor;        // 0..1 within the key pair
  int32_t emissionCounter;
  int32_t resourceId;       // kind 4: the CHARA_OBJECT created by the binding
  uint8_t ownsObject;       // 1: resourceId names an object the binding created, released when it binds again
};

struct EffectInstance {
  uint8_t alive = 1;
  int32_t dataIndex = -1;   // the EffectData played; -1 until the caller sets it
  int32_t frame = 0;
  float frameFraction = 0;  // 0 <= fraction < 1 after each advance
  int32_t kind = kEffectInstanceScreen;
  float position[3] = {};   // screen (kind 0) or world (kind 1) position, added to every part
  float rotation[3] = {};   // degrees
  std::vector<EffectPartState> partStates;  // one per part of the bound EffectData
};

// value and velocity of one particle quantity (the channel's components).
struct ParticleQuantity {
  float value[4];
  float velocity[4];
};

struct EffectParticle {
  int32_t life = 90;        // steps left
  int32_t instance = -1;    // EffectInstance index
  int32_t data = -1;        // EffectData index
  int32_t part = -1;        // part index in that EffectData
  ParticleQuantity quantities[4] = {{{0, 0, 0, 0}, {}}, {{0, 0, 0, 0}, {}}, {{1, 1, 1, 1}, {}}, {{255, 255, 255, 255}, {}}};
};

// Particles in order, in one array whose front may hold removed ones. Every particle lives equally
// long, so those that die are the oldest, at the front: removing them only moves the start, and
// the array closes up once its removed front is larger than the rest.
class ParticleArray {
 public:
  size_t size() const { return items_.size() - first_; }
  bool empty() const { return size() == 0; }
  EffectParticle& operator[](size_t i) { return items_[first_ + i]; }
  const EffectParticle& operator[](size_t i) const { return items_[first_ + i]; }
  EffectParticle* begin() { return items_.data() + first_; }
  EffectParticle* end() { return items_.data() + items_.size(); }
  const EffectParticle* begin() const { return items_.data() + first_; }
  const EffectParticle* end() const { return items_.data() + items_.size(); }
  void push_back(const EffectParticle& particle) { items_.push_back(particle); }
  // Removes the particles from..to - 1; the later ones move down.
  void erase(size_t from, size_t to) {
    if (from >= to || to > size()) return;
    if (from > 0) {
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(first_ + from),
                   items_.begin() + static_cast<std::ptrdiff_t>(first_ + to));
      return;
    }
    first_ += to;
    if (first_ <= size()) return;
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(first_));
    first_ = 0;
  }
  void clear() {
    items_.clear();
    first_ = 0;
  }
  void release() {
    std::vector<EffectParticle>().swap(items_);
    first_ = 0;
  }

 private:
  std::vector<EffectParticle> items_;
  size_t first_ = 0;  // removed particles before the first one
};

// Every particle of every effect. Particles spawned during an update lie beyond count until the
// next update; drawing and removal cover the counted ones.
struct EffectParticleList {
  ParticleArray particles;
  int32_t count = 0;
};
