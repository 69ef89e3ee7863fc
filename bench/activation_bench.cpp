// A first and a second activation of one dialog over a library of 10,000 and 100,000 templates, on the fakes:
// the command control's Activate to the modal show, which the user ends with Cancel. The second fills the tree
// afresh (the first fill's nodes go first), so it should cost no more than the first.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "fakes/DialogRig.h"

namespace {

using namespace kdr;

constexpr std::int64_t kPerFolder = 100;

// A dialog, initialised, whose walker reports folders Folder0, Folder1, ...
// under the rig's root and kPerFolder templates in each.
std::unique_ptr<test::DialogRig> Library(std::int64_t templates) {
  auto rig = std::make_unique<test::DialogRig>();
  auto& folders = rig->host.walkScript[{2, test::kRigFolder}];
  auto& files = rig->host.walkScript[{0, test::kRigFolder}];
  files.clear();
  for (std::int64_t t = 0; t < templates; ++t) {
    const std::wstring folder = L"Folder" + std::to_wstring(t / kPerFolder);
    if (t % kPerFolder == 0) folders.push_back({test::kRigFolder, folder, L""});
    files.push_back({std::wstring(test::kRigFolder) + L"\\" + folder, L"", L"Template" + std::to_wstring(t) + L".kdr"});
  }
  rig->Start();
  return rig;
}

void Cancel(test::FakeDialogWindow& window) { window.events->Click(Control::cmdCancel); }

void Report(benchmark::State& state, test::DialogRig& rig) {
  if (!rig.reports().empty()) state.SkipWithError("an activation reported a failure");
  state.counters["nodes"] = static_cast<double>(rig.form().Browser()->TreeNodes().Count());
  state.SetComplexityN(state.range(0));
}

void BM_FirstActivation(benchmark::State& state) {
  std::unique_ptr<test::DialogRig> rig;
  for (auto _ : state) {
    state.PauseTiming();
    rig = Library(state.range(0));
    state.ResumeTiming();
    rig->Activate(Cancel);
    state.PauseTiming();
    Report(state, *rig);
    rig.reset();
    state.ResumeTiming();
  }
}

void BM_SecondActivation(benchmark::State& state) {
  std::unique_ptr<test::DialogRig> rig;
  for (auto _ : state) {
    state.PauseTiming();
    rig = Library(state.range(0));
    rig->Activate(Cancel);
    state.ResumeTiming();
    rig->Activate(Cancel);
    state.PauseTiming();
    Report(state, *rig);
    rig.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_FirstActivation)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_SecondActivation)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
