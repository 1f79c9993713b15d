#include "play/animation_step.h"

#include "content/bone2d.h"
#include "content/effect.h"
#include "content/obj2.h"
#include "model/animation.h"
#include "model/compound_object.h"
#include "model/model_store.h"
#include "play/movie.h"
#include "sound/media.h"

// One update step of everything that moves, in a fixed order; nothing moves while a video plays.
void AdvanceAnimations() {
  if (Media::IsVideoPlaying()) return;
  MovieStep();
  Obj2_AdvanceAll();
  Bone2D_AdvanceAll();
  AdvanceEffectInstances(1.0f);
  UpdateEffectParticles(1.0f);
  AdvanceCompoundObjects();
  const int32_t count = GetModelCount();
  for (int32_t slot = 0; slot < count; ++slot) {
    Model3* model = GetModel(slot);
    if (IsModelActive(model)) AdvanceModelMotion(model);
  }
}
