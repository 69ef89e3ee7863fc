// Registry trees read whole, and values set for a scope.
#include "tests/win32/support/RegistrySnapshot.h"

#include <cstring>
#include <utility>

#include "base/Text.h"
#include "tests/win32/support/WinTestSupport.h"

namespace kdr::test::winsupport {

// The names are collected before the caller acts on them. Any result but success ends the list,
// the usual one being that no more keys are left.
std::vector<std::wstring> SubkeyNames(HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // In and out: the room in the buffer before the call, the length without the NUL after it. It
    // has to be set again for each key.
    DWORD length = 256;
    if (::RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

namespace {

// Makes data comparable as text. Other types are written as their number and bytes, so a REG_DWORD
// of 1 reads "<type 4: 1 0 0 0>" and cannot be mistaken for a REG_SZ of "1".
std::wstring DataText(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Trailing NULs are dropped below, so a text stored with its terminator and one stored without
    // it read the same.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
  std::wstring text = L"<type " + std::to_wstring(type) + L":";
  for (const BYTE b : data) text += L" " + std::to_wstring(b);
  return text + L">";
}

// Goes down the tree depth first. path is what is opened from root, relative is what the tree is
// keyed by: below the start, key A with subkey B is filed as "A" and "A\B".
void Collect(HKEY root, const std::wstring& path, const std::wstring& relative, RegistryTree& tree) {
  const Key key = OpenKey(root, path);
  if (key.get() == nullptr) return;
  // Makes the entry even for a key without values, so the appearance of an empty key shows up in a
  // comparison.
  auto& values = tree[relative];
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    DWORD type = 0;
    DWORD size = 0;
    // Asks for the type and size alone; the second call fetches the data into a buffer of that
    // size. Both calls change nameLength, hence the reset between them.
    if (::RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> data(size);
    nameLength = 256;
    if (::RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    data.resize(size);
    values[std::wstring(name, nameLength)] = DataText(type, data);
  }
  for (const auto& sub : SubkeyNames(key.get())) {
    Collect(root, path + L"\\" + sub, relative.empty() ? sub : relative + L"\\" + sub, tree);
  }
}

}  // namespace

// A missing key gives an empty tree, while a key that exists but is empty gives one entry under
// "".
RegistryTree Snapshot(HKEY root, const std::wstring& path) {
  RegistryTree tree;
  Collect(root, path, L"", tree);
  return tree;
}

std::string Describe(const RegistryTree& tree) {
  std::wstring text;
  for (const auto& [key, values] : tree) {
    text += L"  [" + key + L"]\n";
    for (const auto& [name, data] : values) text += L"    " + (name.empty() ? L"@" : name) + L" = " + data + L"\n";
  }
  return ToUtf8(text);
}

ScopedRegistryValue::ScopedRegistryValue(HKEY root, const std::wstring& path, std::wstring name,
                                         const std::wstring* value)
    : m_Name(std::move(name)) {
  ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, m_Key.put(), nullptr);
  wchar_t previous[1024] = {};
  // Holds back one character, so the zeroed buffer stays terminated whatever is read.
  DWORD size = sizeof(previous) - sizeof(wchar_t);
  m_Had = ::RegQueryValueExW(m_Key.get(), m_Name.c_str(), nullptr, &m_Type, reinterpret_cast<BYTE*>(previous), &size) ==
          ERROR_SUCCESS;
  // The length comes from the stored size, terminator included, so the destructor can write the
  // same bytes: "ab" stored in 6 bytes is kept as 3 characters.
  if (m_Had) m_Previous.assign(previous, size / sizeof(wchar_t));
  if (value != nullptr) {
    ::RegSetValueExW(m_Key.get(), m_Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                     static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  } else {
    ::RegDeleteValueW(m_Key.get(), m_Name.c_str());
  }
}

// Writes back under the type that was read, so a REG_EXPAND_SZ does not return as a REG_SZ. The
// key is still open, as members are destroyed after this body.
ScopedRegistryValue::~ScopedRegistryValue() {
  if (m_Had) {
    ::RegSetValueExW(m_Key.get(), m_Name.c_str(), 0, m_Type, reinterpret_cast<const BYTE*>(m_Previous.data()),
                     static_cast<DWORD>(m_Previous.size() * sizeof(wchar_t)));
  } else {
    ::RegDeleteValueW(m_Key.get(), m_Name.c_str());
  }
}

}  // namespace kdr::test::winsupport
