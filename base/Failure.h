// The failure model: the five failure details, the exception that carries
// them, and the one mechanism by which a procedure catches, reports once and
// returns its fallback.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "base/Errors.h"
#include "base/NonCopyable.h"

namespace kdr {

// What every report passes about a failure.
struct FailureDetails {
  std::int32_t number = 0;
  std::wstring source;
  std::wstring description;
  std::wstring helpFile;
  std::int32_t helpContext = 0;

  friend bool operator==(const FailureDetails&, const FailureDetails&) = default;
};

// The source that the component's own failures carry.
inline constexpr std::wstring_view kComponentSource = L"kdrFileNew412";

// A run-time failure of a step. Ports and host adapters throw it; procedures
// catch it (and anything else) through Guarded below.
class Failure : public std::exception {
 public:
  explicit Failure(FailureDetails details);
  const FailureDetails& details() const noexcept { return m_Details; }
  const char* what() const noexcept override { return m_What.c_str(); }

 private:
  FailureDetails m_Details;
  std::string m_What;
};

// One of the catalogue's failures, with its text, from the component.
FailureDetails CatalogueFailure(std::int32_t number);
// Raises one of the catalogue's failures, with its text.
[[noreturn]] void Raise(std::int32_t number);
// Raises a failure whose text is not the catalogue's: a stand-in's own
// reason, or a test's.
[[noreturn]] void Raise(std::int32_t number, std::wstring description, std::wstring_view source = kComponentSource);

// Must be called inside a catch block: the details of the exception in flight.
// Failure keeps its details; std::bad_alloc becomes 7; other exceptions 51.
FailureDetails CurrentFailureDetails() noexcept;

// Where reports go. Implemented by the module (lazy ErrorReporter); test
// fakes record. Report never throws: an undeliverable report is contained.
class FailureSink : public NonCopyable {
 public:
  virtual ~FailureSink() = default;
  virtual void Report(const FailureDetails& failure, std::wstring_view location) noexcept = 0;
};

// Runs body; on any failure reports it once under location and returns false.
// Clean-up is the job of the RAII objects inside body, which have already run
// when the report is made. A function keeps its result in a local that body
// assigns, so that after a failure it returns "what its result holds".
template <class Body>
bool Guarded(FailureSink& sink, std::wstring_view location, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (...) {
    sink.Report(CurrentFailureDetails(), location);
    return false;
  }
}

// One step whose failure is ignored (skipped, and the caller goes on).
// Returns whether the step succeeded.
template <class Body>
bool IgnoringFailure(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kdr
