// The strict reader of shell link files.
#include "base/ShellLinkCheck.h"

#include "base/Failure.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kdr {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 0x4C;
constexpr std::array<std::uint8_t, 16> kShellLinkClass = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// The property set whose values are named by strings, not numbers.
constexpr std::array<std::uint8_t, 16> kNamedPropertySet = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                            0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

// Link flags.
constexpr std::uint32_t kHasIdList = 0x1;
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kHasName = 0x4;
constexpr std::uint32_t kHasRelativePath = 0x8;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kUndefinedFlags = 0xF0000000;  // no version of the shell writes these

// LinkInfo.
constexpr std::size_t kLinkInfoHeader = 0x1C;
constexpr std::size_t kLinkInfoWideHeader = 0x24;  // with the wide offsets
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kNetworkRelativeLinkAndPathSuffix = 0x2;
constexpr std::uint32_t kValidDevice = 0x1;

// Extra data blocks: signature and the size of those whose size is fixed.
constexpr std::uint32_t kEnvironmentBlock = 0xA0000001;
constexpr std::uint32_t kConsoleBlock = 0xA0000002;
constexpr std::uint32_t kTrackerBlock = 0xA0000003;
constexpr std::uint32_t kConsoleCodePageBlock = 0xA0000004;
constexpr std::uint32_t kSpecialFolderBlock = 0xA0000005;
constexpr std::uint32_t kDarwinBlock = 0xA0000006;
constexpr std::uint32_t kIconEnvironmentBlock = 0xA0000007;
constexpr std::uint32_t kShimBlock = 0xA0000008;
constexpr std::uint32_t kPropertyStoreBlock = 0xA0000009;
constexpr std::uint32_t kKnownFolderBlock = 0xA000000B;
constexpr std::uint32_t kVistaIdListBlock = 0xA000000C;
// A block of two paths, narrow then wide, each of MAX_PATH units.
constexpr std::size_t kPathPairBlock = 0x314;
constexpr std::size_t kPathPairNarrow = 8;
constexpr std::size_t kPathPairWide = 8 + 260;
constexpr std::uint32_t kPropertyStorageVersion = 0x53505331;  // "1SPS"

bool Has(Bytes b, std::size_t at, std::size_t n) { return at <= b.size() && n <= b.size() - at; }

std::uint16_t U16(Bytes b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (static_cast<unsigned>(b[at + 1]) << 8));
}

