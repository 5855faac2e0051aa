#pragma once
// Version numbers of the running Windows, as the kernel reports them (not subject to the
// compatibility shims that GetVersionEx applies).

// Major, minor and build number from ntdll's RtlGetNtVersionNumbers; the build number without
// its flag bits (its low 16 bits). False, and zeros, when the function cannot be found.
bool GetNtVersionNumbers(unsigned long &major, unsigned long &minor, unsigned long &build);
