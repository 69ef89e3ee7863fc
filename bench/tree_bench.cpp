// Filling the template tree with 10,000, 100,000 and 1,000,000 templates:
// through the browser's item handler fed by a generating walker, and by adding
// nodes directly. The time per node across the sizes shows whether the fill
// stays linear (the smallest tree fits in the cache, the larger ones do not).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "browser/TemplateBrowser.h"
#include "fakes/BrowserRig.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeTreeView.h"
#include "fakes/RecordingSink.h"

namespace {

using namespace kdr;

constexpr std::int64_t kPerFolder = 100;

// The time of one node, from the nodes made in each iteration.
benchmark::Counter PerNode(std::size_t nodes) {
  return benchmark::Counter(static_cast<double>(nodes),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reports folders Folder0, Folder1, ... under the root in the folder walk, and kPerFolder
// templates in each of them in the file walk.
class GeneratingWalker : public host::DirWalker {
 public:
  GeneratingWalker(host::WalkerEvents& sink, std::int64_t templates) : m_Sink(sink), m_Templates(templates) {}
  void SetRecursive(bool) override {}
  void SetWalkLimit(std::int16_t) override {}
  void Walk(std::int32_t mode, const std::wstring&, std::wstring& folder) override {
    const std::int64_t folders = (m_Templates + kPerFolder - 1) / kPerFolder;
    for (std::int64_t f = 0; f < folders; ++f) {
      const std::wstring name = L"Folder" + std::to_wstring(f);
      if (mode == 2) {
        m_Sink.DirWalk1_ItemFound(folder, name, L"");
        continue;
      }
      const std::wstring parent = folder + L"\\" + name;
      for (std::int64_t t = f * kPerFolder; t < std::min(m_Templates, (f + 1) * kPerFolder); ++t) {
        m_Sink.DirWalk1_ItemFound(parent, L"", L"Template" + std::to_wstring(t) + L".kdr");
      }
    }
  }

 private:
  host::WalkerEvents& m_Sink;
  std::int64_t m_Templates;
};

void BM_FillThroughTheBrowser(benchmark::State& state) {
  const std::int64_t templates = state.range(0);
  test::EventLog log;
  test::RecordingSink sink;
  test::WalkerHost host(log);
  host.makeWalker = [templates](host::WalkerEvents& events) {
    return std::make_unique<GeneratingWalker>(events, templates);
  };
  test::FakeShellFactory shells(log);
  test::FakeButtons buttons(log);
  const std::wstring extension = L"txt";
  std::size_t nodes = 0;
  for (auto _ : state) {
    auto browser = std::make_unique<browser::TemplateBrowser>(
        browser::BrowserContext{sink, host, shells, buttons, nullptr, 0, extension, [] {}, nullptr});
    browser->PopulateTreeView(L"D:\\Templates", L"Templates");
    nodes = browser->TreeNodes().Count();
    benchmark::DoNotOptimize(nodes);
    state.PauseTiming();  // the tree's destruction is not the fill
    browser.reset();
    state.ResumeTiming();
  }
  if (!sink.reports.empty()) state.SkipWithError("the fill reported a failure");
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["per_node"] = PerNode(nodes);
  state.SetComplexityN(templates);
}

void BM_AddNodesDirectly(benchmark::State& state) {
  const std::int64_t templates = state.range(0);
  std::size_t nodes = 0;
  for (auto _ : state) {
    auto tree = std::make_unique<browser::Nodes>(nullptr, nullptr);
    tree->Add(L"D:\\Templates", L"Templates", browser::kImageClosedFolder);
    std::wstring folderKey;
    for (std::int64_t t = 0; t < templates; ++t) {
      if (t % kPerFolder == 0) {
        const std::wstring name = L"Folder" + std::to_wstring(t / kPerFolder);
        folderKey = L"D:\\Templates\\" + name;
        tree->Add(L"D:\\Templates", browser::Relationship::Child, folderKey, name, browser::kImageClosedFolder);
      }
      const std::wstring file = L"Template" + std::to_wstring(t) + L".kdr";
      tree->Add(folderKey, browser::Relationship::Child, folderKey + L"\\" + file, file, browser::kImageTemplate);
    }
    nodes = tree->Count();
    benchmark::DoNotOptimize(nodes);
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["per_node"] = PerNode(nodes);
  state.SetComplexityN(templates);
}

BENCHMARK(BM_FillThroughTheBrowser)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_AddNodesDirectly)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
