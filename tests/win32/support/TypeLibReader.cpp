// A stored type library read by its format, and oleaut32's answers about one.
#include "tests/win32/support/TypeLibReader.h"

#include <array>

namespace kdr::test::winsupport {

using kdr::win32::Bstr;
using kdr::win32::ComPtr;

// ---- A stored type library ------------------------------------------------------------

MsftSegment StoredTypeLib::Segment(MsftSegmentIndex index) const {
  // The directory follows the header, the type infos' offsets and the help DLL's name offset.
  const std::int64_t directory = static_cast<std::int64_t>(sizeof(MsftHeader)) + 4LL * header.typeCount +
                                 ((header.varFlags & kHelpDllFlag) ? 4 : 0);
  // With three types and the help DLL flag the directory starts at 0x54 + 12 + 4 = 0x64, and entry
  // kGuids, index 5 of 16 bytes each, lies at 0xB4.
  return m_Bytes.At<MsftSegment>(directory + static_cast<std::int64_t>(sizeof(MsftSegment)) * index);
}

// Offsets stored in the library count from the start of their own segment, so the segment's place
// in the file is added first.
GUID StoredTypeLib::Guid(std::int32_t offset) const { return m_Bytes.At<GUID>(Segment(kGuids).offset + offset); }

std::string StoredTypeLib::Name(
    std::int32_t offset) const {  // hreftype, next hash, length in the low byte, then the chars
  const std::int64_t at = Segment(kNames).offset + offset;
  // One byte is read at 8, since the length fills just the low byte of that field.
  return m_Bytes.Chars(at + 12, m_Bytes.At<std::uint8_t>(at + 8));
}

std::string StoredTypeLib::String(std::int32_t offset) const {  // 16-bit length, then the chars
  const std::int64_t at = Segment(kStrings).offset + offset;
  return m_Bytes.Chars(at + 2, m_Bytes.At<std::uint16_t>(at));
}

// Records are 0x64 bytes each, so the one at index 2 starts 0xC8 into the segment. The mask leaves
// the TYPEKIND and drops the other bits of the first field.
StoredTypeLib::TypeRecord StoredTypeLib::Type(int index) const {
  const std::int64_t at = Segment(kTypeInfos).offset + 0x64LL * index;
  return TypeRecord{m_Bytes.At<std::int32_t>(at) & 0xF, m_Bytes.At<std::int32_t>(at + 0x30),
                    m_Bytes.At<std::int32_t>(at + 0x38)};
}

std::vector<StoredTypeLib::Import> StoredTypeLib::Imports() const {
  std::vector<Import> imports;
  const auto segment = Segment(kImportFiles);
  // A negative offset marks a segment that the library does not have; the loop then never runs and
  // the list is empty.
  for (std::int64_t at = segment.offset; segment.offset >= 0 && at < segment.offset + segment.length;) {
    Import import{
        Guid(m_Bytes.At<std::int32_t>(at)), m_Bytes.At<std::int32_t>(at + 4), m_Bytes.At<std::int32_t>(at + 8), {}};
    // The length sits above two low bits that are not part of it: a stored 45 means 11 characters.
    const auto length = static_cast<std::size_t>(m_Bytes.At<std::uint16_t>(at + 12) >> 2);
    import.file = m_Bytes.Chars(at + 14, length);
    imports.push_back(import);
    // An entry of 14 + 11 = 25 bytes is followed by the next at 28. Even a length of zero moves on
    // by 16, so the loop ends on damaged bytes too.
    at += (14 + static_cast<std::int64_t>(length) + 3) & ~3LL;  // entries are 4-byte aligned
  }
  return imports;
}

// ---- What oleaut32 answers ---------------------------------------------------------------

namespace {

// ITypeLib's and ITypeInfo's GetDocumentation, which differ only in what
// they are asked about.
template <class Described, class Which>
Documentation ReadDocumentation(Described* described, Which which) {
  // These own the strings that the call hands over; the result takes copies of their texts.
  Bstr name, doc, helpFile;
  Documentation out;
  EXPECT_EQ(described->GetDocumentation(which, name.put(), doc.put(), &out.helpContext, helpFile.put()), S_OK);
  out.name = name.str();
  out.doc = doc.str();
  out.helpFile = helpFile.str();
  return out;
}

}  // namespace

Documentation DocumentationOf(ITypeLib* library, INT index) { return ReadDocumentation(library, index); }

Documentation DocumentationOf(ITypeInfo* info, MEMBERID id) { return ReadDocumentation(info, id); }

// The holder is given info as well, because a TYPEATTR has to be released through the type info
// that it came from. It starts empty and takes the pointer once the call has filled it.
TypeAttr::TypeAttr(ITypeInfo* info) : m_Attr(nullptr, info) {
  TYPEATTR* attr = nullptr;
  EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
  m_Attr.reset(attr);
}

// Held in the same way as TypeAttr; index counts the functions of this type info and is not a
// member id.
FuncDesc::FuncDesc(ITypeInfo* info, UINT index) : m_Desc(nullptr, info) {
  FUNCDESC* desc = nullptr;
  EXPECT_EQ(info->GetFuncDesc(index, &desc), S_OK);
  m_Desc.reset(desc);
}

LibAttr LibAttrOf(ITypeLib* library) {
  TLIBATTR* attr = nullptr;
  LibAttr out;
  EXPECT_EQ(library->GetLibAttr(&attr), S_OK);
  // Takes ownership before anything else can return. The fields are copied out below, so the
  // result does not depend on the library.
  const kdr::win32::UniqueLibAttr held(attr, library);
  if (attr == nullptr) return out;
  out = LibAttr{attr->guid, attr->lcid, attr->syskind, attr->wMajorVerNum, attr->wMinorVerNum, attr->wLibFlags};
  return out;
}

ComPtr<ITypeInfo> RefTypeInfo(ITypeInfo* info, INT implIndex) {
  HREFTYPE reference = 0;
  ComPtr<ITypeInfo> referred;
  EXPECT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(implIndex), &reference), S_OK);
  EXPECT_EQ(info->GetRefTypeInfo(reference, referred.put()), S_OK);
  return referred;
}

std::vector<VARTYPE> TypeChain(const TYPEDESC& type) {
  std::vector<VARTYPE> chain{type.vt};
  // lptdesc shares its storage with other members and is followed just where VT_PTR says that it
  // is the one in use. A BSTR* gives VT_PTR, VT_BSTR; a plain type gives a chain of one.
  for (const TYPEDESC* at = &type; at->vt == VT_PTR && at->lptdesc != nullptr; at = at->lptdesc) {
    chain.push_back(at->lptdesc->vt);
  }
  return chain;
}

std::vector<std::wstring> NamesOf(ITypeInfo* info, MEMBERID id) {
  std::array<BSTR, 4> names{};
  UINT count = 0;
  EXPECT_EQ(info->GetNames(id, names.data(), static_cast<UINT>(names.size()), &count), S_OK);
  std::array<Bstr, 4> owned;  // the names are handed over: each freed with its owner
  // Covers all four slots, not just count: the unused ones are null from the initialisation above.
  for (std::size_t i = 0; i < names.size(); ++i) *owned[i].put() = names[i];
  std::vector<std::wstring> out;
  for (UINT i = 0; i < count && i < owned.size(); ++i) out.push_back(owned[i].str());
  return out;
}

}  // namespace kdr::test::winsupport
