// Late-bound calls into host objects through IDispatch.
#include "base/win32/Dispatch.h"

#include <algorithm>
#include <vector>

namespace kdr::win32 {

namespace {

// Makes late-bound calls on an IDispatch object and converts variants to and from plain types. A
// caller usually gets a member id from IdOfName, then passes it to one of the property or method
// functions, which differ only in the flags and the DISPPARAMS they build before they all arrive
// here. This function turns a null object or a failing HRESULT into a thrown error, so the callers
// check nothing themselves. Results come back as variants, which the As functions convert or
// reject with a type mismatch.
void Invoke(IDispatch* object, DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result) {
  if (object == nullptr) Raise(err::kObjectNotSet);
  EXCEPINFO info{};
  UINT argError = 0;
  Variant ignored;
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                    result != nullptr ? result : ignored.get(), &info, &argError);
  // Handled first because the object fills EXCEPINFO only for this code.
  if (hr == DISP_E_EXCEPTION) ThrowIfFailed(hr, &info);
  if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) {
    Raise(err::kNotSupported);
  }
  ThrowIfFailed(hr);
}

}  // namespace

// Whatever the reason a lookup fails, it is reported as not supported, the same error Invoke
// raises for a missing member. The cast is there because GetIDsOfNames takes a non-const name.
DISPID IdOfName(IDispatch* object, const wchar_t* name) {
  if (object == nullptr) Raise(err::kObjectNotSet);
  DISPID id = DISPID_UNKNOWN;
  auto* names = const_cast<LPOLESTR>(name);
  if (FAILED(object->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id))) {
    Raise(err::kNotSupported);
  }
  return id;
}

void GetProperty(IDispatch* object, DISPID id, VARIANT* result) {
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  // Both flags go together because a late-bound caller cannot tell a property from a function
  // without arguments.
  Invoke(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, params, result);
}

void PutProperty(IDispatch* object, DISPID id, const VARIANT& value) {
  VARIANT arg = value;  // Invoke does not change its arguments
  // IDispatch requires the new value of a put to be a named argument with this id.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &named, 1, 1};
  Invoke(object, id, DISPATCH_PROPERTYPUT, params, nullptr);
}

void PutObjectProperty(IDispatch* object, DISPID id, IDispatch* value) {
  VARIANT arg;
  ::VariantInit(&arg);
  arg.vt = VT_DISPATCH;
  // The pointer is borrowed: no count is added and arg is never cleared, so the caller must hold
  // value across the call.
  arg.pdispVal = value;
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &named, 1, 1};
  // Any Failure leads to the second attempt, not only a missing member, so a setter that fails
  // partway may run twice. The error of the plain put is the one the caller sees.
  try {
    Invoke(object, id, DISPATCH_PROPERTYPUTREF, params, nullptr);
  } catch (const Failure&) {
    Invoke(object, id, DISPATCH_PROPERTYPUT, params, nullptr);
  }
}

void CallMethod(IDispatch* object, DISPID id, std::initializer_list<VARIANT> arguments, VARIANT* result) {
  // The copies are shallow and are not cleared here; strings and objects inside them still belong
  // to the caller.
  std::vector<VARIANT> reversed(arguments.begin(), arguments.end());  // IDispatch takes them last first
  std::reverse(reversed.begin(), reversed.end());
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  Invoke(object, id, DISPATCH_METHOD, params, result);
}

std::wstring AsText(const VARIANT& value) {
  if (value.vt == VT_BSTR) return Text(value.bstrVal);
  Variant converted;
  if (FAILED(::VariantChangeType(converted.get(), const_cast<VARIANT*>(&value), 0, VT_BSTR))) Raise(err::kTypeMismatch);
  // The converted value is a VT_BSTR, so this recursion ends at the first line of the next call.
  return AsText(*converted);
}

LONG AsLong(const VARIANT& value) {
  Variant converted;
  if (FAILED(::VariantChangeType(converted.get(), const_cast<VARIANT*>(&value), 0, VT_I4))) Raise(err::kTypeMismatch);
  return (*converted).lVal;
}

bool AsBool(const VARIANT& value) {
  Variant converted;
  if (FAILED(::VariantChangeType(converted.get(), const_cast<VARIANT*>(&value), 0, VT_BOOL))) Raise(err::kTypeMismatch);
  // VARIANT_TRUE is -1, not 1, so the test is against VARIANT_FALSE.
  return (*converted).boolVal != VARIANT_FALSE;
}

ComPtr<IDispatch> AsObject(const VARIANT& value) {
  ComPtr<IDispatch> out;
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return out;
  if (value.vt == VT_DISPATCH) {
    out = value.pdispVal;
    return out;
  }
  if (value.vt == VT_UNKNOWN && value.punkVal) {
    if (FAILED(value.punkVal->QueryInterface(IID_IDispatch, out.put_void()))) {
      Raise(err::kTypeMismatch);
    }
    return out;
  }
  Raise(err::kTypeMismatch);
}

bool TextArgumentInto(const VARIANT& argument, std::wstring& text) {
  const VARIANT* value = &argument;
  // Only one level of reference is followed: a variant that points to another by-reference variant
  // goes no further.
  if (value->vt == (VT_VARIANT | VT_BYREF)) {
    if (value->pvarVal == nullptr) return false;
    value = value->pvarVal;
  }
  BSTR found = nullptr;
  if (value->vt == VT_BSTR) {
    found = value->bstrVal;
  } else if (value->vt == (VT_BSTR | VT_BYREF) && value->pbstrVal != nullptr) {
    found = *value->pbstrVal;
  } else {
    return false;
  }
  // A null BSTR stands for the empty string and still counts as text. Taking the length from
  // SysStringLen keeps embedded null characters.
  if (found) {
    text.assign(found, ::SysStringLen(found));
  } else {
    text.clear();
  }
  return true;
}

std::optional<std::wstring> TextArgument(const VARIANT& argument) {
  std::wstring text;
  if (!TextArgumentInto(argument, text)) return std::nullopt;
  return text;
}

}  // namespace kdr::win32
