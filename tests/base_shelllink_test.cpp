// The strict reader of shell link files: real shortcuts and every part the
// format has pass; what a parser would read outside of, or overflow on, is
// refused; and shortcuts mutated at random never get past it with anything
// the platform's parser would choke on (run under the address sanitizer
// natively, where a read outside the input stops the test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/ShellLinkCheck.h"
#include "fakes/ShellLinks.h"

namespace kdr::test {
namespace {

using link::Link;
using Fault = ShellLinkFault;

// The reader over a copy of exactly the bytes given: a read past them is a
// read past a heap block.
Fault Check(const LinkBytes& bytes) {
  // The block is as long as the input, so the address sanitizer stops a read of even one byte past
  // the end, where a vector might still own spare capacity. Empty input gets a block of one byte,
  // but the span built below is still zero long, so the reader may not touch that byte either.
  const auto copy = std::make_unique<std::uint8_t[]>(bytes.size() + (bytes.empty() ? 1 : 0));
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return CheckShellLink(std::span<const std::uint8_t>(copy.get(), bytes.size()));
}

// Two hex digits per byte with nothing between them, so that the bytes of a failing case can be
// copied out of the test's output and rebuilt. The buffer of four holds the two digits and the NUL
// that snprintf adds.
std::string Hex(const LinkBytes& bytes) {
  std::string out;
  char two[4];
  for (const std::uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// A shortcut to a template as the shell writes one: items, a local path, and
// the texts.
Link Typical() {
  Link l;
  l.items = link::TypicalItems();
  l.info = link::LinkInfo({});
  l.name = "The letter";
  l.relativePath = ".\\Letter.kdr";
  l.workingDir = "C:\\Templates";
  return l;
}

// A shortcut that only the relative path leads to: what the parser joins to
// the link's folder.
Link RelativeOnly(std::size_t length) {
  Link l;
  l.relativePath = std::string(length, 'a');
  return l;
}

// Holds the strict reader and the model of the platform's parser to the same answer on sound
// files. The size has to be more than the 0x4C bytes of the header, so a file cut down to its
// header cannot stand in for a real shortcut.
TEST(ShellLinkCheck, RealShortcutsPass) {
  for (const auto& name : RealShortcutNames()) {
    SCOPED_TRACE(name);
    const LinkBytes bytes = ReadRealShortcut(name);
    ASSERT_GT(bytes.size(), 0x4Cu);
    EXPECT_EQ(Check(bytes), Fault::kNone);
    EXPECT_FALSE(PlatformWouldChoke(bytes));
  }
}

// The read of a shortcut file whose size was told before it: the bytes of
// that size and no more, or 321 when the file is not what its size said by
// the end of the read; the strict reader sees everything that is handed on.
TEST(ShellLinkRead, GivesTheBytesOfTheToldSizeOrRefusesAFileThatChangedWhileRead) {
  // The cases differ from this one real file in a single respect each: a byte more, a byte less,
  // another told size or a changed header. A wrong answer therefore points at the rule that the
  // case is named after.
  const LinkBytes real = ReadRealShortcut("template");
  LinkBytes grown = real;
  grown.push_back(0);
  LinkBytes refused = real;
  refused[0] = 0x4D;  // no header size a shortcut has
  struct Case {
    const char* name;
    std::uint64_t told;   // the size told before the read
    LinkBytes file;       // what the reads find, one after another
    std::size_t piece;    // the most one read gives
    bool endless;         // the file goes on growing while it is read (by 64 KiB)
    std::int32_t number;  // 0: the file's bytes come back
  };
  // The size before any change. The grown and shrunk cases are told this size too, which is what
  // makes the told size disagree with what the reads find.
  const std::uint64_t size = real.size();
  const Case cases[] = {
      {"read at once", size, real, real.size() + 1, false, 0},
      {"read a byte at a time", size, real, 1, false, 0},
      {"grown by a byte", size, grown, real.size() + 1, false, err::kInvalidFileFormat},
      {"grown by a byte, read by pieces", size, grown, 7, false, err::kInvalidFileFormat},
      {"growing without end", size, real, 4096, true, err::kInvalidFileFormat},
      {"shrunk by a byte", size, LinkBytes(real.begin(), real.end() - 1), 4096, false, err::kInvalidFileFormat},
      {"told a size past any shortcut", kMaxShellLinkBytes + 1, real, 4096, false, err::kInvalidFileFormat},
      {"refused by the strict reader", size, refused, 4096, false, err::kInvalidFileFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t at = 0;
    // The endless case has 65,536 bytes more to give than the file holds. That is finite, so a
    // reader that failed to stop would still end, and the check on `at` below would show how far
    // it went.
    const std::size_t end = c.file.size() + (c.endless ? 65536 : 0);
    // A source gives at most `room` bytes a call and may give fewer; here `piece` sets how few. It
    // returns 0 once `at` reaches `end`, which is how the reader learns that the file is over.
    // Bytes past the stored file come back as zeros.
    const ShellLinkSource source = [&](std::uint8_t* into, std::size_t room) {
      const std::size_t n = std::min({c.piece, room, end - at});
      for (std::size_t i = 0; i < n; ++i, ++at) into[i] = at < c.file.size() ? c.file[at] : 0;
      return n;
    };
    // Both keep their first values on one of the two paths: the number stays 0 when nothing is
    // thrown, and `read` stays empty when the read throws. The two checks below then cover success
    // and refusal without a branch.
    std::int32_t number = 0;
    LinkBytes read;
    try {
      read = ReadShellLink(c.told, source);
    } catch (const Failure& failure) {
      number = failure.details().number;
    }
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(read, c.number == 0 ? real : LinkBytes{});
    // The reader needs one byte past the told size to notice growth and must ask for no more. With
    // a told size of 1,000, `at` may end at 1,001 at the most, however much the source could still
    // give.
    EXPECT_LE(at, c.told + 1) << "read past the size told and the byte that shows growth";
  }
}

// The counterpart of the real shortcuts: these must be refused by the reader and also be seen as
// harmful by the parser's model. If the model missed them, its silence in the mutation test would
// prove nothing.
TEST(ShellLinkCheck, TheHostileShortcutsOfTheWindowsTestsAreRefused) {
  for (const auto& hostile : HostileShortcuts()) {
    SCOPED_TRACE(hostile.name);
    EXPECT_NE(Check(hostile.bytes), Fault::kNone);
    EXPECT_TRUE(PlatformWouldChoke(hostile.bytes));
  }
}

// The shortcut comes from a function, so it is built inside the loop, under the trace that names
// its case.
struct Sound {
  const char* name;
  std::function<Link()> make;
};

TEST(ShellLinkCheck, EveryPartOfTheFormatPassesWithinItsLimits) {
  const Sound cases[] = {
      {"no part at all", [] { return Link{}; }},
      {"a typical shortcut", [] { return Typical(); }},
      {"narrow texts",
       [] {
         Link l = Typical();
         l.unicode = false;
         return l;
       }},
      {"an empty item list",
       [] {
         Link l;
         // A list with no items still has its two-byte terminal, which differs from a shortcut
         // that has no item list at all.
         l.items = link::Items({});
         return l;
       }},
      {"wide LinkInfo with a suffix",
       [] {
         Link l;
         l.info = link::LinkInfo({"C:\\Templates", "Letter.kdr", "DATA", true});
         return l;
       }},
      {"a share with a device",
       [] {
         Link l;
         l.info = link::NetworkInfo("\\\\server\\templates", "T:", "Letter.kdr");
         return l;
       }},
      {"each text at its limit",
       [] {
         // Each text sits exactly on its own limit, 259 characters for the paths. The refused
         // cases further down add one character to the same limits, so the two tests together pin
         // each limit from both sides.
         Link l = RelativeOnly(kMaxLinkPathChars);
         l.name = std::string(kMaxLinkDescriptionChars, 'd');
         l.workingDir = std::string(kMaxLinkPathChars, 'w');
         l.arguments = std::string(kMaxLinkArgumentChars, 'x');
         l.iconLocation = std::string(kMaxLinkPathChars, 'i');
         return l;
       }},
      {"a local path and its suffix making one classic path",
       [] {
         Link l;
         // 200 and 58 make 258, which passes, while 200 and 59 make 259 and are refused in the
         // next test. A path and a suffix that are both present must leave one of the 259
         // characters of a single path free.
         l.info = link::LinkInfo({std::string(200, 'b'), std::string(58, 's'), "", true});
         return l;
       }},
      {"every kind of extra block",
       [] {
         Link l = Typical();
         // Block puts eight bytes, the size and the signature, in front of its data. The data
         // lengths below are therefore the full block size less 8: a console block of 0xCC bytes
         // is given 0xCC - 8 bytes of data.
         l.blocks = {link::PathPair(0xA0000001, "%USERPROFILE%\\Templates\\Letter.kdr"),
                     link::Block(0xA0000002, link::Zeros(0xCC - 8)),
                     link::Block(0xA0000003,
                                 [] {
                                   LinkBytes d;
                                   // The inner length counts the block without its size and
                                   // signature: 0x60 - 8 is 0x58. This field's four bytes and the
                                   // 0x60 - 12 zeros after it come to just that.
                                   link::Put32(d, 0x58);
                                   link::Append(d, link::Zeros(0x60 - 12));
                                   return d;
                                 }()),
                     link::Block(0xA0000004, link::Zeros(4)),
                     link::Block(0xA0000005,
                                 [] {
                                   LinkBytes d;
                                   link::Put32(d, 0x24);
                                   link::Put32(d, 20);  // the drive's item
                                   return d;
                                 }()),
                     link::PathPair(0xA0000006, "{90120000-0030-0000-0000-0000000FF1CE}"),
                     link::PathPair(0xA0000007, "%SystemRoot%\\system32\\shell32.dll"),
                     link::Block(0xA0000008, link::Wide(std::string(63, 'L'))),
                     link::PropertyStore(),
                     link::Block(0xA000000B,
                                 [] {
                                   // The last four of 20 data bytes: 16 for the folder's
                                   // identifier, then the offset of the split. Offset 0 is
                                   // accepted here because the shortcut has an item list; without
                                   // one the same block is refused.
                                   LinkBytes d = link::Zeros(16);
                                   link::Put32(d, 0);
                                   return d;
                                 }()),
                     link::Block(0xA000000C, link::TypicalItems()),
                     link::Block(0xA0000042, link::Zeros(10))};  // of its own kind: passed over
         return l;
       }},
  };
  for (const Sound& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkBytes bytes = c.make().Build();
    EXPECT_EQ(Check(bytes), Fault::kNone) << Hex(bytes);
    EXPECT_FALSE(PlatformWouldChoke(bytes));
  }
}

// A case names the part that must refuse it, not just that it is refused. A case caught by the
// wrong check would leave the check it was written for untested.
struct Unsound {
  const char* name;
  std::function<LinkBytes()> make;
  Fault fault;
  bool parserChokes;  // the platform's parser reads or writes outside what it holds
};

LinkBytes Built(const Link& l) { return l.Build(); }

// The typical shortcut with the 32-bit value at `at` of its LinkInfo replaced.
LinkBytes InfoField(std::size_t at, std::uint32_t value, const link::LocalInfo& info = {}) {
  Link l;
  l.info = link::LinkInfo(info);
  LinkBytes bytes = l.Build();
  // This shortcut has no item list, so LinkInfo follows the 0x4C bytes of the header directly and
  // `at` counts from LinkInfo's own start. Offsets 0 to 24 are its header's fields, and 0x1C is
  // the first field of the VolumeID behind them. A value such as 0xFFFFFFF8 also tries arithmetic
  // that wraps: with 0x10 added, it becomes 8 in 32 bits.
  link::Set32(bytes, 0x4C + at, value);
  return bytes;
}

TEST(ShellLinkCheck, WhatAParserWouldChokeOnIsRefused) {
  const Unsound cases[] = {
      // The relative path joined to the link's folder, on the parser's stack.
      {"a relative path of 600 characters", [] { return Built(RelativeOnly(600)); }, Fault::kStringData, true},
      {"a relative path of 262", [] { return Built(RelativeOnly(262)); }, Fault::kStringData, true},
      {"a relative path one over the path limit", [] { return Built(RelativeOnly(260)); }, Fault::kStringData, false},
      {"a working folder that overflows with the relative path",
       [] {
         // The relative path of 259 characters is within its limit, so the refusal has to come
         // from the working folder, or from what the two make together.
         Link l = RelativeOnly(259);
         l.workingDir = std::string(300, 'w');
         return l.Build();
       },
       Fault::kStringData, true},
      {"a wide count whose bytes wrap in 16 bits",
       [] {
         // 32,770 units reckoned as 4 bytes: the parser reads the rest of
         // the text as the next one's count and characters.
         Link l;
         // The count 32,770 itself fits in 16 bits. Its size in bytes does not: 65,540 less 65,536
         // leaves 4.
         l.arguments = std::string(32770, 'x');
         return l.Build();
       },
       Fault::kStringData, false},
      {"a description over the shell's limit",
       [] {
         Link l;
         l.name = std::string(kMaxLinkDescriptionChars + 1, 'd');
         return l.Build();
       },
       Fault::kStringData, false},
      {"arguments over a command line's",
       [] {
         Link l;
         l.arguments = std::string(kMaxLinkArgumentChars + 1, 'x');
         return l.Build();
       },
       Fault::kStringData, false},
      {"an icon's path over the path limit",
       [] {
         Link l;
         l.iconLocation = std::string(260, 'i');
         return l.Build();
       },
       Fault::kStringData, false},
      {"a text past the end of the file",
       [] {
         LinkBytes bytes = Built(RelativeOnly(10));
         // The eight bytes taken off are the four of the terminal block and the last two wide
         // characters. The count still says 10 while only 8 characters are there.
         bytes.resize(bytes.size() - 8);
         return bytes;
       },
       Fault::kStringData, false},
      // LinkInfo.
      {"LinkInfo of two bytes", [] { return InfoField(0, 2); }, Fault::kLinkInfo, true},
      {"LinkInfo shorter than its header", [] { return InfoField(0, 0x1B); }, Fault::kLinkInfo, false},
      {"LinkInfo past the end of the file", [] { return InfoField(0, 0x7000); }, Fault::kLinkInfo, false},
      {"the volume past LinkInfo", [] { return InfoField(12, 0xFFFFFFF8); }, Fault::kLinkInfo, true},
      {"the volume's size past LinkInfo", [] { return InfoField(0x1C, 0x4000); }, Fault::kLinkInfo, true},
      {"a volume of no more than its fields", [] { return InfoField(0x1C, 0x10); }, Fault::kLinkInfo, false},
      {"a header size between the two forms", [] { return InfoField(4, 0x20); }, Fault::kLinkInfo, false},
      {"a local path offset past LinkInfo", [] { return InfoField(16, 0x400); }, Fault::kLinkInfo, false},
      {"a suffix offset inside the header", [] { return InfoField(24, 8); }, Fault::kLinkInfo, false},
      {"a volume where the flags say there is none", [] { return InfoField(8, 0); }, Fault::kLinkInfo, false},
      {"a share where the flags say there is none", [] { return InfoField(20, 0x1C); }, Fault::kLinkInfo, false},
      {"a local path without its NUL",
       [] {
         Link l;
         l.info = link::LinkInfo({"C:\\Templates\\Letter.kdr", "", "", false});
         LinkBytes bytes = l.Build();
         // The suffix's NUL is LinkInfo's last byte; the path runs into it
         // once the path's own NUL and the suffix go.
         const std::size_t end = 0x4C + link::Get32(bytes, 0x4C);
         bytes[end - 1] = 'x';
         bytes[end - 2] = 'x';
         return bytes;
       },
       Fault::kLinkInfo, false},
      {"a local path over the path limit",
       [] {
         Link l;
         l.info = link::LinkInfo({std::string(260, 'b'), "", "", false});
         return l.Build();
       },
       Fault::kLinkInfo, false},
      {"a local path and suffix longer than one path",
       [] {
         Link l;
         l.info = link::LinkInfo({std::string(200, 'b'), std::string(59, 's'), "", false});
         return l.Build();
       },
       Fault::kLinkInfo, false},
      {"a share whose device is missing",
       [] {
         Link l;
         l.info = link::NetworkInfo("\\\\server\\templates", "T:", "Letter.kdr");
         LinkBytes bytes = l.Build();
         // Sets the device's offset within the network link to zero: 0x4C for the file header,
         // 0x1C for LinkInfo's header, 12 for the field. The flag that promises a device stays
         // set, so flag and offset contradict each other.
         link::Set32(bytes, 0x4C + 0x1C + 12, 0);
         return bytes;
       },
       Fault::kLinkInfo, false},
      // The item list.
      {"an item list past the end of the file",
       [] {
         Link l;
         l.items = link::TypicalItems();
         LinkBytes bytes = l.Build();
         // Takes off the four bytes of the terminal block and the last eight of the item list,
         // while the list's size field still counts them.
         bytes.resize(bytes.size() - 12);
         return bytes;
       },
       Fault::kIdList, true},
      {"an item list without its terminal",
       [] {
         Link l;
         l.items = link::TypicalItems();
         l.items->resize(l.items->size() - 2);
         // The list goes without its two-byte terminal and the file without its terminal block, so
         // the file ends with the last item. A parser that looks for the next item's size then
         // reads outside the file; a terminal block would have given it bytes to find there.
         l.terminal = false;
         return l.Build();
       },
       Fault::kIdList, true},
      {"an item past the list's end",
       [] {
         Link l;
         l.items = link::TypicalItems();
         LinkBytes bytes = l.Build();
         // The list's own size takes the two bytes at 0x4C, so 0x4E holds the size of the first
         // item. At 0x400 that item reaches far past the list around it.
         link::Set16(bytes, 0x4C + 2, 0x400);
         return bytes;
       },
       Fault::kIdList, true},
      {"an item of one byte",
       [] {
         Link l;
         l.items = link::Items({{0x31}});
         // An item's size counts its own two-byte size field, so 2 is the least it can be.
         link::Set16(*l.items, 0, 1);
         return l.Build();
       },
       Fault::kIdList, true},
      {"a list that ends before its size",
       [] {
         Link l;
         l.items = link::TypicalItems();
         // A second terminal after the first. The list's size field counts both, but a walk over
         // the items ends at the first one, two bytes early. The reader wants the two ends to
         // agree.
         l.items->insert(l.items->end(), {0, 0});
         return l.Build();
       },
       Fault::kIdList, false},
      // The extra data.
      {"an advertised shortcut's wide path without its NUL",
       [] {
         Link l;
         // The header's flag announces the block, so this is a shortcut that claims to be
         // advertised and not one that merely carries a stray block.
         l.extraFlags = link::kHasDarwinId;
         LinkBytes block = link::PathPair(0xA0000006, "x");
         // A block of two paths holds 8 bytes of size and signature, 260 bytes of narrow path and
         // 520 of wide path, 0x314 in all. The fill starts at the wide half and runs to the end,
         // so only the narrow half keeps a NUL.
         std::fill(block.begin() + 8 + 260, block.end(), std::uint8_t{'y'});
         l.blocks = {block};
         return l.Build();
       },
       Fault::kExtraData, true},
      {"a block of two paths without the narrow NUL",
       [] {
         Link l;
         LinkBytes block = link::PathPair(0xA0000001, "x");
         // The reverse of the case above: the narrow half is filled to its last byte and the wide
         // half keeps its NUL. The reader has to check each half by itself.
         std::fill(block.begin() + 8, block.begin() + 8 + 260, std::uint8_t{'y'});
         l.blocks = {block};
         return l.Build();
       },
       Fault::kExtraData, false},
      {"no terminal block",
       [] {
         Link l = Typical();
         l.terminal = false;
         return l.Build();
       },
       Fault::kExtraData, false},
      {"a block past the end of the file",
       [] {
         Link l;
         l.blocks = {link::Block(0xA0000004, link::Zeros(4))};
         // Without the terminal block the file ends with this block, so the byte popped below is
         // the block's own. Otherwise the pop would only shorten the terminal.
         l.terminal = false;
         LinkBytes bytes = l.Build();
         bytes.pop_back();
         return bytes;
       },
       Fault::kExtraData, false},
      {"a block smaller than its own fields",
       [] {
         Link l;
         l.blocks = {link::Block(0xA0000004, {})};
         // A size below 4 would end the blocks, and 8 is the least a block with a size and a
         // signature can have. 6 lies between the two: neither an end nor a block.
         link::Set32(l.blocks[0], 0, 6);
         return l.Build();
       },
       Fault::kExtraData, false},
      {"a block of a fixed size in another",
       [] {
         Link l;
         // A block with this signature has 4 bytes of data, as in the accepted case. The size
         // field agrees with the 8 bytes given here, so only the fixed size can refuse it.
         l.blocks = {link::Block(0xA0000004, link::Zeros(8))};
         return l.Build();
       },
       Fault::kExtraData, false},
      {"a special folder's split past the items",
       [] {
         Link l;
         l.items = link::TypicalItems();
         LinkBytes d;
         link::Put32(d, 0x24);
         link::Put32(d, 0x1000);
         l.blocks = {link::Block(0xA0000005, d)};
         return l.Build();
       },
       Fault::kExtraData, false},
      {"a known folder's split without any items",
       [] {
         Link l;
         // 16 bytes of identifier and an offset of 0. Even offset 0 is refused, since there is no
         // item list that it could point into.
         l.blocks = {link::Block(0xA000000B, link::Zeros(20))};
         return l.Build();
       },
       Fault::kExtraData, false},
      {"a later item list without its terminal",
       [] {
         Link l;
         LinkBytes items = link::TypicalItems();
         items.resize(items.size() - 2);
         l.blocks = {link::Block(0xA000000C, items)};
         return l.Build();
       },
       Fault::kExtraData, false},
      {"a property storage of another version",
       [] {
         Link l;
         l.blocks = {link::PropertyStore()};
         // Offset 12 skips the block's size and signature and the storage's size, and lands on the
         // storage's version.
         link::Set32(l.blocks[0], 12, 0x12345678);
         return l.Build();
       },
       Fault::kExtraData, false},
      {"a property value past its storage",
       [] {
         Link l;
         l.blocks = {link::PropertyStore()};
         // The first value of a storage comes after 24 bytes: 4 of size, 4 of version and 16 of
         // format identifier. The 8 in front are the block's size and signature. The value now
         // claims 0x400 bytes, more than its storage has.
         link::Set32(l.blocks[0], 8 + 24, 0x400);
         return l.Build();
       },
       Fault::kExtraData, false},
      {"property storages without their end",
       [] {
         Link l;
         l.blocks = {link::PropertyStore()};
         l.blocks[0].resize(l.blocks[0].size() - 4);
         // The last four bytes, the zero size that ends the storages, are gone. The block's size
         // is corrected to match, because otherwise the block would run past its own data and be
         // refused for that instead.
         link::Set32(l.blocks[0], 0, static_cast<std::uint32_t>(l.blocks[0].size()));
         return l.Build();
       },
       Fault::kExtraData, false},
      // The header and the file.
      {"a header of another size",
       [] {
         LinkBytes bytes = Built(Typical());
         link::Set32(bytes, 0, 0x4D);
         return bytes;
       },
       Fault::kHeader, false},
      {"another class",
       [] {
         LinkBytes bytes = Built(Typical());
         bytes[4] = 0x02;
         return bytes;
       },
       Fault::kHeader, false},
      {"flags no shell defines",
       [] {
         Link l = Typical();
         l.extraFlags = 0x40000000;
         return l.Build();
       },
       Fault::kHeader, false},
      {"less than a header",
       [] {
         LinkBytes bytes = Built(Typical());
         // One byte less than the header's 0x4C.
         bytes.resize(0x4B);
         return bytes;
       },
       Fault::kHeader, false},
      {"nothing", [] { return LinkBytes{}; }, Fault::kHeader, false},
      {"a text file named .lnk", [] { return link::Narrow("this is no shortcut", false); }, Fault::kHeader, false},
      {"more than any shortcut holds",
       [] {
         Link l = Typical();
         // The data alone is as long as a whole shortcut may be, so the header and the other parts
         // push the file over the limit. Blocks with this signature are passed over, which leaves
         // the size as the only ground for refusal.
         l.blocks = {link::Block(0xA0000042, link::Zeros(kMaxShellLinkBytes))};
         return l.Build();
       },
       Fault::kSize, false},
  };
  for (const Unsound& c : cases) {
    SCOPED_TRACE(c.name);
    const LinkBytes bytes = c.make();
    EXPECT_EQ(Check(bytes), c.fault);
    // Compared in both directions. A false `parserChokes` marks a file that the reader refuses
    // although the modelled parser gets through it, and a change to the model that alters either
    // answer shows up here.
    EXPECT_EQ(PlatformWouldChoke(bytes).has_value(), c.parserChokes);
  }
}

// ---- Each limit, at it and just past it ----------------------------------------------

struct Edge {
  const char* name;
  std::function<LinkBytes()> make;
  Fault fault;  // kNone: the file passes
};

// Checks the strict reader alone. What the platform's parser would do with a file is not asked at
// these edges, so a case here needs no opinion on it.
void ExpectEdges(const std::vector<Edge>& edges) {
  for (const Edge& edge : edges) {
    SCOPED_TRACE(edge.name);
    EXPECT_EQ(Check(edge.make()), edge.fault);
  }
}

// Takes the items as raw bytes, terminal included, so a case can give a malformed list. The bytes
// leave out the two-byte size of the list as a whole.
LinkBytes WithItems(const LinkBytes& items) {
  Link l;
  l.items = items;
  return l.Build();
}

TEST(ShellLinkCheckEdges, TheItemList) {
  ExpectEdges({
      {"an item of its size field alone",
       [] {
         return WithItems({2, 0, 0, 0});
       },
       Fault::kNone},
      // One byte: the next item's size would begin inside this one's.
      {"an item of one byte",
       [] {
         // A reader that simply stepped on by the size would accept this: one byte further it
         // finds two zeros, takes them for the terminal and ends exactly at the list's third byte.
         // Only a lower bound of 2 on the size refuses it.
         return WithItems({1, 0, 0});
       },
       Fault::kIdList},
  });
}

// LinkInfo of a local path whose VolumeID comes last; without the terminal
// block the VolumeID ends the file, so a read past it is a read past the
// file.
LinkBytes WithVolume(const LinkBytes& volume, bool terminal) {
  LinkBytes info;
  link::Put32(info, 0);  // size, set below
  link::Put32(info, 0x1C);
  link::Put32(info, 1);
  link::Put32(info, 0);  // the volume's offset, set below
  link::Put32(info, 0x1C);
  link::Put32(info, 0);
  link::Put32(info, 0x1C + 9);  // the suffix: the base path's NUL
  link::Append(info, link::Narrow("C:\\a.kdr"));
  // The offset is taken before the VolumeID is appended and the total size after it. In the other
  // order, the offset would point at the VolumeID's end or the size would leave it out.
  link::Set32(info, 12, static_cast<std::uint32_t>(info.size()));
  link::Append(info, volume);
  link::Set32(info, 0, static_cast<std::uint32_t>(info.size()));
  Link l;
  l.info = info;
  l.terminal = terminal;
  return l.Build();
}

// A VolumeID: size, drive type, serial, the label's offset, then the rest.
LinkBytes Volume(std::uint32_t size, std::uint32_t label, const LinkBytes& rest) {
  LinkBytes volume;
  link::Put32(volume, size);
  link::Put32(volume, 3);
  link::Put32(volume, 0x1234ABCD);
  link::Put32(volume, label);
  link::Append(volume, rest);
  // Cuts or pads the bytes to the stated size, so the size field is true in each case. With size
  // 0x13 and label 0x14, the mark of the wide form, the wide label's offset needs the bytes 0x10
  // to 0x13, but the last byte there is 0x12. The fourth byte would lie outside the VolumeID.
  volume.resize(size, 0);
  return volume;
}

LinkBytes WideLabel(std::uint32_t at) {
  LinkBytes rest;
  // This field lies at 0x10 of the VolumeID, right after the four fixed fields, and the text
  // begins at 0x14. So 0x14 is a true offset, while 0x10 makes the label begin at the offset field
  // itself.
  link::Put32(rest, at);
  link::Append(rest, link::Wide("D"));
  return rest;
}

// The wide form of LinkInfo, a local path of 200 and a suffix of 59; the
// narrow suffix is taken at its own NUL, so that only the wide path and
// suffix come to more than one path.
LinkBytes WideLongerThanOnePath() {
  Link l;
  l.info = link::LinkInfo({std::string(200, 'b'), std::string(59, 's'), "", true});
  LinkBytes bytes = l.Build();
  // Moving the offset on by the suffix's 59 characters puts it on the NUL, so the narrow suffix
  // reads as empty and the narrow path is 200 long. The wide pair still comes to 259, one more
  // than a joined path may have.
  link::Set32(bytes, 0x4C + 24, link::Get32(bytes, 0x4C + 24) + 59);
  return bytes;
}

// A share's LinkInfo whose network link has these flags and device offset.
LinkBytes Share(std::uint32_t networkFlags, std::uint32_t device) {
  Link l;
  l.info = link::NetworkInfo("\\\\server\\templates", "T:", "Letter.kdr");
  LinkBytes bytes = l.Build();
  // The network link begins right after LinkInfo's header of 0x1C bytes, with its flags at 4 and
  // the device's offset at 12. The share's name takes 18 characters and a NUL after the link's
  // 0x14 bytes of fields, so 0x14 + 19 is where the device's text really begins.
  link::Set32(bytes, 0x4C + 0x1C + 4, networkFlags);
  link::Set32(bytes, 0x4C + 0x1C + 12, device);
  return bytes;
}

// The wide form of a share's LinkInfo: the network link with its narrow and
// wide names, a device only when `device` (its flag then set) or, without
// the flag, a wide device's offset all the same when `strayWideDevice`.
struct WideShareParts {
  // Narrow and wide names are set apart, so a case can lengthen the wide ones and leave the narrow
  // ones short. A refusal then comes from the check on the wide pair.
  std::string share = "\\\\server\\templates";
  std::string wideShare = "\\\\server\\templates";
  std::string suffix = "Letter.kdr";
  std::string wideSuffix = "Letter.kdr";
  bool device = true;
  bool strayWideDevice = false;
};
LinkBytes WideShare(const WideShareParts& parts) {
  LinkBytes network;
  // Seven fields instead of the narrow form's five. The first text therefore starts at 28, or
  // 0x1C, and a name offset above 0x14 is what tells a reader that the two wide offsets are there.
  for (int i = 0; i < 7; ++i) link::Put32(network, 0);
  link::Set32(network, 4, parts.device ? 0x3 : 0x2);
  link::Set32(network, 16, 0x00020000);
  // Writes the present end of the network link into the field, then appends the text there. The
  // offset has to be taken first, since it is the old end that the text begins at.
  const auto put = [&](std::size_t field, const LinkBytes& text) {
    link::Set32(network, field, static_cast<std::uint32_t>(network.size()));
    link::Append(network, text);
  };
  put(8, link::Narrow(parts.share));
  if (parts.device) put(12, link::Narrow("T:"));
  put(20, link::Wide(parts.wideShare));
  // With `strayWideDevice` alone, the text and its offset are in place and only the flag denies
  // them. The contradiction is then the one thing wrong with the file.
  if (parts.device || parts.strayWideDevice) put(24, link::Wide("T:"));
  // Set only when the last text is in, as the size covers the names as well as the fields.
  link::Set32(network, 0, static_cast<std::uint32_t>(network.size()));

  LinkBytes info;
  // Nine fields make the wide header of 0x24 bytes. The offsets of the volume and of the local
  // path, narrow and wide, stay zero, which fits flags that announce a share and nothing else.
  for (int i = 0; i < 9; ++i) link::Put32(info, 0);
  link::Set32(info, 4, 0x24);
  link::Set32(info, 8, 2);
  link::Set32(info, 20, 0x24);
  // Must follow the header at once, because the offset written just above says 0x24.
  link::Append(info, network);
  link::Set32(info, 24, static_cast<std::uint32_t>(info.size()));
  link::Append(info, link::Narrow(parts.suffix));
  link::Set32(info, 32, static_cast<std::uint32_t>(info.size()));
  link::Append(info, link::Wide(parts.wideSuffix));
  link::Set32(info, 0, static_cast<std::uint32_t>(info.size()));
  Link l;
  l.info = info;
  return l.Build();
}

TEST(ShellLinkCheckEdges, TheLocationPart) {
  ExpectEdges({
      // The VolumeID and its label.
      {"a label of the narrow form", [] { return WithVolume(Volume(0x12, 0x10, link::Narrow("D")), true); },
       Fault::kNone},
      {"a label of the wide form", [] { return WithVolume(Volume(0x18, 0x14, WideLabel(0x14)), true); }, Fault::kNone},
      {"a narrow label inside the fields",
       [] {
         // 0x0F is the last byte of the four fixed fields, which take 16 bytes. The VolumeID has
         // room enough, so it is the label's start that is refused.
         return WithVolume(Volume(0x14, 0x0F, {0, 0}), true);
       },
       Fault::kLinkInfo},
      {"the wide form in a VolumeID without room for its offset",
       [] { return WithVolume(Volume(0x13, 0x14, {}), false); }, Fault::kLinkInfo},
      {"a wide label inside the fields", [] { return WithVolume(Volume(0x18, 0x14, WideLabel(0x10)), true); },
       Fault::kLinkInfo},
      // The wide form's texts.
      {"a wide suffix ended by its low byte only",
       [] {
         Link l;
         l.info = link::LinkInfo({"C:\\a.kdr", "", "", true});
         LinkBytes bytes = l.Build();
         // The last unit becomes 0x0100: its low byte is still zero, but the unit is no longer a
         // NUL. A reader that tested single bytes would take it for the end.
         bytes[0x4C + link::Get32(bytes, 0x4C) - 1] = 0x01;  // the wide suffix's NUL, its high byte
         return bytes;
       },
       Fault::kLinkInfo},
      {"a header of exactly the wide form with its wide suffix past LinkInfo",
       [] {
         Link l;
         l.info = link::LinkInfo({"C:\\a.kdr", "", "", true});
         LinkBytes bytes = l.Build();
         // 0x20 is the last field of the 0x24-byte header, so this also shows that a header of
         // just that size is enough for the wide offsets to be read and checked.
         link::Set32(bytes, 0x4C + 0x20, 0x400);
         return bytes;
       },
       Fault::kLinkInfo},
      {"a local path of exactly the path limit",
       [] {
         Link l;
         l.info = link::LinkInfo({std::string(kMaxLinkPathChars, 'b'), "", "", true});
         return l.Build();
       },
       Fault::kNone},
      {"a wide local path and suffix longer than one path", [] { return WideLongerThanOnePath(); }, Fault::kLinkInfo},
      {"a wide local path where the flags say there is none",
       [] {
         Link l;
         l.info = link::LinkInfo({"C:\\a.kdr", "", "", true});
         LinkBytes bytes = l.Build();
         // Clears the flags and the offsets of the volume and the narrow local path. The wide
         // local path's offset at 28 stays, and nothing else in the header speaks of a local path
         // any more.
         for (const std::size_t field : {8, 12, 16}) link::Set32(bytes, 0x4C + field, 0);
         return bytes;
       },
       Fault::kLinkInfo},
      // The network link.
      {"a share with no device", [] { return Share(0x2, 0); }, Fault::kNone},
      {"a device's offset without the device flag", [] { return Share(0x2, 0x14 + 19); }, Fault::kLinkInfo},
      {"a wide share", [] { return WideShare({}); }, Fault::kNone},
      {"a wide share with no device", [] { return WideShare({.device = false}); }, Fault::kNone},
      {"a wide device's offset without the device flag",
       [] { return WideShare({.device = false, .strayWideDevice = true}); }, Fault::kLinkInfo},
      {"a wide share and suffix of exactly one path",
       [] { return WideShare({.wideShare = std::string(200, 'n'), .wideSuffix = std::string(58, 's')}); },
       Fault::kNone},
      {"a wide share and suffix longer than one path",
       [] { return WideShare({.wideShare = std::string(200, 'n'), .wideSuffix = std::string(59, 's')}); },
       Fault::kLinkInfo},
      {"a network link inside the header",
       [] {
         LinkBytes bytes = Share(0x3, 0x14 + 19);
         // The header takes 0x1C bytes, so 0x18 would place the network link over the header's
         // last field. The link's own flags and device offset are sound, which leaves its place as
         // the fault found.
         link::Set32(bytes, 0x4C + 20, 0x18);
         return bytes;
       },
       Fault::kLinkInfo},
  });
}

// A property store of one storage of the set named by strings, with one
// value of this size whose name is this long (in bytes).
LinkBytes NamedValue(std::uint32_t valueSize, std::uint32_t nameSize) {
  LinkBytes storage;
  link::Put32(storage, 0);  // size, set below
  link::Put32(storage, 0x53505331);
  link::Append(storage,
               {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10, 0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE});
  LinkBytes value;
  link::Put32(value, valueSize);
  link::Put32(value, nameSize);
  // A named value has 9 bytes before its name: its size, the name's size and one more byte. So 13
  // bytes have room for a name of 4, and a name of 5 would need 14. A size of 8 leaves out the
  // ninth byte.
  value.resize(valueSize, 0);
  link::Append(storage, value);
  link::Put32(storage, 0);  // the values' end
  // Set between two appends on purpose: the storage's size counts the zero that ends its values,
  // but not the zero that ends the storages. For a value of 9 bytes it is 24 + 9 + 4, or 37.
  link::Set32(storage, 0, static_cast<std::uint32_t>(storage.size()));
  link::Put32(storage, 0);  // the storages' end
  Link l;
  l.blocks = {link::Block(0xA0000009, storage)};
  return l.Build();
}

// A block of this signature, its data of this many bytes.
LinkBytes OneBlock(std::uint32_t signature, const LinkBytes& data) {
  Link l;
  // The split offsets are measured against this list, so the shortcut must have one for an offset
  // to be right or wrong by a single byte.
  l.items = link::TypicalItems();
  l.blocks = {link::Block(signature, data)};
  return l.Build();
}

LinkBytes PathPairPlus(std::uint32_t signature, std::size_t more) {
  LinkBytes block = link::PathPair(signature, "x");
  block.resize(block.size() + more, 0);
  // The size field is brought up to the longer length, 0x318 for four bytes more. The block is
  // then consistent in itself, and only its fixed size of 0x314 can refuse it.
  link::Set32(block, 0, static_cast<std::uint32_t>(block.size()));
  Link l;
  l.blocks = {block};
  return l.Build();
}

LinkBytes Tracker(std::uint32_t inner) {
  LinkBytes data;
  link::Put32(data, inner);
  // The data stays 0x58 bytes long whatever `inner` says, so 0x57 and 0x59 are each wrong by one
  // against the same block.
  link::Append(data, link::Zeros(0x60 - 12));
  return OneBlock(0xA0000003, data);
}

// A split of the target's items at this offset, by a special or a known folder.
LinkBytes SplitAt(std::uint32_t signature, std::uint32_t offset) {
  // A known folder is named by 16 bytes and a special folder by a 32-bit number. The offset comes
  // after either one, so the two blocks share a rule but not a layout.
  LinkBytes data = signature == 0xA0000005 ? LinkBytes{} : link::Zeros(16);
  if (signature == 0xA0000005) link::Put32(data, 0x24);
  link::Put32(data, offset);
  return OneBlock(signature, data);
}

TEST(ShellLinkCheckEdges, TheExtraData) {
  // The length includes the list's two-byte terminal. An offset equal to it is the highest that
  // passes, and one more is refused.
  const auto items = static_cast<std::uint32_t>(link::TypicalItems().size());
  ExpectEdges({
      {"a named value of its fields alone", [] { return NamedValue(9, 0); }, Fault::kNone},
      {"a named value whose name fills it", [] { return NamedValue(13, 4); }, Fault::kNone},
      {"a named value whose name is one byte too long", [] { return NamedValue(13, 5); }, Fault::kExtraData},
      {"a named value of eight bytes", [] { return NamedValue(8, 0); }, Fault::kExtraData},
      {"an environment block four bytes over", [] { return PathPairPlus(0xA0000001, 4); }, Fault::kExtraData},
      {"a Darwin block four bytes over", [] { return PathPairPlus(0xA0000006, 4); }, Fault::kExtraData},
      {"an icon environment block four bytes over", [] { return PathPairPlus(0xA0000007, 4); }, Fault::kExtraData},
      {"a console block four bytes over", [] { return OneBlock(0xA0000002, link::Zeros(0xCC - 8 + 4)); },
       Fault::kExtraData},
      {"a tracker block with one byte less inside", [] { return Tracker(0x57); }, Fault::kExtraData},
      {"a tracker block with one byte more inside", [] { return Tracker(0x59); }, Fault::kExtraData},
      {"a special folder split at the items' very end", [=] { return SplitAt(0xA0000005, items); }, Fault::kNone},
      {"a special folder split one past", [=] { return SplitAt(0xA0000005, items + 1); }, Fault::kExtraData},
      {"a known folder split at the items' very end", [=] { return SplitAt(0xA000000B, items); }, Fault::kNone},
      {"a known folder split one past", [=] { return SplitAt(0xA000000B, items + 1); }, Fault::kExtraData},
  });
}

// ---- The mutator ------------------------------------------------------------------

// Values that sizes, counts and offsets meet at their edges.
constexpr std::uint32_t kEdges[] = {
    0,          1,          2,          3,          4,          7,          8,          9,          0x10,
    0x11,       0x13,       0x14,       0x18,       0x1B,       0x1C,       0x1D,       0x24,       0x7F,
    0x80,       0xFF,       0x100,      258,        259,        260,        261,        262,        300,
    518,        519,        520,        600,        1023,       1024,       1025,       0x313,      0x314,
    0x315,      0x7FFF,     0x8000,     0x8001,     0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000, 0xA0000001,
    0xA0000005, 0xA0000006, 0xA0000009, 0xA000000C, 0xFFFFFFF0, 0xFFFFFFFC, 0xFFFFFFFF};

// Makes damaged shortcuts from sound ones. Its draws come from a single generator, so a choice
// depends on how many were made before it: adding, dropping or reordering a draw changes the
// mutations that follow.
class Mutator {
 public:
  explicit Mutator(std::uint32_t seed) : m_Random(seed) {}

  // Gives 0 to n - 1. For n of 0 it gives 0 and draws nothing, which avoids a division by zero,
  // but 0 is then no valid index, so callers that use the result as one check the size first.
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(m_Random() % n); }
  std::uint32_t Edge() { return kEdges[Below(std::size(kEdges))]; }

  // Changes `bytes` in place by one of ten steps. Input may be empty, as earlier steps can cut
  // everything away; steps that need bytes then do nothing. `others` must hold at least one file,
  // and its files must not be empty, since the last step picks one and a point inside it.
  void Mutate(LinkBytes& bytes, const std::vector<LinkBytes>& others) {
    const std::size_t size = bytes.size();
    switch (Below(10)) {
      case 0:
        if (size) bytes[Below(size)] ^= static_cast<std::uint8_t>(1u << Below(8));
        break;
      case 1:
        if (size) bytes[Below(size)] = static_cast<std::uint8_t>(Edge());
        break;
      case 2:
        // The start goes up to size - 2, so that both bytes fit. The 32-bit steps use size - 3
        // choices for the same reason, which makes size - 4 the last start.
        if (size >= 2) link::Set16(bytes, Below(size - 1), Edge() & 0xFFFF);
        break;
      case 3:
        if (size >= 4) link::Set32(bytes, Below(size - 3), Edge());
        break;
      case 4:
        if (size >= 4) {
          // A size or count off by a little, where one lies.
          const std::size_t at = Below(size - 3);
          // Adds between -8 and +8. The subtraction is unsigned and may wrap, which is meant: a
          // draw of 0 adds 0xFFFFFFF8, the same as taking 8 away, and a field holding less than 8
          // becomes a huge one.
          link::Set32(bytes, at, link::Get32(bytes, at) + static_cast<std::uint32_t>(Below(17)) - 8u);
        }
        break;
      case 5:
        // The new length runs from 0 to the present size, so this can empty the file or leave it
        // as it was.
        bytes.resize(Below(size + 1));
        break;
      case 6: {
        const std::size_t at = Below(size + 1);
        LinkBytes more(1 + Below(64), static_cast<std::uint8_t>(Edge()));
        // Half the time the 1 to 64 bytes become letters, which lengthen a text without putting a
        // NUL or a small number in it. Otherwise they repeat the low byte of an edge value.
        if (Below(2)) more.assign(more.size(), 'a');
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
        break;
      }
      case 7:
        if (size) {
          const std::size_t at = Below(size);
          // Removes 1 to 32 bytes. The end is held to the file's size, since a start near the end
          // could otherwise reach past it.
          bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, at + 1 + Below(32))));
        }
        break;
      case 8:
        // Offset 20 follows the header's size and class identifier and holds the flags that say
        // which parts are there. Flipping one makes the reader expect a part that is missing, or
        // take a part's bytes for something else. The 0x18 bytes asked for are where the flags
        // end.
        if (size >= 0x18) link::Set32(bytes, 20, link::Get32(bytes, 20) ^ (1u << Below(32)));
        break;
      case 9: {
        // Another file's tail from a point of its own.
        const LinkBytes& other = others[Below(others.size())];
        const std::size_t from = Below(other.size());
        // The cut in this file and the point in the other are drawn apart, so the parts seldom
        // meet at a boundary that makes sense to both.
        bytes.resize(Below(size + 1));
        bytes.insert(bytes.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        break;
      }
    }
  }

 private:
  std::mt19937 m_Random;
};

TEST(ShellLinkCheck, MutatedShortcutsNeverPassWhatTheParserChokesOn) {
  // The real files come first, then built ones for parts and limits that deserve more tries: an
  // advertised block, a share, the wide LinkInfo with several blocks, and narrow texts.
  std::vector<LinkBytes> seeds;
  for (const auto& name : RealShortcutNames()) seeds.push_back(ReadRealShortcut(name));
  Link advertised = Typical();
  advertised.extraFlags = link::kHasDarwinId;
  advertised.blocks = {link::PathPair(0xA0000006, "{90120000-0030-0000-0000-0000000FF1CE}")};
  Link network;
  network.info = link::NetworkInfo("\\\\server\\templates", "T:", "Letter.kdr");
  network.relativePath = "..\\Letter.kdr";
  network.workingDir = "T:\\";
  Link blocks = Typical();
  blocks.info = link::LinkInfo({"C:\\Templates", "Letter.kdr", "DATA", true});
  blocks.blocks = {link::PathPair(0xA0000001, "%TEMPLATES%\\Letter.kdr"), link::PropertyStore(),
                   link::Block(0xA000000C, link::TypicalItems())};
  Link narrow = RelativeOnly(250);
  // Narrow texts of 250 and 259 characters lie at or just under the path limit, so a small
  // insertion or a changed count is enough to go past it.
  narrow.unicode = false;
  narrow.workingDir = std::string(259, 'w');
  for (const Link& l : {advertised, network, blocks, narrow}) seeds.push_back(l.Build());

  // The seed is fixed, so a round reported as failing comes up again when the same build runs with
  // the same seeds.
  Mutator mutator(20240612);
  std::size_t passed = 0;
  for (int round = 0; round < 200000; ++round) {
    // A copy, since the seeds must stay whole for later rounds and also serve as the files that
    // tails are taken from.
    LinkBytes bytes = seeds[mutator.Below(seeds.size())];
    for (std::size_t n = 1 + mutator.Below(4); n > 0; --n) mutator.Mutate(bytes, seeds);
    // Refused files end here, whatever the parser would do with them. The rule under test runs one
    // way only: what the reader passes must not choke the parser.
    if (Check(bytes) != Fault::kNone) continue;
    ++passed;
    const auto choke = PlatformWouldChoke(bytes);
    // Stops at the first failure and prints what the parser would choke on, the round and the
    // whole file, which is enough to turn the find into a case of its own.
    ASSERT_FALSE(choke) << *choke << " in round " << round << ": " << Hex(bytes);
  }
  // The rounds reach the parser's side too, not only the reader's refusals.
  EXPECT_GT(passed, 1000u);
}

}  // namespace
}  // namespace kdr::test
