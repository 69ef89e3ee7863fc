// The generated template library that both library benchmarks measure: the
// same names natively and under Wine, so that one library on disk serves both.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace kdr::bench {

// Templates come twenty to a folder, folders a hundred to a group, under the
// library's root: <root>\Group000\Folder00000\Template0000000.kdr.
inline constexpr std::int64_t kTemplatesPerFolder = 20;
inline constexpr std::int64_t kFoldersPerGroup = 100;

// The smallest library whose first screen in the dialog is full (the root,
// its group and folder open, the folder's templates below): what Activate
// costs whatever the size of a library is measured on it.
inline constexpr std::int64_t kFirstScreen = kTemplatesPerFolder;

// Libraries up to this size are measured kSmallRounds times as often.
inline constexpr std::int64_t kSmall = 10'000;
inline constexpr int kSmallRounds = 5;

// The middle of a round's own figures (of the two middle ones, their mean):
// one slow or one lucky round does not move it.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// What a template adds beyond the fixed cost, in microseconds.
inline double NetMicroseconds(double seconds, double fixedSeconds, std::int64_t templates) {
  return (seconds - fixedSeconds) * 1e6 / static_cast<double>(templates - kFirstScreen);
}

// The same from a library's time in each round and the fixed cost's in the
// same round (a library measured in fewer rounds than the fixed cost is
// measured in the first ones): the middle of the rounds' own, which neither
// the number of rounds nor the machine's drift between them moves as they
// move the best.
inline double MiddleNet(const std::vector<double>& seconds, const std::vector<double>& fixedSeconds,
                        std::int64_t templates) {
  std::vector<double> nets;
  for (std::size_t round = 0; round < seconds.size() && round < fixedSeconds.size(); ++round) {
    nets.push_back(NetMicroseconds(seconds[round], fixedSeconds[round], templates));
  }
  return Median(nets);
}

// How flat a cost is over the libraries: the highest over the lowest.
struct Spread {
  double lowest = 1e300, highest = 0;
  void Add(double cost) {
    lowest = std::min(lowest, cost);
    highest = std::max(highest, cost);
  }
  double Ratio() const { return lowest > 0 && highest > 0 ? highest / lowest : 0.0; }
};

// The last line of both tables: how flat the cost per template is, of the
// best times and of the rounds' own.
inline void PrintFlat(const Spread& best, const Spread& middle) {
  if (best.highest > 0) {
    std::printf("cost per template (net), highest over lowest: %.2f; of the rounds' own (net~): %.2f\n", best.Ratio(),
                middle.Ratio());
  }
}

struct LibraryShape {
  std::int64_t templates = 0;

  std::int64_t Folders() const { return (templates + kTemplatesPerFolder - 1) / kTemplatesPerFolder; }
  std::int64_t Groups() const { return (Folders() + kFoldersPerGroup - 1) / kFoldersPerGroup; }
  // Every folder the walker enters: the root, the groups and the folders.
  std::int64_t FoldersEntered() const { return 1 + Groups() + Folders(); }
};

inline std::wstring Numbered(const wchar_t* format, std::int64_t n) {
  wchar_t text[32] = {};
  std::swprintf(text, 32, format, static_cast<long long>(n));
  return text;
}
inline std::wstring GroupName(std::int64_t group) { return Numbered(L"Group%03lld", group); }
inline std::wstring FolderName(std::int64_t folder) { return Numbered(L"Folder%05lld", folder); }
inline std::wstring TemplateName(std::int64_t t) { return Numbered(L"Template%07lld.kdr", t); }

// The path of a folder relative to the root, with the separator given.
inline std::wstring FolderPath(std::int64_t folder, wchar_t separator) {
  return GroupName(folder / kFoldersPerGroup) + separator + FolderName(folder);
}

// The characters of the keys and texts of the nodes that the tree holds for
// the library at rootKey (whose own text is not counted): each group, folder
// and template node has its path as key and its name as text.
inline std::int64_t KeyAndTextCharacters(const LibraryShape& shape, std::size_t rootKey) {
  const auto root = static_cast<std::int64_t>(rootKey);
  std::int64_t total = root;
  const std::int64_t group = 8, folder = 11, file = 19;  // the names' lengths
  total += shape.Groups() * ((root + 1 + group) + group);
  total += shape.Folders() * ((root + 1 + group + 1 + folder) + folder);
  total += shape.templates * ((root + 1 + group + 1 + folder + 1 + file) + file);
  return total;
}

}  // namespace kdr::bench
