// A client's side of a source's events for the tests: the kit's event sink
// recording every event it receives.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/win32/Events.h"

namespace kdr::test::winsupport {

// One event as a sink received it, texts of its arguments in natural order.
struct Event {
  DISPID id = 0;
  std::vector<std::wstring> arguments;
  friend bool operator==(const Event&, const Event&) = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e);

// Records every event its sink receives (the texts of its arguments, and
// their kinds), then runs onEvent. The sink answers IDispatch and the events
// interface it was made for; one made for IDispatch answers that alone. It
// is detached when the recorder goes, so a late event records nothing.
class EventRecorder {
 public:
  explicit EventRecorder(REFIID eventsIid);
  ~EventRecorder() { m_Sink->Detach(); }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  IUnknown* Sink() const { return m_Sink.Get(); }

  std::vector<Event> events;
  std::vector<VARTYPE> kinds;
  std::function<void(const Event&)> onEvent;

 private:
  void Record(DISPID id, const DISPPARAMS& params);

  kdr::win32::ComPtr<kdr::win32::EventSink> m_Sink;
};

}  // namespace kdr::test::winsupport
