// Late-bound calls into host objects: by member id or by name, through
// IDispatch, with the host's failures turned into kdr::Failure.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "base/win32/Com.h"

namespace kdr::win32 {

// The member id of name on object; throws 438 (not supported) when unknown.
DISPID IdOfName(IDispatch* object, const wchar_t* name);

// Property get; the result in *result.
void GetProperty(IDispatch* object, DISPID id, VARIANT* result);
// Property put of a plain value (DISPATCH_PROPERTYPUT).
void PutProperty(IDispatch* object, DISPID id, const VARIANT& value);
// Property put of an object: put-by-reference first, then plain put.
void PutObjectProperty(IDispatch* object, DISPID id, IDispatch* value);
// Method call; arguments in natural order (first argument first).
void CallMethod(IDispatch* object, DISPID id, std::initializer_list<VARIANT> arguments, VARIANT* result = nullptr);

// Conversions of a property's result; throw 13 (type mismatch) when the value
// cannot be converted.
std::wstring AsText(const VARIANT& value);
LONG AsLong(const VARIANT& value);
bool AsBool(const VARIANT& value);
// An object value (VT_DISPATCH, or VT_EMPTY/VT_NULL/null for none).
ComPtr<IDispatch> AsObject(const VARIANT& value);

// The text of an argument a caller passed: a BSTR by value, by reference,
// or in a variant by reference; none for any other kind.
std::optional<std::wstring> TextArgument(const VARIANT& argument);
// The same into text, in the room it has (no allocation once it is large
// enough); false, and text as it was, for any other kind.
bool TextArgumentInto(const VARIANT& argument, std::wstring& text);

// The object's interface iid, or throws 13 (type mismatch) when it lacks it.
template <class T>
ComPtr<T> Require(IDispatch* object, REFIID iid) {
  ComPtr<T> out;
  if (object == nullptr) Raise(err::kObjectNotSet);
  if (FAILED(object->QueryInterface(iid, out.put_void())) || !out) {
    Raise(err::kTypeMismatch);
  }
  return out;
}

}  // namespace kdr::win32
