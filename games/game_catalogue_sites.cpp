#include <windows.h>

#include "games/game_catalogue.h"

// The download-site look-ups are not built yet: no site answers.
bool CAndroidGameInfo::FetchPconlineGame(int, AndroidGameRecord &)
{
    return false;
}
