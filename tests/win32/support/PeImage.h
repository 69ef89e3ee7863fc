// A PE image of this build's width as the tests read it: the file's export
// directory, read from its bytes, and the resources of an image loaded for them.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/win32/WinApi.h"
#include "tests/win32/support/Bytes.h"

namespace kdr::test::winsupport {

// A file's bytes; none when it cannot be read.
std::vector<std::byte> FileBytes(const std::wstring& path);

struct ExportTable {
  std::string dllName;
  DWORD base = 0;
  DWORD functions = 0;
  std::map<DWORD, std::string> names;  // ordinal -> name
  std::vector<DWORD> addresses;        // by ordinal - base
  DWORD directoryBegin = 0;            // a forwarder's address lies inside the directory
  DWORD directoryEnd = 0;
};

// The export directory of a 32-bit DLL's file; a header that is not one
// fails the test.
ExportTable ReadExports(const Bytes& file);

// A resource type's or name's text: the string itself, or "#<number>".
std::wstring ResourceName(LPCWSTR name);

// What an image (loaded as a data file) holds: its resource types, the
// names of a type, the languages of a resource.
std::set<std::wstring> ResourceTypes(HMODULE image);
std::set<std::wstring> ResourceNames(HMODULE image, LPCWSTR type);
std::set<WORD> ResourceLanguages(HMODULE image, LPCWSTR type, LPCWSTR name);

// One resource's bytes; none when it is not there.
std::vector<std::byte> ResourceBytes(HMODULE image, LPCWSTR type, LPCWSTR name, WORD language);

}  // namespace kdr::test::winsupport
