#pragma once
// Import of an APK file from the local disk as a catalogue game.
struct AndroidGameRecord;

// Fills `out` with a new catalogue record for the APK at `path`; false when the file cannot
// be used.
bool ImportLocalApk(const wchar_t *path, AndroidGameRecord &out);
