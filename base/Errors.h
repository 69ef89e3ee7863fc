// The error catalogue: every failure number the component and its stand-ins
// raise themselves, each with its one text (the automation run-time's, which
// hosts and their users know). A raise names the number; the text comes
// from here.
#pragma once

#include <cstdint>
#include <string_view>

namespace kdr::err {

inline constexpr std::int32_t kInvalidProcedureCall = 5;
inline constexpr std::int32_t kOutOfMemory = 7;
inline constexpr std::int32_t kSubscriptOutOfRange = 9;
inline constexpr std::int32_t kTypeMismatch = 13;
inline constexpr std::int32_t kDllLoadError = 48;
inline constexpr std::int32_t kInternalError = 51;
inline constexpr std::int32_t kFileNotFound = 53;
inline constexpr std::int32_t kBadFileName = 64;
inline constexpr std::int32_t kPermissionDenied = 70;
inline constexpr std::int32_t kPathFileAccessError = 75;
inline constexpr std::int32_t kObjectNotSet = 91;
inline constexpr std::int32_t kInvalidFileFormat = 321;
inline constexpr std::int32_t kInvalidPropertyValue = 380;
inline constexpr std::int32_t kCannotCreateObject = 429;
inline constexpr std::int32_t kNotSupported = 438;
inline constexpr std::int32_t kEntryPointNotFound = 453;
inline constexpr std::int32_t kIndexOutOfBounds = 35600;  // tree: no node at that index
inline constexpr std::int32_t kElementNotFound = 35601;   // tree: relative names no node
inline constexpr std::int32_t kKeyNotUnique = 35602;      // tree: key already present
// The platform's own failure when a file is no shortcut (E_FAIL), as the
// native runs' shell gives it.
inline constexpr std::int32_t kUnspecified = static_cast<std::int32_t>(0x80004005u);

struct Entry {
  std::int32_t number;
  std::wstring_view text;
};

inline constexpr Entry kCatalogue[] = {
    {kInvalidProcedureCall, L"Invalid procedure call or argument"},
    {kOutOfMemory, L"Out of memory"},
    {kSubscriptOutOfRange, L"Subscript out of range"},
    {kTypeMismatch, L"Type mismatch"},
    {kDllLoadError, L"Error in loading DLL"},
    {kInternalError, L"Internal error"},
    {kFileNotFound, L"File not found"},
    {kBadFileName, L"Bad file name"},
    {kPermissionDenied, L"Permission denied"},
    {kPathFileAccessError, L"Path/File access error"},
    {kObjectNotSet, L"Object variable or With block variable not set"},
    {kInvalidFileFormat, L"Invalid file format"},
    {kInvalidPropertyValue, L"Invalid property value"},
    {kCannotCreateObject, L"ActiveX component can't create object"},
    {kNotSupported, L"Object doesn't support this property or method"},
    {kEntryPointNotFound, L"Can't find DLL entry point"},
    {kIndexOutOfBounds, L"Index out of bounds"},
    {kElementNotFound, L"Element not found"},
    {kKeyNotUnique, L"Key is not unique in collection"},
    {kUnspecified, L"Unspecified error"},
};

// The catalogue's text for number; "" for a number it does not hold.
constexpr std::wstring_view Text(std::int32_t number) {
  for (const Entry& entry : kCatalogue) {
    if (entry.number == number) return entry.text;
  }
  return {};
}

}  // namespace kdr::err
