// The update step of everything animated: the movie, the 2D objects and bone models, the effects
// and their particles, the compound objects, then every active model's motion. It lives above the
// content it advances; the motions themselves are model/animation.h.
#pragma once

void AdvanceAnimations();  // one update step, in that order; nothing moves while a video plays