std::uint32_t U32(Bytes b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The length in units (1 or 2 bytes) of the NUL-terminated text at `at`,
// when its NUL lies inside b.
std::optional<std::size_t> TextAt(Bytes b, std::size_t at, std::size_t unit) {
  std::size_t length = 0;
  for (std::size_t i = at; Has(b, i, unit); i += unit, ++length) {
    if (b[i] == 0 && (unit == 1 || b[i + 1] == 0)) return length;
  }
  return std::nullopt;
}

// A path-like text at offset `at` of a part whose own fields end at `fields`.
std::optional<std::size_t> PathAt(Bytes part, std::uint32_t at, std::size_t fields, std::size_t unit) {
  if (at < fields || at >= part.size()) return std::nullopt;
  const auto length = TextAt(part, at, unit);
  if (!length || *length > kMaxLinkPathChars) return std::nullopt;
  return length;
}

// An item list: items of at least their own size field, each inside the
// list, ended by the two-byte terminal exactly at the list's end.
bool ItemList(Bytes list) {
  std::size_t at = 0;
  while (Has(list, at, 2)) {
    const std::uint16_t size = U16(list, at);
    if (size == 0) return at + 2 == list.size();
    if (size < 2 || !Has(list, at, size)) return false;
    at += size;
  }
  return false;
}

bool VolumeId(Bytes rest) {
  if (!Has(rest, 0, 4)) return false;
  const std::uint32_t size = U32(rest, 0);
  if (size <= 0x10 || size > rest.size()) return false;
  const Bytes volume = rest.first(size);
  const std::uint32_t label = U32(volume, 12);
  if (label == 0x14) {
    if (size < 0x14) return false;
    return PathAt(volume, U32(volume, 0x10), 0x14, 2).has_value();
  }
  return PathAt(volume, label, 0x10, 1).has_value();
}

// CommonNetworkRelativeLink: its net name (the share), and its device name
// when it says it has one; the length of the narrow and the wide net name.
struct NetNames {
  std::size_t narrow = 0;
  std::optional<std::size_t> wide;
};
std::optional<NetNames> NetworkLink(Bytes rest) {
  if (!Has(rest, 0, 4)) return std::nullopt;
  const std::uint32_t size = U32(rest, 0);
  if (size < 0x14 || size > rest.size()) return std::nullopt;
  const Bytes link = rest.first(size);
  const bool device = (U32(link, 4) & kValidDevice) != 0;
  const std::uint32_t netName = U32(link, 8);
  const std::uint32_t deviceName = U32(link, 12);
  const bool wide = netName > 0x14;
  const std::size_t fields = wide ? 0x1C : 0x14;
  if (wide && size < 0x1C) return std::nullopt;
  NetNames names;
  const auto narrowName = PathAt(link, netName, fields, 1);
  if (!narrowName) return std::nullopt;
  names.narrow = *narrowName;
  if (device ? !PathAt(link, deviceName, fields, 1) : deviceName != 0) return std::nullopt;
  if (wide) {
    names.wide = PathAt(link, U32(link, 0x14), fields, 2);
    if (!names.wide) return std::nullopt;
    const std::uint32_t wideDevice = U32(link, 0x18);
    if (device ? !PathAt(link, wideDevice, fields, 2) : wideDevice != 0) return std::nullopt;
  }
  return names;
}

// A base path and the common suffix after it make one classic path.
bool FitsOnePath(std::size_t base, std::size_t suffix) {
  return base + (suffix > 0 ? 1 : 0) + suffix <= kMaxLinkPathChars;
}

bool LinkInfo(Bytes info) {
  const std::uint32_t header = U32(info, 4);
  if (header != kLinkInfoHeader && (header < kLinkInfoWideHeader || header > info.size())) return false;
  const bool wide = header >= kLinkInfoWideHeader;
  const std::uint32_t flags = U32(info, 8);
  const std::uint32_t volume = U32(info, 12);
  const std::uint32_t localBase = U32(info, 16);
  const std::uint32_t network = U32(info, 20);
  const std::uint32_t wideLocalBase = wide ? U32(info, 0x1C) : 0;

  const auto suffix = PathAt(info, U32(info, 24), header, 1);
  if (!suffix) return false;
  std::optional<std::size_t> wideSuffix;
  if (wide) {
    wideSuffix = PathAt(info, U32(info, 0x20), header, 2);
    if (!wideSuffix) return false;
  }

  // An offset of a part the flags leave out is zero (a parser may read it
  // whatever the flags say).
  if ((flags & kVolumeIdAndLocalBasePath) != 0) {
    if (volume < header || volume >= info.size() || !VolumeId(info.subspan(volume))) return false;
    const auto base = PathAt(info, localBase, header, 1);
    if (!base || !FitsOnePath(*base, *suffix)) return false;
    if (wide) {
      const auto wideBase = PathAt(info, wideLocalBase, header, 2);
      if (!wideBase || !FitsOnePath(*wideBase, *wideSuffix)) return false;
    }
  } else if (volume != 0 || localBase != 0 || wideLocalBase != 0) {
    return false;
  }

  if ((flags & kNetworkRelativeLinkAndPathSuffix) != 0) {
    if (network < header || network >= info.size()) return false;
    const auto names = NetworkLink(info.subspan(network));
    if (!names || !FitsOnePath(names->narrow, *suffix)) return false;
    if (names->wide && wide && !FitsOnePath(*names->wide, *wideSuffix)) return false;
  } else if (network != 0) {
    return false;
  }
  return true;
}

// The serialized property storages: each with its version and a list of
// values inside it ended by an empty value; the list of storages ended by an
// empty storage, inside the block.
bool PropertyStore(Bytes data) {
  std::size_t at = 0;
  while (Has(data, at, 4)) {
    const std::uint32_t size = U32(data, at);
    if (size == 0) return true;
    if (size < 24 + 4 || !Has(data, at, size)) return false;
    const Bytes storage = data.subspan(at, size);
    if (U32(storage, 4) != kPropertyStorageVersion) return false;
    const bool named = std::equal(kNamedPropertySet.begin(), kNamedPropertySet.end(), storage.begin() + 8);
    std::size_t value = 24;
    for (;;) {
      if (!Has(storage, value, 4)) return false;
      const std::uint32_t valueSize = U32(storage, value);
      if (valueSize == 0) break;
      // The size, a name's size or a number, a reserved byte.
      if (valueSize < 9 || !Has(storage, value, valueSize)) return false;
      if (named && U32(storage, value + 4) > valueSize - 9) return false;
      value += valueSize;
    }
    at += size;
  }
  return false;
}

bool ExtraBlock(Bytes block, std::optional<Bytes> idList) {
  const std::size_t size = block.size();
  // The item lists' split points lie inside the target's item list.
  const auto inIdList = [&](std::size_t offsetField) {
    return idList.has_value() && U32(block, offsetField) <= idList->size();
  };
  bool sound = true;
  switch (U32(block, 4)) {
    case kEnvironmentBlock:
    case kDarwinBlock:
    case kIconEnvironmentBlock:
      sound = size == kPathPairBlock;
      break;
    case kConsoleBlock:
      sound = size == 0xCC;
      break;
    case kTrackerBlock:
      sound = size == 0x60 && U32(block, 8) == 0x58;
      break;
    case kConsoleCodePageBlock:
      sound = size == 0x0C;
      break;
    case kSpecialFolderBlock:
      sound = size == 0x10 && inIdList(12);
      break;
    case kShimBlock:
      sound = size >= 0x88;
      break;
    case kPropertyStoreBlock:
      sound = size >= 0x0C && PropertyStore(block.subspan(8));
      break;
    case kKnownFolderBlock:
      sound = size == 0x1C && inIdList(24);
      break;
    case kVistaIdListBlock:
      sound = size >= 0x0A && ItemList(block.subspan(8));
      break;
    default:
      break;  // a block of its own kind: the parsers pass over it by its size
  }
  // A block of two paths, whatever its signature says, is read as one by a
  // parser that knows only the size: both its texts end inside it.
  if (sound && size == kPathPairBlock) {
    sound = TextAt(block.subspan(kPathPairNarrow, 260), 0, 1).has_value() &&
            TextAt(block.subspan(kPathPairWide, 520), 0, 2).has_value();
  }
  return sound;
}

}  // namespace

