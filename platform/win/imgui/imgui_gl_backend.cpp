// Dear ImGui's OpenGL 3 renderer as Debian ships it, with libepoxy as the GL loader.
#include <epoxy/gl.h>
#define IMGUI_IMPL_OPENGL_LOADER_CUSTOM
#include IMGUI_OPENGL3_BACKEND_SOURCE

#include "platform/win/imgui/imgui_gl_backend.h"

void ImGui_ImplOpenGL3_ForgetDeviceObjects() {
  ImGui_ImplOpenGL3_Data* data = ImGui_ImplOpenGL3_GetBackendData();
  if (!data) return;
  ImGuiIO& io = ImGui::GetIO();
  io.BackendRendererName = NULL;
  io.BackendRendererUserData = NULL;
  io.Fonts->SetTexID(0);
  IM_DELETE(data);
}
