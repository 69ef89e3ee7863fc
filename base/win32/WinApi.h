// The one place that includes <windows.h> and the COM headers, with the
// settings every Windows file of the component shares.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>

// The ports name members after the platform calls they stand for (CopyFile,
// LoadString, GetTextFace); without these the UNICODE macros would rename
// those members in Windows files only. Windows files call the wide forms by
// their own names.
#undef CopyFile
#undef LoadString
#undef GetTextFace
