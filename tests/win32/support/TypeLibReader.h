// Type libraries as the tests read them: a stored library by its format (the
// "MSFT" header, its segments, types and imports), not through oleaut32, and
// what oleaut32 answers of one (documentation, attributes, functions, names),
// held for the scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/win32/Com.h"
#include "base/win32/Handle.h"
#include "tests/win32/support/Bytes.h"

namespace kdr::test::winsupport {

// ---- A stored type library ------------------------------------------------------------

// The fixed header at the start of a stored type library ("MSFT").
struct MsftHeader {
  std::int32_t magic1;             // 0x00: "MSFT"
  std::int32_t magic2;             // 0x04: format version 0x00010002
  std::int32_t libraryGuid;        // 0x08: offset in the GUID table
  std::int32_t lcid;               // 0x0C
  std::int32_t lcid2;              // 0x10
  std::int32_t varFlags;           // 0x14: system kind in the low nibble, 0x10 help file, 0x100 help DLL
  std::int32_t version;            // 0x18: major | minor << 16
  std::int32_t flags;              // 0x1C: library flags
  std::int32_t typeCount;          // 0x20
  std::int32_t helpString;         // 0x24: offset in the string table
  std::int32_t helpStringContext;  // 0x28
  std::int32_t helpContext;        // 0x2C
  std::int32_t nameCount;          // 0x30
  std::int32_t nameChars;          // 0x34
  std::int32_t name;               // 0x38: offset in the name table
  std::int32_t helpFile;           // 0x3C: offset in the string table, -1 for none
  std::int32_t customData;         // 0x40
  std::int32_t reserved44;         // 0x44
  std::int32_t reserved48;         // 0x48
  std::int32_t dispatchPos;        // 0x4C
  std::int32_t importCount;        // 0x50
};
static_assert(sizeof(MsftHeader) == 0x54);
static_assert(offsetof(MsftHeader, helpContext) == 0x2C);

struct MsftSegment {
  std::int32_t offset;
  std::int32_t length;
  std::int32_t reserved08;
  std::int32_t reserved0c;
};
// The segment directory's entries, in their stored order.
enum MsftSegmentIndex {
  kTypeInfos,
  kImportInfos,
  kImportFiles,
  kReferences,
  kGuidHash,
  kGuids,
  kNameHash,
  kNames,
  kStrings
};
constexpr std::int32_t kHelpDllFlag = 0x100;
constexpr std::int32_t kHelpFileFlag = 0x10;

// A stored type library, read by the format, not through oleaut32. Reads
// beyond its bytes fail the test.
class StoredTypeLib {
 public:
  explicit StoredTypeLib(std::vector<std::byte> bytes) : m_Bytes(std::move(bytes)), header(m_Bytes.At<MsftHeader>(0)) {}

  MsftSegment Segment(MsftSegmentIndex index) const;
  GUID Guid(std::int32_t offset) const;           // in the GUID table
  std::string Name(std::int32_t offset) const;    // in the name table
  std::string String(std::int32_t offset) const;  // in the string table

  // A type info's fixed record: its kind, flags and version as stored.
  struct TypeRecord {
    std::int32_t kind;  // TYPEKIND in the low nibble
    std::int32_t flags;
    std::int32_t version;  // major | minor << 16
  };
  TypeRecord Type(int index) const;

  struct Import {
    GUID library;
    std::int32_t lcid;
    std::int32_t version;
    std::string file;
  };
  std::vector<Import> Imports() const;

 private:
  Bytes m_Bytes;

 public:
  MsftHeader header;
};

// ---- What oleaut32 answers ---------------------------------------------------------------

struct Documentation {
  std::wstring name;
  std::wstring doc;
  DWORD helpContext = 0;
  std::wstring helpFile;
};

// Of the library itself (index -1) or of its type at index; of a type info
// itself (MEMBERID_NIL) or of one of its members. A call that fails fails
// the test.
Documentation DocumentationOf(ITypeLib* library, INT index);
Documentation DocumentationOf(ITypeInfo* info, MEMBERID id = MEMBERID_NIL);

// TYPEATTR and FUNCDESC for the scope; one that cannot be had fails the test.
class TypeAttr {
 public:
  explicit TypeAttr(ITypeInfo* info);
  const TYPEATTR* operator->() const { return m_Attr.get(); }

 private:
  kdr::win32::UniqueTypeAttr m_Attr;
};

class FuncDesc {
 public:
  FuncDesc(ITypeInfo* info, UINT index);
  const FUNCDESC* get() const { return m_Desc.get(); }
  const FUNCDESC* operator->() const { return m_Desc.get(); }

 private:
  kdr::win32::UniqueFuncDesc m_Desc;
};

// A library's TLIBATTR, copied out.
struct LibAttr {
  GUID guid{};
  LCID lcid = 0;
  SYSKIND syskind = SYS_WIN16;
  WORD major = 0;
  WORD minor = 0;
  WORD flags = 0;
};
LibAttr LibAttrOf(ITypeLib* library);

// The type info an implemented type refers to (-1: a dual interface's table
// half from its dispatch half).
kdr::win32::ComPtr<ITypeInfo> RefTypeInfo(ITypeInfo* info, INT implIndex);

// A type description as the chain of its kinds: VT_PTR, VT_PTR, VT_DISPATCH.
std::vector<VARTYPE> TypeChain(const TYPEDESC& type);

// A member's name and then its parameters' (four names at most).
std::vector<std::wstring> NamesOf(ITypeInfo* info, MEMBERID id);

}  // namespace kdr::test::winsupport
