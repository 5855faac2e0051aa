// Windows headers for the UI framework. Every UI header includes this file first.
//
// Several UI member names are also Windows A/W macros; they are undefined here so that the
// members keep their names everywhere. Win32 calls inside the framework use the explicit W name
// (::SendMessageW, ::GetClassNameW, ::DrawTextW, ::GetWindowTextW) and are always written with
// the global scope operator, because members such as SetFocus, SetCapture or GetClientRect hide
// the Win32 functions of the same name. See ui/README.md.
#pragma once

// The common-control helper macros send through SNDMSG; keep them working without SendMessage.
#ifndef SNDMSG
#define SNDMSG ::SendMessageW
#endif

#include <windows.h>

#undef GetClassName
#undef SendMessage
#undef DrawText
#undef GetWindowText
