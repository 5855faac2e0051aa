#pragma once
// Shared set-up of the site tests: a temporary local application-data folder for the run (the
// data folder is <temp>\Velmora\), the process-wide catalogue loaded from it, and every
// service and site pointed at the loopback server under its own path.
#include <string>

#include "games/catalogue/game_catalogue.h"
#include "tests/support/test_http.h"

namespace sites_test {

testing_support::TestHttpServer &Server();
// Empties the catalogue file and the server's routes and log; call at the start of a test.
void ResetCatalogueAndServer();
// The catalogue's record with the id, read from its file; id 0 when there is none.
AndroidGameRecord StoredRecord(int id);
// The server's log entries ("path?query") in order.
std::vector<std::string> Requests();

const char kPconlinePath[] = "/pconline/intf/dnbMaster/getMasterInfoById.jsp";
const char kPc6Path[] = "/pc6/exe/setup/";
const char kXp666Path[] = "/xp666/xzq_dnb.php";
const char kTz887Path[] = "/tz887/api/soft";
const char kGetApkDPath[] = "/mobile/quillet/NewsApi/getApkDUrl";
const char kSoftDetailPath[] = "/mobile/zelweb/Detail/softDetail";
const char kGameDetailApiPath[] = "/box/Home/app/getGameDetailAPI";
const char kByPackagePath[] = "/box/Home/Game/GetGameInfoByPackage";
const wchar_t kPconlineKey[] = L"0123456789abcdef0123456789abcdef";
const wchar_t kTz887Key[] = L"fedcba9876543210fedcba9876543210";

} // namespace sites_test
