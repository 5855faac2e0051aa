/*
 * Builds and sends the operations report. The service URL lives in a process-wide Setting.
 * ReportUrl joins it, the fixed path and a query that BuildReportQueryWithIds fills from the
 * executable's file version, the kernel version, the machine id, the union ids and the tick count,
 * and that FormatReportQuery encodes. SendOperateReport checks the JSON answer, while the
 * uninstall report initialises HTTP itself and discards the answer.
 */
#include "foundation/report.h"

#include "foundation/file_version.h"
#include "foundation/http.h"
#include "foundation/machine_id.h"
#include "foundation/os_version.h"
#include "foundation/process.h"
#include "foundation/setting.h"
#include "foundation/strings.h"

#include <windows.h>

#include <json/json.h>

#include <memory>

#ifndef VELMORA_OPERATIONS_SERVICE_URL
#define VELMORA_OPERATIONS_SERVICE_URL "https://ops.velmora.invalid"
#endif

namespace {

const char kReportPath[] = "/api_admin/ProjectManage/addOperate?";
const int kReportConnectTimeout = 2000;
// Buffer size in wide characters for one undata.ini value; a longer value is cut to fit.
const DWORD kUndataValueChars = 260;

Setting<std::string> g_service_url(VELMORA_OPERATIONS_SERVICE_URL);

std::string OsVersionText()
{
    unsigned long major, minor, build;
    GetNtVersionNumbers(major, minor, build);
    // Zeros from a failed lookup print as "0.0.0".
    return FormatString("%lu.%lu.%lu", major, minor, build);
}

std::string ReportUrl(const std::string &type, const std::wstring &undata_folder)
{
    return OperationsServiceUrl() + kReportPath + BuildReportQuery(type, undata_folder);
}

} // namespace

std::string OperationsServiceUrl()
{
    return g_service_url.Get();
}

void SetOperationsServiceUrl(const std::string &url)
{
    g_service_url.Set(url);
}

std::string ReadUndataValue(const std::wstring &folder, const wchar_t *key)
{
    if (folder.empty())
        return "def";
    std::wstring path = folder;
    // folder is non-empty here, so back() is defined; a separator is added only when it is
    // missing.
    if (path.back() != L'\\')
        path += L'\\';
    path += L"undata.ini";
    wchar_t value[kUndataValueChars] = {};
    GetPrivateProfileStringW(L"setting", key, L"def", value, kUndataValueChars, path.c_str());
    // An empty value written in the file reads back as "", so it is turned into "def" as well.
    return value[0] ? WideToAnsi(value) : std::string("def");
}

std::string ReadUnionId(const std::wstring &folder) { return ReadUndataValue(folder, L"union"); }

std::string ReadUnionId2(const std::wstring &folder)
{
    return ReadUndataValue(folder, L"union2");
}

std::string FormatReportQuery(const ReportQueryFields &fields)
{
    // tick is cast to int, so after about 24.8 days of uptime the count prints as negative; for
    // example, 2147483648 prints as -2147483648.
    return FormatString(
        "clientver=%s&clientid=browser&unionid=%s&unionid2=%s&osver=%s&pcid=%s&type=%s&t=%d",
        PercentEncode(fields.client_version).c_str(), PercentEncode(fields.union_id).c_str(),
        PercentEncode(fields.union_id2).c_str(), PercentEncode(fields.os_version).c_str(),
        PercentEncode(fields.pc_id).c_str(), PercentEncode(fields.type).c_str(),
        static_cast<int>(fields.tick));
}

std::string BuildReportQuery(const std::string &type, const std::wstring &undata_folder)
{
    return BuildReportQueryWithIds(type, ReadUnionId(undata_folder), ReadUnionId2(undata_folder));
}

std::string BuildReportQueryWithIds(const std::string &type, const std::string &union_id,
                                    const std::string &union_id2)
{
    ReportQueryFields fields;
    fields.client_version = GetFileVersionString(RunningExecutablePath());
    fields.union_id = union_id;
    fields.union_id2 = union_id2;
    fields.os_version = OsVersionText();
    fields.pc_id = GetMachineIdHex();
    fields.type = type;
    fields.tick = GetTickCount();
    return FormatReportQuery(fields);
}

bool IsReportAccepted(const std::string &answer)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    try {
        // Errors are not collected; any parse failure counts as not accepted.
        if (!reader->parse(answer.data(), answer.data() + answer.size(), &root, nullptr))
            return false;
    } catch (const std::exception &) {   // the reader throws on excessive nesting
        return false;
    }
    if (!root.isObject() || !root.isMember("code"))
        return false;
    const Json::Value &code = root["code"];
    // A string "200" is not an int, so it is not accepted.
    return code.isInt() && code.asInt() == 200;
}

bool SendOperateReport(const std::wstring &undata_folder)
{
    std::string answer;
    // A failed or timed-out request returns false before any answer is parsed.
    if (!HttpGet(ReportUrl("2", undata_folder), answer, kReportConnectTimeout))
        return false;
    return IsReportAccepted(answer);
}

void SendUninstallReport(const std::wstring &install_folder)
{
    SendUninstallReportWithIds(ReadUnionId(install_folder), ReadUnionId2(install_folder));
}

void SendUninstallReportWithIds(const std::string &union_id, const std::string &union_id2)
{
    // HTTP is initialised here before the request; SendOperateReport does not do this itself.
    HttpGlobalInit();
    // The URL is built inline rather than through ReportUrl, because the ids come from the caller
    // instead of from a folder.
    std::string url = OperationsServiceUrl() + kReportPath +
                      BuildReportQueryWithIds("3", union_id, union_id2);
    std::string ignored;
    HttpGet(url, ignored, kReportConnectTimeout);
}
