# D3DX math (vectors, matrices, quaternions, planes, colours): pure C++ with no backend, so it is a
# library of its own that the device, the renderer and the tests link. Included by
# platform/d3d/CMakeLists.txt; the guard lets a test folder include it too when built alone.
include_guard(GLOBAL)

add_library(qz_d3dx_math STATIC
  ${CMAKE_CURRENT_LIST_DIR}/d3dx_math.cpp
  ${CMAKE_CURRENT_LIST_DIR}/d3dx_math_matrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/d3dx_math_quaternion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/d3dx_math_plane_color.cpp)
target_link_libraries(qz_d3dx_math PUBLIC qz_options)
