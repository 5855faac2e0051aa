// The windowless text services of riched20.dll: the interface ids, the loader of the
// factory, and the calls the framework makes into the services.
//
// Every call into ITextServices goes through the functions below, and only through them: on
// x86 the services' methods use the member-function convention (the object in ECX, the callee
// pops its arguments), which the compiler applies to the interface as declared; the build
// checks these call sites in the x86 image (tools/check-thiscall.py).
#pragma once

#include "ui/ui_windows.h"

#include <ole2.h>
#include <richedit.h>
#include <textserv.h>

// {8D33F740-CF58-11CE-A89D-00AA006CADC5} and {C5BDD8D0-D26E-11CE-A89E-00AA006CADC5}. The
// compiler's libraries have them only as data imported from riched20.dll, which is loaded
// on first need instead.
extern const IID kIIDTextServices;
extern const IID kIIDTextHost;

// riched20.dll's "CreateTextServices", loaded once per process on first need and kept; null
// when the library or the export is missing.
PCreateTextServices TextServicesFactory();

// Creates the services for `host` and returns their ITextServices interface with one
// reference; null when the library, the export, the creation or the query fails.
ITextServices *CreateTextServicesFor(ITextHost *host);

namespace TextServices {

HRESULT Send(ITextServices *services, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result);
// Draws the content into `dc` within `bounds` (DC coordinates), repainting `update`.
HRESULT Draw(ITextServices *services, HDC dc, const RECT &bounds, const RECT &update);
HRESULT InPlaceActivate(ITextServices *services, const RECT *client);
HRESULT InPlaceDeactivate(ITextServices *services);
HRESULT UIActivate(ITextServices *services);
HRESULT UIDeactivate(ITextServices *services);
HRESULT PropertyBitsChange(ITextServices *services, DWORD mask, DWORD bits);
ULONG Release(ITextServices *services);

}   // namespace TextServices
