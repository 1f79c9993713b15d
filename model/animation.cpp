#include "model/animation.h"

#include "play/movie.h"
#include "sound/media.h"

// Until the animated stores exist, a step only advances the movie.
void AdvanceAnimations() {
  if (Media::IsVideoPlaying()) return;
  MovieStep();
}

void UpdateModels() {}
