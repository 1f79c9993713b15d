// What the mesh tests share: models made through the model record's own fields and operations in
// store slots that count as loaded and ready, scene objects that place them, MeshScratch, and a
// recording device standing in for the engine's device.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/scratch_arrays.h"
#include "model/chara_object.h"
#include "model/mesh_builders.h"
#include "model/mesh_tables.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/d3d/d3d_recording_device.h"
#include "platform/win/threads.h"
#include "render/renderer.h"

struct CornerSpec {
  int32_t position, uv = -1, colour = -1, normal = -1;  // -1: the same index as the position
};

// A model in a fresh slot. Positions, normals, colours and UVs share one index unless given.
class TestModel {
 public:
  TestModel() {
    slot = AllocModelSlot();
    model = GetModel(slot);
  }
  int32_t AddPosition(float x, float y, float z, float u = 0, float v = 0) {
    const int32_t i = model->positionCount++;
    model->positions.push_back({x, y, z});
    model->normals.push_back({0, 0, -1});
    model->colours.push_back({255, 255, 255, 255});
    model->uvs.push_back({u, v});
    model->skin.push_back({0, 0, 0.0f, 0});
    model->skinnedPositions.push_back({x, y, z});
    model->skinnedNormals.push_back({0, 0, -1});
    model->normalCount = model->colourCount = model->uvCount = model->positionCount;
    return i;
  }
  int32_t AddFace(int32_t material, std::initializer_list<CornerSpec> corners, D3DVECTOR normal = {0, 0, -1}) {
    ModelFace face{};
    face.material = material;
    face.normal = normal;
    for (const CornerSpec& c : corners) {
      ModelCorner& mc = face.corners[face.cornerCount++];
      mc.position = c.position;
      mc.uv = c.uv < 0 ? c.position : c.uv;
      mc.colour = c.colour < 0 ? c.position : c.colour;
      mc.normal = c.normal < 0 ? c.position : c.normal;
    }
    GrowFaces(model, model->faceCount + 1);
    model->faces[static_cast<size_t>(model->faceCount)] = face;
    return model->faceCount++;
  }
  void SetMaterials(int32_t count) {
    SizeMaterials(model, count);
    model->materialCount = count;
    SizeModelRuntime(GetModelRuntime(slot));
  }
  ModelMaterial& Material(int32_t i) { return model->materials[static_cast<size_t>(i)]; }
  // Loaded and ready, as the main loop makes a finished load; the render type's buffers built.
  void Activate(int32_t renderType) {
    model->loaded.Store(1);
    ModelRuntime* runtime = GetModelRuntime(slot);
    SizeModelRuntime(runtime);
    runtime->ready = 1;
    SetRenderType(model, renderType);
    BuildRenderResources(model, slot);
  }
  // An axis-aligned box: six quads wound clockwise seen from outside, one material.
  void AddBox(float half, int32_t material = 0, float cx = 0, float cy = 0, float cz = 0) {
    struct Side {
      D3DVECTOR n;
      float c[4][3];
    } sides[6] = {
        {{0, 0, -1}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}},
        {{0, 0, 1}, {{1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}}},
        {{-1, 0, 0}, {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}}},
        {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},
        {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
        {{0, -1, 0}, {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}}},
    };
    for (const Side& s : sides) {
      int32_t p[4];
      for (int i = 0; i < 4; ++i) {
        p[i] = AddPosition(cx + half * s.c[i][0], cy + half * s.c[i][1], cz + half * s.c[i][2], i == 1 || i == 2 ? 0.0f : 1.0f,
                           i >= 2 ? 1.0f : 0.0f);
        model->normals[static_cast<size_t>(p[i])] = s.n;
      }
      AddFace(material, {{p[0]}, {p[1]}, {p[2]}, {p[3]}}, s.n);
    }
  }
  int32_t slot;
  Model3* model;
};

// A scene object placing the slot's model, with its world matrix computed.
inline int32_t PlaceModel(int32_t slot, D3DVECTOR position, D3DVECTOR rotation = {0, 0, 0}) {
  const int32_t index = Chara_Create();
  CHARA_OBJECT* object = Chara_Get(index);
  object->modelSlot = slot;
  object->Chara_SetPos(position);
  object->Chara_SetRot(rotation);
  Chara_UpdateWorld(index);
  return index;
}

class MeshEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeCriticalSection(&g_engineMain.loaderLock);
    savedDevice_ = g_framework.device;
    recorder = CreateRecordingDevice(640, 480);
    g_framework.device = recorder;
    if (!g_meshScratch) {
      g_meshScratch = std::calloc(static_cast<size_t>(g_vertexCapacity), 40 * 6);
      ownScratch_ = true;
    }
    g_renderer.pass = kPassScene;
    g_renderer.facesDrawn = g_renderer.modelsDrawn = 0;
  }
  void TearDown() override {
    DestroyAllModels();
    Chara_DestroyAll();
    g_framework.device = savedDevice_;
    recorder->Release();
    if (ownScratch_) {
      std::free(g_meshScratch);
      g_meshScratch = nullptr;
    }
    DeleteCriticalSection(&g_engineMain.loaderLock);
  }
  IRecordingDevice9* recorder = nullptr;

 private:
  IDirect3DDevice9* savedDevice_ = nullptr;
  bool ownScratch_ = false;
};
