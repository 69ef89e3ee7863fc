// The failure model's exception and the translation of anything caught.
#include "base/Failure.h"

#include <new>

#include "base/Text.h"

namespace kdr {

// Builds failures and turns a caught exception into its details. Catalogue raises take their text
// from the number, others bring their own. CurrentFailureDetails rethrows the exception in flight
// to sort it by type, and falls back to catalogue entries when it is no Failure or its details
// cannot be copied.
Failure::Failure(FailureDetails details) : m_Details(std::move(details)) {
  m_What = ToUtf8(m_Details.description) + " (" + std::to_string(m_Details.number) + ")";
}

FailureDetails CatalogueFailure(std::int32_t number) {
  return FailureDetails{number, std::wstring(kComponentSource), std::wstring(err::Text(number)), {}, 0};
}

void Raise(std::int32_t number) { throw Failure(CatalogueFailure(number)); }

void Raise(std::int32_t number, std::wstring description, std::wstring_view source) {
  throw Failure(FailureDetails{number, std::wstring(source), std::move(description), {}, 0});
}

namespace {

FailureDetails Described(std::int32_t number) noexcept {
  try {
    return CatalogueFailure(number);
  } catch (...) {
    // Empty strings need no allocation, so the number still gets out of this noexcept function
    // when the catalogue text cannot be copied.
    return FailureDetails{number, {}, {}, {}, 0};  // no memory left for the texts
  }
}

}  // namespace

FailureDetails CurrentFailureDetails() noexcept {
  try {
    throw;
  } catch (const Failure& failure) {
    try {
      return failure.details();
    } catch (...) {
      return Described(err::kOutOfMemory);
    }
  } catch (const std::bad_alloc&) {
    return Described(err::kOutOfMemory);
  } catch (const std::exception&) {
    return Described(err::kInternalError);
  } catch (...) {
    return Described(err::kInternalError);
  }
}

}  // namespace kdr
