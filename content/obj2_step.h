// The per-step advance of every animated 2D object, called once per update step by the animation
// driver: the frame loop of each live object with its key search as per-frame work.
#pragma once

void Obj2_AdvanceAll();
