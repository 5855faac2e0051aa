#include "games/local_apk.h"

// APK inspection is not part of this build: no file is accepted.

bool ImportLocalApk(const wchar_t *, AndroidGameRecord &)
{
    return false;
}
