// An in-memory registry with the platform's result codes, a record of every
// call, and switches to force failures.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Text.h"
#include "fakes/EventLog.h"
#include "settings/RegistryPort.h"

namespace kdr::test {

// Keys live in one map addressed by root and lower-cased path, and a second map ties each open
// handle to such an address, so QueryValue, SetStringValue and CloseKey succeed only with a handle
// that OpenKey or CreateKey gave and nobody has closed. The seeding and inspection methods go
// straight to the keys, with no handle and no entry in calls. Operations on keys and values are
// recorded before their outcome is decided, so failed attempts show up as well.
class FakeRegistry : public settings::Registry {
 public:
  struct Value {
    std::uint32_t type = settings::kRegSz;
    std::vector<std::byte> data;
  };
  struct Call {
    std::string op;  // "open", "create", "query", "set", "close"
    // As the caller spelled it for open and create; for the others it comes from the handle, so it
    // is lower-cased, and empty when the handle is unknown.
    std::wstring path;
    std::wstring name;
    std::uint32_t access = 0;
    std::uint32_t size = 0;  // size passed in (query), bytes written (set)
    bool withBuffer = false;
  };

  // ---- Seeding and inspection ----
  static std::vector<std::byte> Utf16Bytes(std::wstring_view text, bool withNul = true) {
    std::vector<std::byte> out;
    // Writes the low byte first whatever the width of wchar_t, so "A" gives 41 00.
    auto push = [&](char16_t u) {
      out.push_back(static_cast<std::byte>(u & 0xFF));
      out.push_back(static_cast<std::byte>(u >> 8));
    };
    for (wchar_t w : text) {
      auto c = static_cast<char32_t>(w);
      if (c >= 0x10000) {
        // Reached only where wchar_t is wider than 16 bits. U+1F600 leaves 0xF600, which splits
        // into 0xD83D and 0xDE00.
        c -= 0x10000;
        push(static_cast<char16_t>(0xD800 + (c >> 10)));
        push(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
      } else {
        push(static_cast<char16_t>(c));
      }
    }
    // The terminator counts in the stored size: "ab" takes 6 bytes with it and 4 without.
    if (withNul) push(0);
    return out;
  }
  void SetString(settings::RegRoot root, const std::wstring& path, const std::wstring& name, const std::wstring& text,
                 bool withNul = true) {
    m_Keys[Fold(root, path)][LowerCase(name)] = Value{settings::kRegSz, Utf16Bytes(text, withNul)};
  }
  void SetRaw(settings::RegRoot root, const std::wstring& path, const std::wstring& name, std::uint32_t type,
              std::vector<std::byte> data) {
    m_Keys[Fold(root, path)][LowerCase(name)] = Value{type, std::move(data)};
  }
  // Indexing the map adds the key if it is missing; a key already there keeps its values.
  void CreateEmptyKey(settings::RegRoot root, const std::wstring& path) { m_Keys[Fold(root, path)]; }
  bool HasKey(settings::RegRoot root, const std::wstring& path) const { return m_Keys.count(Fold(root, path)) != 0; }
  std::optional<Value> Get(settings::RegRoot root, const std::wstring& path, const std::wstring& name) const {
    auto k = m_Keys.find(Fold(root, path));
    if (k == m_Keys.end()) return std::nullopt;
    auto v = k->second.find(LowerCase(name));
    if (v == k->second.end()) return std::nullopt;
    return v->second;
  }
  std::size_t OpenHandles() const { return m_Handles.size(); }

  // ---- Failure switches ----
  long createResult = settings::kErrorSuccess;  // non-zero: CreateKey fails with it
  long setResult = settings::kErrorSuccess;     // non-zero: SetStringValue fails with it
  std::optional<long> sizeQueryResult;          // forces the result of the size query
  std::optional<long> dataQueryResult;          // forces the result of the data query
  std::optional<std::uint32_t> dataWritten;     // the count of bytes a data query says it wrote

  std::vector<Call> calls;
  EventLog* log = nullptr;  // when set, each write is logged there too, in order with other fakes

  // ---- settings::Registry ----
  long OpenKey(settings::RegRoot root, const std::wstring& subkey, std::uint32_t access,
               settings::RegKey& key) override {
    // The access mask is only recorded; it does not limit what the handle can do later.
    calls.push_back({"open", subkey, {}, access, 0, false});
    // Handles count up from 0x101, so 0 cannot be mistaken for an open key after a failure.
    key = 0;
    if (!m_Keys.count(Fold(root, subkey))) return settings::kErrorFileNotFound;
    key = NewHandle(Fold(root, subkey));
    return settings::kErrorSuccess;
  }
  long CreateKey(settings::RegRoot root, const std::wstring& subkey, std::uint32_t access,
                 settings::RegKey& key) override {
    calls.push_back({"create", subkey, {}, access, 0, false});
    key = 0;
    if (createResult != settings::kErrorSuccess) return createResult;
    m_Keys[Fold(root, subkey)];
    key = NewHandle(Fold(root, subkey));
    return settings::kErrorSuccess;
  }
  long QueryValue(settings::RegKey key, const std::wstring& name, std::uint32_t& type, std::byte* data,
                  std::uint32_t& size) override {
    // Recorded before size is overwritten below, so the entry keeps the capacity the caller passed
    // in.
    calls.push_back({"query", PathOf(key), name, 0, size, data != nullptr});
    auto h = m_Handles.find(key);
    if (h == m_Handles.end()) return settings::kErrorInvalidHandle;
    auto& values = m_Keys[h->second];
    auto v = values.find(LowerCase(name));
    if (v == values.end()) return settings::kErrorFileNotFound;
    type = v->second.type;
    const auto needed = static_cast<std::uint32_t>(v->second.data.size());
    if (data == nullptr) {
      size = needed;
      // A forced result still comes with type and size filled in, and takes effect only if the
      // value exists.
      return sizeQueryResult.value_or(settings::kErrorSuccess);
    }
    // Returns with the buffer and size untouched, though type is already set.
    if (dataQueryResult) return *dataQueryResult;
    if (size < needed) {
      // With 6 bytes stored and room for 4, size becomes 6 and nothing is copied, so the caller
      // can retry with a larger buffer.
      size = needed;
      return settings::kErrorMoreData;
    }
    // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
    if (needed != 0) std::memcpy(data, v->second.data.data(), needed);
    // dataWritten changes only the reported count, not the bytes copied, so the two can disagree.
    size = dataWritten.value_or(needed);
    return settings::kErrorSuccess;
  }
  long SetStringValue(settings::RegKey key, const std::wstring& name, const std::wstring& value) override {
    auto bytes = Utf16Bytes(value);
    calls.push_back({"set", PathOf(key), name, 0, static_cast<std::uint32_t>(bytes.size()), true});
    // Logged ahead of the handle check and setResult, so an entry here does not prove that the
    // value was stored.
    if (log) log->Add("registry.Set(" + ToUtf8(PathOf(key)) + "=" + ToUtf8(value) + ")");
    auto h = m_Handles.find(key);
    if (h == m_Handles.end()) return settings::kErrorInvalidHandle;
    if (setResult != settings::kErrorSuccess) return setResult;
    m_Keys[h->second][LowerCase(name)] = Value{settings::kRegSz, std::move(bytes)};
    return settings::kErrorSuccess;
  }
  long CloseKey(settings::RegKey key) override {
    // The path has to be looked up before the erase below, which forgets it.
    calls.push_back({"close", PathOf(key), {}, 0, 0, false});
    return m_Handles.erase(key) ? settings::kErrorSuccess : settings::kErrorInvalidHandle;
  }
  std::wstring NarrowToText(std::string_view bytes) override {
    std::wstring out;  // Latin-1 stands in for the system code page
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
    // U+00E9.
    for (char c : bytes) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
  }

 private:
  using KeyId = std::pair<int, std::wstring>;
  static KeyId Fold(settings::RegRoot root, const std::wstring& path) {
    return {static_cast<int>(root), LowerCase(path)};
  }
  settings::RegKey NewHandle(const KeyId& id) {
    // Numbers are not reused after a close, so a stale handle stays invalid instead of reaching
    // another key.
    m_Handles[++m_LastHandle] = id;
    return m_LastHandle;
  }
  std::wstring PathOf(settings::RegKey key) const {
    auto h = m_Handles.find(key);
    return h == m_Handles.end() ? std::wstring() : h->second.second;
  }

  std::map<KeyId, std::map<std::wstring, Value>> m_Keys;
  std::map<settings::RegKey, KeyId> m_Handles;
  settings::RegKey m_LastHandle = 0x100;
};

}  // namespace kdr::test
