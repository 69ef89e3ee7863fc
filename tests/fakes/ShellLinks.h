// Shell link files for the tests: a builder that lays out each part byte for
// byte as the format gives it, the real shortcut files in tests/data, and a
// model of how the platform's parser (Wine's, which the Windows tests run on)
// reads a file, which says where it would read or write outside what it was
// given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kdr::test {

using LinkBytes = std::vector<std::uint8_t>;

namespace link {

inline constexpr std::uint32_t kHasIdList = 0x1;
inline constexpr std::uint32_t kHasLinkInfo = 0x2;
inline constexpr std::uint32_t kHasName = 0x4;
inline constexpr std::uint32_t kHasRelativePath = 0x8;
inline constexpr std::uint32_t kHasWorkingDir = 0x10;
inline constexpr std::uint32_t kHasArguments = 0x20;
inline constexpr std::uint32_t kHasIconLocation = 0x40;
inline constexpr std::uint32_t kIsUnicode = 0x80;
inline constexpr std::uint32_t kHasLogo3Id = 0x800;  // read by Wine as a block of two paths after the texts
inline constexpr std::uint32_t kHasDarwinId = 0x1000;

inline void Put16(LinkBytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void Put32(LinkBytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
inline void Set32(LinkBytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void Set16(LinkBytes& bytes, std::size_t at, std::uint32_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}
inline std::uint32_t Get32(const LinkBytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}
inline void Append(LinkBytes& out, const LinkBytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Text as its bytes: narrow (one byte a character) or UTF-16LE, with a NUL
// when asked.
inline LinkBytes Narrow(const std::string& text, bool nul = true) {
  LinkBytes out(text.begin(), text.end());
  if (nul) out.push_back(0);
  return out;
}
inline LinkBytes Wide(const std::string& text, bool nul = true) {
  LinkBytes out;
  for (const char c : text) Put16(out, static_cast<std::uint8_t>(c));
  if (nul) Put16(out, 0);
  return out;
}

// An item list: each item's data after its two-byte size, then the terminal.
inline LinkBytes Items(const std::vector<LinkBytes>& items) {
  LinkBytes out;
  for (const auto& item : items) {
    Put16(out, static_cast<std::uint32_t>(item.size() + 2));
    Append(out, item);
  }
  Put16(out, 0);
  return out;
}
// A computer, a drive and one file, as the shell's items roughly are.
inline LinkBytes TypicalItems() {
  LinkBytes computer{0x1F, 0x50, 0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69,
                     0x10, 0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
  LinkBytes drive = Narrow("/C:\\");
  drive.resize(23, 0);
  LinkBytes file{0x32, 0x00};
  Append(file, Narrow("Letter.kdr"));
  return Items({computer, drive, file});
}

// LinkInfo with a volume and a local base path, narrow (and wide when
// asked), and the common path suffix.
struct LocalInfo {
  std::string base = "C:\\Templates\\Letter.kdr";
  std::string suffix;
  std::string label = "DATA";
  bool wide = false;
};
inline LinkBytes LinkInfo(const LocalInfo& info) {
  const std::uint32_t header = info.wide ? 0x24 : 0x1C;
  LinkBytes volume;
  Put32(volume, 0);  // size, set below
  Put32(volume, 3);  // a fixed drive
  Put32(volume, 0x1234ABCD);
  Put32(volume, 0x10);
  Append(volume, Narrow(info.label));
  Set32(volume, 0, static_cast<std::uint32_t>(volume.size()));
  const LinkBytes base = Narrow(info.base);
  const LinkBytes suffix = Narrow(info.suffix);
  const LinkBytes wideBase = Wide(info.base);
  const LinkBytes wideSuffix = Wide(info.suffix);
  const std::uint32_t volumeAt = header;
  const auto baseAt = static_cast<std::uint32_t>(volumeAt + volume.size());
  const auto suffixAt = static_cast<std::uint32_t>(baseAt + base.size());
  const auto wideBaseAt = static_cast<std::uint32_t>(suffixAt + suffix.size());
  const auto wideSuffixAt = static_cast<std::uint32_t>(wideBaseAt + wideBase.size());
  LinkBytes out;
  Put32(out, 0);  // size, set below
  Put32(out, header);
  Put32(out, 1);
  Put32(out, volumeAt);
  Put32(out, baseAt);
  Put32(out, 0);
  Put32(out, suffixAt);
  if (info.wide) {
    Put32(out, wideBaseAt);
    Put32(out, wideSuffixAt);
  }
  Append(out, volume);
  Append(out, base);
  Append(out, suffix);
  if (info.wide) {
    Append(out, wideBase);
    Append(out, wideSuffix);
  }
  Set32(out, 0, static_cast<std::uint32_t>(out.size()));
  return out;
}
// LinkInfo of a share: the network link with its net name and a device,
// and the suffix below the share.
inline LinkBytes NetworkInfo(const std::string& share, const std::string& device, const std::string& suffix) {
  LinkBytes network;
  Put32(network, 0);    // size, set below
  Put32(network, 0x3);  // a valid device and provider type
  Put32(network, 0x14);
  Put32(network, 0);  // the device's offset, set below
  Put32(network, 0x00020000);
  Append(network, Narrow(share));
  Set32(network, 12, static_cast<std::uint32_t>(network.size()));
  Append(network, Narrow(device));
  Set32(network, 0, static_cast<std::uint32_t>(network.size()));
  LinkBytes out;
  Put32(out, 0);
  Put32(out, 0x1C);
  Put32(out, 2);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0x1C);
  Put32(out, static_cast<std::uint32_t>(0x1C + network.size()));
  Append(out, network);
  Append(out, Narrow(suffix));
  Set32(out, 0, static_cast<std::uint32_t>(out.size()));
  return out;
}

// One extra data block: its size, its signature and its data.
inline LinkBytes Block(std::uint32_t signature, const LinkBytes& data) {
  LinkBytes out;
  Put32(out, static_cast<std::uint32_t>(8 + data.size()));
  Put32(out, signature);
  Append(out, data);
  return out;
}
// A block of two paths (environment, Darwin, icon), each field NUL-padded.
inline LinkBytes PathPair(std::uint32_t signature, const std::string& path) {
  LinkBytes narrow = Narrow(path);
  narrow.resize(260, 0);
  LinkBytes wide = Wide(path);
  wide.resize(520, 0);
  Append(narrow, wide);
  return Block(signature, narrow);
}
inline LinkBytes Zeros(std::size_t n) { return LinkBytes(n, 0); }
// A property store of one storage with one value named by number.
inline LinkBytes PropertyStore() {
  LinkBytes storage;
  Put32(storage, 0);  // size, set below
  Put32(storage, 0x53505331);
  Append(storage, {0x9F, 0x4C, 0x2D, 0x64, 0x8E, 0x5A, 0x41, 0x4E, 0xA6, 0x5C, 0x91, 0x4D, 0x2D, 0x8D, 0x6D, 0x3A});
  Put32(storage, 4 + 4 + 1 + 8);  // a value: size, id, reserved, an unsigned integer
  Put32(storage, 5);
  storage.push_back(0);
  Put32(storage, 0x13);  // VT_UI4 and its padding
  Put32(storage, 42);
  Put32(storage, 0);  // the values' end
  Set32(storage, 0, static_cast<std::uint32_t>(storage.size()));
  Put32(storage, 0);  // the storages' end
  return Block(0xA0000009, storage);
}

// A whole file: its flags follow from the parts given.
struct Link {
  std::uint32_t extraFlags = 0;
  std::optional<LinkBytes> items;  // the item list, terminal included
  std::optional<LinkBytes> info;
  bool unicode = true;
  std::optional<std::string> name, relativePath, workingDir, arguments, iconLocation;
  std::vector<LinkBytes> blocks;
  bool terminal = true;

  LinkBytes Build() const {
    std::uint32_t flags = extraFlags | (unicode ? kIsUnicode : 0);
    if (items) flags |= kHasIdList;
    if (info) flags |= kHasLinkInfo;
    const std::pair<const std::optional<std::string>*, std::uint32_t> texts[] = {{&name, kHasName},
                                                                                 {&relativePath, kHasRelativePath},
                                                                                 {&workingDir, kHasWorkingDir},
                                                                                 {&arguments, kHasArguments},
                                                                                 {&iconLocation, kHasIconLocation}};
    for (const auto& [text, flag] : texts) {
      if (*text) flags |= flag;
    }
    LinkBytes out;
    Put32(out, 0x4C);
    Append(out, {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46});
    Put32(out, flags);
    Put32(out, 0x20);  // the target's attributes: an archive
    Append(out, Zeros(24));
    Put32(out, 1234);  // its size
    Put32(out, 0);     // icon index
    Put32(out, 1);     // shown normally
    Append(out, Zeros(12));
    if (items) {
      Put16(out, static_cast<std::uint32_t>(items->size()));
      Append(out, *items);
    }
    if (info) Append(out, *info);
    for (const auto& [text, flag] : texts) {
      if (!*text) continue;
      Put16(out, static_cast<std::uint32_t>((*text)->size()));
      Append(out, unicode ? Wide(**text, false) : Narrow(**text, false));
    }
    for (const auto& block : blocks) Append(out, block);
    if (terminal) Put32(out, 0);
    return out;
  }
};

}  // namespace link

// ---- The real shortcut files ----------------------------------------------------

// Made under Wine through IShellLink and kept as they came out: to a
// template, to a folder, to a template since removed, and one with every
// text the shell writes.
inline std::vector<std::string> RealShortcutNames() { return {"template", "folder", "missing", "everything"}; }

#ifdef KDR_TEST_DATA
inline LinkBytes ReadRealShortcut(const std::string& name) {
  std::ifstream in(std::filesystem::path(KDR_TEST_DATA) / "shortcuts" / (name + ".lnk"), std::ios::binary);
  return LinkBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

// ---- Shortcuts that take a parser down ---------------------------------------------

// What the platform's parser reads or writes outside of (see the model
// below): the relative path of 600 characters that it joins to the link's
// folder on its stack, and its kin.
struct HostileShortcut {
  std::string name;
  LinkBytes bytes;
};
inline std::vector<HostileShortcut> HostileShortcuts() {
  using namespace link;
  std::vector<HostileShortcut> out;
  {
    Link l;
    l.relativePath = std::string(600, 'A');
    out.push_back({"a relative path of 600 characters", l.Build()});
  }
  {
    Link l;
    l.relativePath = std::string(259, 'A');
    l.workingDir = std::string(400, 'W');
    out.push_back({"a working folder of 400", l.Build()});
  }
  {
    Link l;
    l.info = LinkInfo({});
    LinkBytes bytes = l.Build();
    Set32(bytes, 0x4C, 2);
    out.push_back({"LinkInfo of two bytes", bytes});
  }
  {
    Link l;
    l.items = TypicalItems();
    l.items->resize(l.items->size() - 2);
    l.terminal = false;
    out.push_back({"an item list without its end", l.Build()});
  }
  {
    Link l;
    l.extraFlags = kHasDarwinId;
    LinkBytes block = PathPair(0xA0000006, "x");
    std::fill(block.begin() + 8 + 260, block.end(), std::uint8_t{'y'});
    l.blocks = {block};
    out.push_back({"an advertised path without its end", l.Build()});
  }
  return out;
}

// ---- The platform's parser, as a model ----------------------------------------------

// Where the parser of Wine 8 (shell32's shell link, loaded from a file, then
// asked for its path) would read or write outside what it holds, for a
// shortcut whose own path is at most the classic path limit less one: a
// reason, or none when it reads the file safely (or rejects it safely).
// Written from how that parser reads, step by step, not from the format.
inline std::optional<std::string> PlatformWouldChoke(const LinkBytes& file) {
  const std::size_t size = file.size();
  const auto has = [&](std::size_t at, std::size_t n) { return at <= size && n <= size - at; };
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | (file[at + 1] << 8)); };
  const auto u32 = [&](std::size_t at) { return link::Get32(file, at); };
  if (!has(0, 0x4C) || u32(0) != 0x4C) return std::nullopt;
  const LinkBytes shellLink{0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  if (!std::equal(shellLink.begin(), shellLink.end(), file.begin() + 4)) return std::nullopt;
  const std::uint32_t flags = u32(20);
  std::size_t at = 0x4C;

  if (flags & link::kHasIdList) {
    if (!has(at, 2)) return std::nullopt;
    const std::size_t length = u16(at);
    at += 2;
    // The list is read into a block of its size (what the file lacks stays
    // unset), then walked item by item, each item's first data byte read.
    const std::size_t got = std::min(length, size - at);
    for (std::size_t item = 0; length != 0;) {
      if (item + 2 > length) return "the item list is walked past its block";
      if (item + 2 > got) return "the item list is walked over bytes never read";
      const std::size_t cb = u16(at + item);
      if (cb == 0) break;
      if (item + 3 > length) return "an item's kind is read past the list's block";
      if (item + 3 > got) return "an item's kind is read from a byte never read";
      item += cb;
    }
    at += got;
  }

  bool localPath = false;
  if (flags & link::kHasLinkInfo) {
    if (!has(at, 4)) return std::nullopt;
    const std::uint32_t total = u32(at);
    if (total < 4) return "LinkInfo's size is written into a block smaller than it";
    if (!has(at, total)) return std::nullopt;  // read short: rejected
    if (total >= 0x1C) {
      const std::size_t base = at;
      const std::uint32_t volume = u32(base + 12);
      // The test of the volume's place adds in 32 bits.
      if (volume != 0 && static_cast<std::uint32_t>(volume + 16) <= total) {
        if (std::uint64_t{volume} + 16 > total) return "the volume is read past LinkInfo";
        const std::uint32_t volumeSize = u32(base + volume);
        const std::uint32_t label = u32(base + volume + 12);
        if (label != 0 && volumeSize > label && std::uint64_t{volume} + volumeSize > total) {
          return "the volume label is read past LinkInfo";
        }
      }
      const std::uint32_t local = u32(base + 16);
      localPath = local != 0 && local < total;
      at += total;
    } else {
      return std::nullopt;  // rejected
    }
  }

  const bool unicode = (flags & link::kIsUnicode) != 0;
  std::optional<std::size_t> relative, workingDir;
  for (const std::uint32_t flag :
       {link::kHasName, link::kHasRelativePath, link::kHasWorkingDir, link::kHasArguments, link::kHasIconLocation}) {
    if ((flags & flag) == 0) continue;
    if (!has(at, 2)) return std::nullopt;
    const std::uint32_t count = u16(at);
    // The byte count of a wide text is reckoned in 16 bits.
    const std::size_t bytes = unicode ? (count * 2) & 0xFFFF : count;
    at += 2;
    if (!has(at, bytes)) return std::nullopt;
    const std::size_t chars = unicode ? bytes / 2 : bytes;
    if (flag == link::kHasRelativePath) relative = chars;
    if (flag == link::kHasWorkingDir) workingDir = chars;
    at += bytes;
  }

  // Advertised shortcuts: a block of two paths after the texts, its wide
  // path copied up to its NUL.
  for (const std::uint32_t flag : {link::kHasLogo3Id, link::kHasDarwinId}) {
    if ((flags & flag) == 0) continue;
    if (!has(at, 0x314) || u32(at) != 0x314 || (u32(at + 4) & 0xFFFF0000) != 0xA0000000) return std::nullopt;
    bool ended = false;
    for (std::size_t i = at + 8 + 260; i + 1 < at + 0x314; i += 2) ended = ended || (file[i] == 0 && file[i + 1] == 0);
    if (!ended) return "an advertised shortcut's wide path is copied past its block";
    at += 0x314;
  }

  // Without a local path, the relative path is joined to the folder of the
  // link (at most 258 characters and its backslash here) in a buffer of 520,
  // and else to the working folder; the result is copied into 520 as well.
  if (!localPath && relative) {
    if (258 + *relative + 1 > 520) return "the relative path overflows the link's folder's buffer";
    if (workingDir && *workingDir + 1 + *relative + 1 > 520) return "the relative path overflows the working folder's";
    if (*relative + 1 > 520) return "the relative path overflows the result's buffer";
  }
  return std::nullopt;
}

}  // namespace kdr::test
