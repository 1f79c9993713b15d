// The per-frame draw lists: one entry per listed material of every drawable scene object, opaque
// in making order and transparent sorted far to near.
#pragma once

void ResetDrawLists();  // both lists empty, capacities 0 (their storage stays)
void BuildDrawLists();  // rebuilds both lists for this frame
