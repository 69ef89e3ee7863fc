// The registry as the tests look at it: a tree of keys and values read whole
// to be compared before and after, and a value set for a scope and then put
// back as it was.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/win32/Handle.h"

namespace kdr::test::winsupport {

// Key path (relative, "" for the key itself) -> value name ("" for the
// default value) -> data; REG_SZ data as its text.
using RegistryTree = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

// The names of the keys right below key.
std::vector<std::wstring> SubkeyNames(HKEY key);
// Everything below root\path (nothing when it is not there).
RegistryTree Snapshot(HKEY root, const std::wstring& path);
// A tree as lines, for a failure message.
std::string Describe(const RegistryTree& tree);

// The value name of root\path set to a text (or removed, for none) for the
// scope; what was there before comes back afterwards, as it was stored. A
// key that is not there is made, and stays.
class ScopedRegistryValue {
 public:
  ScopedRegistryValue(HKEY root, const std::wstring& path, std::wstring name, const std::wstring* value);
  ~ScopedRegistryValue();
  ScopedRegistryValue(const ScopedRegistryValue&) = delete;
  ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

 private:
  kdr::win32::UniqueKey m_Key;
  std::wstring m_Name;
  bool m_Had = false;
  DWORD m_Type = REG_SZ;
  std::wstring m_Previous;
};

}  // namespace kdr::test::winsupport
