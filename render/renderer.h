// The one renderer: the per-frame scene render in its fixed order.
#pragma once

void DrawScene();
