// A PE image's export directory and resources, for a file of this build's width.
#include "tests/win32/support/PeImage.h"

#include <algorithm>
#include <cstdint>

#include "base/win32/Handle.h"

namespace kdr::test::winsupport {
namespace {
// The machine and optional header of a file built for this width.
#ifdef _WIN64
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
using OptionalHeader = IMAGE_OPTIONAL_HEADER64;
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
using OptionalHeader = IMAGE_OPTIONAL_HEADER32;
#endif
}  // namespace

std::vector<std::byte> FileBytes(const std::wstring& path) {
  const kdr::win32::UniqueKernelHandle file(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::vector<std::byte> bytes(::GetFileSize(file.get(), nullptr));
  DWORD read = 0;
  if (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  bytes.resize(read);
  return bytes;
}

// Walks the headers to the export directory, then turns each address it finds there into a file
// offset. The directory holds addresses as in a loaded image, while the bytes here are laid out as
// on disk, so no address may be used as an offset directly.
ExportTable ReadExports(const Bytes& file) {
  ExportTable table;
  const auto dos = file.At<IMAGE_DOS_HEADER>(0);
  EXPECT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  EXPECT_EQ(file.At<DWORD>(dos.e_lfanew), static_cast<DWORD>(IMAGE_NT_SIGNATURE));
  // The 4 skips the signature, which stands right before the file header.
  const auto header = file.At<IMAGE_FILE_HEADER>(dos.e_lfanew + 4);
  EXPECT_EQ(header.Machine, kMachine);
  EXPECT_NE(header.Characteristics & IMAGE_FILE_DLL, 0);
  const std::int64_t optionalAt = dos.e_lfanew + 4 + static_cast<std::int64_t>(sizeof(IMAGE_FILE_HEADER));
  const auto optional = file.At<OptionalHeader>(optionalAt);
  EXPECT_EQ(optional.Magic, kOptionalMagic);
  // Read with the wrong header, the directory below would be garbage.
  if (optional.Magic != kOptionalMagic) return table;
  const auto directory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // The section table starts where the optional header ends, and the file states that size itself,
  // so it is taken from the header and not from sizeof.
  const std::int64_t sectionsAt = optionalAt + header.SizeOfOptionalHeader;
  // Finds the section that holds an address and moves the address to that section's place in the
  // file. With a section at address 0x1000 stored at 0x400, address 0x1234 gives 0x234 + 0x400 =
  // 0x634.
  const auto offsetOf = [&](DWORD rva) -> std::int64_t {
    for (WORD i = 0; i < header.NumberOfSections; ++i) {
      const auto s =
          file.At<IMAGE_SECTION_HEADER>(sectionsAt + i * static_cast<std::int64_t>(sizeof(IMAGE_SECTION_HEADER)));
      // The two sizes differ, as the stored one is rounded up to the file alignment and the one in
      // memory may be larger; the greater of them bounds the section.
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + std::max(s.Misc.VirtualSize, s.SizeOfRawData)) {
        return static_cast<std::int64_t>(rva) - s.VirtualAddress + s.PointerToRawData;
      }
    }
    ADD_FAILURE() << "address " << rva << " in no section";
    // A read at -1 is refused by At and gives zero, so a text that starts there comes out empty.
    return -1;
  };
  // An address of zero means that the image exports nothing; the table stays at its defaults.
  if (directory.VirtualAddress == 0) return table;
  const auto exports = file.At<IMAGE_EXPORT_DIRECTORY>(offsetOf(directory.VirtualAddress));
  table.directoryBegin = directory.VirtualAddress;
  table.directoryEnd = directory.VirtualAddress + directory.Size;
  table.base = exports.Base;
  table.functions = exports.NumberOfFunctions;
  for (std::int64_t at = offsetOf(exports.Name); file.At<char>(at) != '\0'; ++at) table.dllName += file.At<char>(at);
  // Every slot is kept, unused ones too, so that an index into addresses stays equal to the
  // ordinal less the base.
  for (DWORD i = 0; i < exports.NumberOfFunctions; ++i) {
    table.addresses.push_back(file.At<DWORD>(offsetOf(exports.AddressOfFunctions) + 4LL * i));
  }
  for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
    std::string name;
    // Two lookups: the name table holds the address of each name, and that address needs its own
    // translation before the characters can be read.
    for (std::int64_t at = offsetOf(file.At<DWORD>(offsetOf(exports.AddressOfNames) + 4LL * i));
         file.At<char>(at) != '\0'; ++at) {
      name += file.At<char>(at);
    }
    // The ordinal table runs parallel to the name table and holds 16-bit indexes into the
    // functions, not ordinals. With base 1, a stored 2 is ordinal 3, whose address is
    // addresses[2].
    table.names[exports.Base + file.At<WORD>(offsetOf(exports.AddressOfNameOrdinals) + 2LL * i)] = name;
  }
  return table;
}

std::wstring ResourceName(LPCWSTR name) {
  // A name whose value fits in 16 bits is a number and must not be read as a pointer: 16 becomes
  // "#16".
  return IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : std::wstring(name);
}

namespace {

// The three callbacks get the address of the caller's set through the LONG_PTR parameter, so the
// set type cast to here must match the one passed in. TRUE keeps the enumeration going.
BOOL CALLBACK AddType(HMODULE, LPWSTR type, LONG_PTR out) {
  reinterpret_cast<std::set<std::wstring>*>(out)->insert(ResourceName(type));
  return TRUE;
}
BOOL CALLBACK AddName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  reinterpret_cast<std::set<std::wstring>*>(out)->insert(ResourceName(name));
  return TRUE;
}
BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR out) {
  reinterpret_cast<std::set<WORD>*>(out)->insert(language);
  return TRUE;
}

}  // namespace

// The enumeration calls back before it returns, so a local set can collect the results. When the
// image has no resources the set stays empty.
std::set<std::wstring> ResourceTypes(HMODULE image) {
  std::set<std::wstring> types;
  ::EnumResourceTypesW(image, &AddType, reinterpret_cast<LONG_PTR>(&types));
  return types;
}

std::set<std::wstring> ResourceNames(HMODULE image, LPCWSTR type) {
  std::set<std::wstring> names;
  ::EnumResourceNamesW(image, type, &AddName, reinterpret_cast<LONG_PTR>(&names));
  return names;
}

std::set<WORD> ResourceLanguages(HMODULE image, LPCWSTR type, LPCWSTR name) {
  std::set<WORD> languages;
  ::EnumResourceLanguagesW(image, type, name, &AddLanguage, reinterpret_cast<LONG_PTR>(&languages));
  return languages;
}

std::vector<std::byte> ResourceBytes(HMODULE image, LPCWSTR type, LPCWSTR name, WORD language) {
  const HRSRC found = ::FindResourceExW(image, type, name, language);
  if (found == nullptr) return {};
  const HGLOBAL loaded = ::LoadResource(image, found);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  const auto* begin = static_cast<const std::byte*>(data);
  // The locked memory belongs to the loaded image and needs no release; the copy stays valid after
  // the image is unloaded.
  return std::vector<std::byte>(begin, begin + ::SizeofResource(image, found));
}

}  // namespace kdr::test::winsupport
