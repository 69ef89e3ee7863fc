// The kit's event sink, recording what it receives.
#include "tests/win32/support/EventRecorder.h"

#include "base/Text.h"

namespace kdr::test::winsupport {

std::ostream& operator<<(std::ostream& out, const Event& e) {
  out << e.id << "(";
  for (const auto& a : e.arguments) out << "\"" << ToUtf8(a) << "\" ";
  return out << ")";
}

EventRecorder::EventRecorder(REFIID eventsIid)
    : m_Sink(kdr::win32::Make<kdr::win32::EventSink>(eventsIid, [this](DISPID id, const DISPPARAMS& params, UINT*) {
        Record(id, params);
        return S_OK;
      })) {}

void EventRecorder::Record(DISPID id, const DISPPARAMS& params) {
  Event event{id, {}};
  // Automation stores arguments last first, so counting down gives natural order: three arguments
  // are visited as rgvarg[2], [1], [0], and none at all skips the loop.
  for (UINT i = params.cArgs; i-- > 0;) {
    const VARIANT& arg = params.rgvarg[i];
    // Another kind or a null BSTR is recorded as empty text; kinds keeps its type.
    const bool text = arg.vt == VT_BSTR && arg.bstrVal != nullptr;
    event.arguments.push_back(text ? kdr::win32::Text(arg.bstrVal) : L"");
    kinds.push_back(arg.vt);
  }
  events.push_back(event);
  // Runs last, so the callback already finds the event in events.
  if (onEvent) onEvent(event);
}

}  // namespace kdr::test::winsupport
