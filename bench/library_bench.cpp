// The core's fill over generated template libraries on disk, natively, and
// the walker stand-in's walks alone, against GNU find listing the same folder
// in the same run. Prints each figure and the ratios; run by hand or by
// scripts/bench, never by ctest.
//
//   kdr_library_bench generate <folder> <templates>   (once; a marker says it is complete)
//   kdr_library_bench [--repeat N] <folder>...
//
// The fill is the browser's PopulateTreeView over the walker stand-in and the
// native folder lister, as the component fills its tree, without a view.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/native/NativePathMap.h"
#include "bench/LibraryShape.h"
#include "browser/TemplateBrowser.h"
#include "browser/native/NativeShell.h"
#include "fakes/BrowserRig.h"
#include "fakes/FakeTreeView.h"
#include "fakes/RecordingSink.h"
#include "fakes/StandInWalker.h"
#include "standins/dirwalk/DirWalk.h"
#include "standins/dirwalk/native/NativeFolderLister.h"

extern char** environ;

namespace kdr::bench {
namespace {

namespace fs = std::filesystem;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

fs::path Marker(const fs::path& folder) { return fs::path(folder.string() + ".complete"); }

int Generate(const fs::path& folder, std::int64_t templates) {
  if (fs::exists(Marker(folder))) return 0;
  fs::remove_all(folder);
  fs::create_directories(folder);  // an empty library too: the fill's fixed cost
  const LibraryShape shape{templates};
  for (std::int64_t f = 0; f < shape.Folders(); ++f) {
    const fs::path dir = folder / ToUtf8(FolderPath(f, L'/'));
    fs::create_directories(dir);
    for (std::int64_t t = f * kTemplatesPerFolder; t < std::min(templates, (f + 1) * kTemplatesPerFolder); ++t) {
      std::ofstream(dir / ToUtf8(TemplateName(t)));
    }
  }
  std::ofstream(Marker(folder)) << templates << "\n";
  return 0;
}

// The templates a library was made with, from its marker; -1 when unknown.
std::int64_t TemplatesOf(const fs::path& folder) {
  std::ifstream marker(Marker(folder));
  std::int64_t templates = -1;
  marker >> templates;
  return templates;
}

// GNU find over the folder, its output thrown away: the time it took.
double Find(const fs::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = "find", path = folder.string();
  char* argv[] = {program.data(), path.data(), nullptr};
  pid_t pid = 0;
  const double start = Now();
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Now() - start;
  posix_spawn_file_actions_destroy(&actions);
  return status == 0 ? seconds : -1;
}

std::int64_t HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

struct Fill {
  double seconds = 0;
  std::size_t nodes = 0;
  std::int64_t heapGrowth = 0;  // in use with the filled tree, less before
  std::size_t reports = 0;
};

// The component's fill of one root: recursion on, then PopulateTreeView.
Fill FillTree(const fs::path& folder) {
  native::NativePathMap paths;
  paths.MapDrive(L'D', folder.parent_path());
  const std::wstring root = L"D:\\" + FromUtf8(folder.filename().string());
  standins::NativeFolderLister lister(paths);
  browser::native::NativeShellFactory shells(paths);
  test::EventLog log;
  test::RecordingSink sink;
  test::WalkerHost host(log);
  host.makeWalker = [&lister](host::WalkerEvents& events) { return std::make_unique<StandInWalker>(lister, events); };
  test::FakeButtons buttons(log);

  Fill fill;
  ::malloc_trim(0);
  const std::int64_t before = HeapBytesInUse();
  const double start = Now();
  auto browser = std::make_unique<browser::TemplateBrowser>(
      browser::BrowserContext{sink, host, shells, buttons, nullptr, 0, L"drw", [] {}, nullptr});
  browser->DirWalk1().SetRecursive(true);
  browser->PopulateTreeView(root, L"Templates");
  fill.seconds = Now() - start;
  fill.heapGrowth = HeapBytesInUse() - before;
  fill.nodes = browser->TreeNodes().Count();
  fill.reports = sink.reports.size();
  browser.reset();
  return fill;
}

// The walker stand-in's pair of walks alone, as the component makes them
// (folders, then files), its reports counted and dropped.
double WalksAlone(const fs::path& folder) {
  native::NativePathMap paths;
  paths.MapDrive(L'D', folder.parent_path());
  standins::NativeFolderLister lister(paths);
  struct Counter final : standins::ItemSink {
    std::size_t items = 0;
    void ItemFound(const std::wstring&, const std::wstring&, const std::wstring&) override { ++items; }
  } counter;
  ::malloc_trim(0);
  const double start = Now();
  standins::DirWalk walk(lister, counter);
  walk.SetRecursive(true);
  walk.SetWalkLimit(100);
  std::wstring root = L"D:\\" + FromUtf8(folder.filename().string());
  walk.Walk(standins::DirWalk::kModeFolders, L"*.", root);
  walk.Walk(standins::DirWalk::kModeFiles, L"*.*", root);
  return Now() - start;
}

struct Figures {
  fs::path folder;
  LibraryShape shape;
  double find = 1e300, walks = 1e300, fill = 1e300;
  double cold = 0;  // the process's first fill of the library
  // Each round's own ratios: measured seconds apart, they hold while the
  // machine's speed drifts from one round to the next.
  std::vector<double> walksPerFind, fillPerFind;
  std::vector<double> fills;  // each round's, for the rounds' own net cost
  std::int64_t heapGrowth = 0;
  std::size_t nodes = 0, reports = 0;
};

int Measure(const std::vector<fs::path>& folders, int repeat) {
  std::vector<Figures> all;
  for (const auto& folder : folders) {
    Figures f;
    f.folder = fs::absolute(folder);
    f.shape.templates = TemplatesOf(folder);
    if (f.shape.templates < 0) {
      std::fprintf(stderr, "%s: no library made by 'generate' there\n", folder.c_str());
      return 2;
    }
    Find(f.folder);  // warms the file system's caches
    all.push_back(f);
  }
  // Cold: each library's first fill in this process (the system's caches
  // warm, the process's heap and the walker's code not yet); the rounds after
  // it are warm.
  for (auto& f : all) f.cold = FillTree(f.folder).seconds;
  // The small libraries, over in a moment, are measured five times as often:
  // the machine's disturbances weigh most on them.
  for (int round = 0; round < repeat * kSmallRounds; ++round) {
    for (auto& f : all) {
      if (round >= repeat && f.shape.templates > kSmall) continue;
      const double find = Find(f.folder), walks = WalksAlone(f.folder);
      const Fill fill = FillTree(f.folder);
      f.find = std::min(f.find, find);
      f.walks = std::min(f.walks, walks);
      f.fill = std::min(f.fill, fill.seconds);
      f.walksPerFind.push_back(walks / find);
      f.fillPerFind.push_back(fill.seconds / find);
      f.fills.push_back(fill.seconds);
      if (round == 0 || fill.heapGrowth < f.heapGrowth) f.heapGrowth = fill.heapGrowth;
      f.nodes = fill.nodes;
      f.reports = fill.reports;
    }
  }
  // What the fill costs whatever the number of templates: that of the
  // library the Windows side takes for its fixed cost, when one was measured.
  double fixed = 0;
  const std::vector<double>* fixedFills = nullptr;
  for (const auto& f : all) {
    if (f.shape.templates == kFirstScreen) {
      fixed = f.fill;
      fixedFills = &f.fills;
    }
  }
  std::printf("%-40s %9s %7s %8s %8s %8s %8s %7s %7s %7s %8s %8s %9s %9s %9s %7s\n", "library (native)", "templates",
              "folders", "find_s", "walks_s", "cold_s", "fill_s", "walks/f", "cold/f", "fill/f", "walks/f~", "fill/f~",
              "fill_us/t", "net_us/t", "net_us/t~", "memory");
  Spread best, middles;
  for (const auto& f : all) {
    const std::size_t rootKey = 3 + f.folder.filename().string().size();  // "D:\" and the folder's name
    const double bytes = static_cast<double>(KeyAndTextCharacters(f.shape, rootKey)) * sizeof(wchar_t);
    const bool whole = f.nodes == static_cast<std::size_t>(f.shape.FoldersEntered() + f.shape.templates);
    if (f.shape.templates == kFirstScreen) {
      std::printf("%-40s %9d %7lld %8.3f %8.3f %8.3f %8.3f %7s %7s %7s %8s %8s %9s %9s %9s %7s  (the fixed cost)\n",
                  f.folder.filename().c_str(), static_cast<int>(kFirstScreen),
                  static_cast<long long>(f.shape.FoldersEntered()), f.find, f.walks, f.cold, f.fill, "-", "-", "-", "-",
                  "-", "-", "-", "-", "-");
      continue;
    }
    const auto templates = static_cast<double>(f.shape.templates);
    const double net = NetMicroseconds(f.fill, fixed, f.shape.templates);
    best.Add(net);
    const double middle = fixedFills ? MiddleNet(f.fills, *fixedFills, f.shape.templates) : 0;
    middles.Add(middle);
    std::printf("%-40s %9lld %7lld %8.3f %8.3f %8.3f %8.3f %7.2f %7.2f %7.2f %8.2f %8.2f %9.3f %9.3f %9.3f %7.2f%s%s\n",
                f.folder.filename().c_str(), static_cast<long long>(f.shape.templates),
                static_cast<long long>(f.shape.FoldersEntered()), f.find, f.walks, f.cold, f.fill, f.walks / f.find,
                f.cold / f.find, f.fill / f.find, Median(f.walksPerFind), Median(f.fillPerFind),
                f.fill * 1e6 / templates, net, middle, static_cast<double>(f.heapGrowth) / bytes,
                whole ? "" : "  (nodes missing)", f.reports == 0 ? "" : "  (failures reported)");
  }
  PrintFlat(best, middles);
  std::printf(
      "find: GNU find over the folder; walks: the walker stand-in's pair of walks alone; fill: the browser's "
      "PopulateTreeView over the walker stand-in, warm (net: what a "
      "template adds beyond the fixed cost); memory: heap growth with the filled tree over the bytes of the nodes' "
      "keys and texts; cold: the process's first fill of each library, after one find over it (the system's "
      "caches warm); best of each warm measure over the repeats that follow; walks/f~ and fill/f~: the middle of the "
      "rounds' own ratios, each round's measures "
      "taken seconds apart; net~: the middle of the rounds' own net cost, each with the fixed cost of its round.\n");
  return 0;
}

}  // namespace
}  // namespace kdr::bench

int main(int argc, char** argv) {
  using kdr::bench::fs::path;
  if (argc == 4 && std::string(argv[1]) == "generate") {
    return kdr::bench::Generate(path(argv[2]), std::atoll(argv[3]));
  }
  int repeat = 3;
  std::vector<path> folders;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      folders.emplace_back(argv[i]);
    }
  }
  if (folders.empty()) {
    std::fprintf(stderr,
                 "usage: kdr_library_bench generate <folder> <templates>\n"
                 "       kdr_library_bench [--repeat N] <folder>...\n");
    return 2;
  }
  return kdr::bench::Measure(folders, repeat);
}
