// The shader mode on the recording device: a fixture work with our effects, the message boxes and
// log lines of the test's span, and the frame's effect calls and render-target changes read back.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/message_box.h"
#include "render/effect_slots.h"
#include "render/shader_path.h"
#include "render/shader_targets.h"
#include "shader_work.h"
#include "tests/meshes/log_capture.h"
#include "tests/meshes/mesh_test_env.h"

class ShaderRecordingTest : public MeshEngineTest {
 protected:
  void SetUp() override {
    MeshEngineTest::SetUp();
    RequestEffectReloads();
    boxes = std::make_unique<ScriptedMessageBoxes>();
    log = std::make_unique<LogCapture>();
  }
  void TearDown() override {
    ReleaseShaderResources();
    g_capacity.shaderMode = 0;
    g_capacity.bloomFlag = 0;
    D3D9ClearCreateFailures();
    log.reset();
    boxes.reset();
    MeshEngineTest::TearDown();
  }

  // The effect calls of the records, as "call name", in order.
  std::vector<std::string> EffectCalls(const std::string& call = "") {
    std::vector<std::string> out;
    for (const D3DRecord& r : recorder->Records())
      if (r.kind == RecordKind::EffectCall && (call.empty() || r.call == call)) out.push_back(r.call + " " + r.name);
    return out;
  }
  // The values of every effect call of one kind on one parameter, in order.
  std::vector<std::vector<float>> Values(const std::string& call, const std::string& name) {
    std::vector<std::vector<float>> out;
    for (const D3DRecord& r : recorder->Records())
      if (r.kind == RecordKind::EffectCall && r.call == call && r.name == name) out.push_back(r.values);
    return out;
  }
  size_t Boxes() const { return boxes->Shown().size(); }

  ShaderWork work;
  std::unique_ptr<ScriptedMessageBoxes> boxes;
  std::unique_ptr<LogCapture> log;
};