ShellLinkFault CheckShellLink(std::span<const std::uint8_t> file) noexcept {
  if (file.size() > kMaxShellLinkBytes) return ShellLinkFault::kSize;
  if (file.size() < kHeaderSize || U32(file, 0) != kHeaderSize ||
      !std::equal(kShellLinkClass.begin(), kShellLinkClass.end(), file.begin() + 4)) {
    return ShellLinkFault::kHeader;
  }
  const std::uint32_t flags = U32(file, 20);
  if ((flags & kUndefinedFlags) != 0) return ShellLinkFault::kHeader;
  std::size_t at = kHeaderSize;

  std::optional<Bytes> idList;
  if ((flags & kHasIdList) != 0) {
    if (!Has(file, at, 2)) return ShellLinkFault::kIdList;
    const std::uint16_t size = U16(file, at);
    at += 2;
    if (!Has(file, at, size) || !ItemList(file.subspan(at, size))) return ShellLinkFault::kIdList;
    idList = file.subspan(at, size);
    at += size;
  }

  if ((flags & kHasLinkInfo) != 0) {
    if (!Has(file, at, 4)) return ShellLinkFault::kLinkInfo;
    const std::uint32_t size = U32(file, at);
    if (size < kLinkInfoHeader || !Has(file, at, size) || !LinkInfo(file.subspan(at, size))) {
      return ShellLinkFault::kLinkInfo;
    }
    at += size;
  }

  struct Text {
    std::uint32_t flag;
    std::size_t limit;
  };
  constexpr Text kTexts[] = {{kHasName, kMaxLinkDescriptionChars},
                             {kHasRelativePath, kMaxLinkPathChars},
                             {kHasWorkingDir, kMaxLinkPathChars},
                             {kHasArguments, kMaxLinkArgumentChars},
                             {kHasIconLocation, kMaxLinkPathChars}};
  const std::size_t unit = (flags & kIsUnicode) != 0 ? 2 : 1;
  for (const Text& text : kTexts) {
    if ((flags & text.flag) == 0) continue;
    if (!Has(file, at, 2)) return ShellLinkFault::kStringData;
    const std::size_t count = U16(file, at);
    if (count > text.limit || !Has(file, at + 2, count * unit)) return ShellLinkFault::kStringData;
    at += 2 + count * unit;
  }

  while (Has(file, at, 4)) {
    const std::uint32_t size = U32(file, at);
    if (size < 4) return ShellLinkFault::kNone;  // the terminal block
    if (size < 8 || !Has(file, at, size) || !ExtraBlock(file.subspan(at, size), idList)) {
      return ShellLinkFault::kExtraData;
    }
    at += size;
  }
  return ShellLinkFault::kExtraData;
}

std::vector<std::uint8_t> ReadShellLink(std::uint64_t size, const ShellLinkSource& source) {
  if (size > kMaxShellLinkBytes) Raise(err::kInvalidFileFormat);
  // Room for one byte more than the size said, to see a file that grows
  // while it is read; one that shrinks ends short.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t room = bytes.size() - got;
    const std::size_t n = source(bytes.data() + got, room);
    if (n == 0) break;
    if (n > room) Raise(err::kInvalidFileFormat);  // a source that wrote past its room
    got += n;
  }
  if (got != size) Raise(err::kInvalidFileFormat);
  bytes.pop_back();
  if (CheckShellLink(bytes) != ShellLinkFault::kNone) Raise(err::kInvalidFileFormat);
  return bytes;
}

}  // namespace kdr
