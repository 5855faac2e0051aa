#pragma once
// The operations report to the maker's operations service, its query, and the distribution
// ids ("union ids") that the browser's installation keeps in "undata.ini".
#include <string>

// Scheme and host of the operations service, without a trailing slash. Settable so that a
// test can point the reports at its own server.
std::string OperationsServiceUrl();
void SetOperationsServiceUrl(const std::string &url);

// Value of `key` in section "setting" of "<folder>\undata.ini" in the ANSI code page; "def"
// when the file, the key or the value is missing. The browser reads it from its own folder,
// the uninstaller from the install folder.
std::string ReadUndataValue(const std::wstring &folder, const wchar_t *key);
std::string ReadUnionId(const std::wstring &folder);
std::string ReadUnionId2(const std::wstring &folder);

// Values of the report query; the client id is fixed.
struct ReportQueryFields {
    std::string client_version;   // "a.b.c.d"
    std::string union_id;
    std::string union_id2;
    std::string os_version;       // "major.minor.build"
    std::string pc_id;            // machine identifier, 32 hex digits
    std::string type;             // "2" game centre, "3" uninstaller, "4" update check
    unsigned long tick = 0;       // GetTickCount; printed as a signed 32-bit number
};
// "clientver=...&clientid=browser&unionid=...&unionid2=...&osver=...&pcid=...&type=...&t=...",
// each value percent-encoded where it holds more than unreserved URL characters.
std::string FormatReportQuery(const ReportQueryFields &fields);
// The query of this program and machine, with the union ids of `undata_folder`.
std::string BuildReportQuery(const std::string &type, const std::wstring &undata_folder);
std::string BuildReportQueryWithIds(const std::string &type, const std::string &union_id,
                                    const std::string &union_id2);
// True when `answer` is a JSON object whose "code" is the number 200.
bool IsReportAccepted(const std::string &answer);

// The game centre's report (type "2"); true when the service accepted it.
bool SendOperateReport(const std::wstring &undata_folder);
// The uninstaller's report (type "3"), the union ids read from the install folder; the answer
// is not looked at.
void SendUninstallReport(const std::wstring &install_folder);
// The same with union ids the caller read before (the install folder may be gone by now).
void SendUninstallReportWithIds(const std::string &union_id, const std::string &union_id2);
