// Dear ImGui's OpenGL 3 renderer, built on libepoxy, plus a way to drop its state when the GL
// context its objects lived in is already gone.
#pragma once
#include <backends/imgui_impl_opengl3.h>

// Frees the renderer's own record without any GL call (the objects died with their context).
void ImGui_ImplOpenGL3_ForgetDeviceObjects();
