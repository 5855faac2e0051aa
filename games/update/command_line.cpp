#include "games/update/command_line.h"

#include <windows.h>

#include <memory>
#include <new>
#include <string>

#include "foundation/detached_thread.h"
#include "foundation/global_config.h"
#include "foundation/http.h"
#include "foundation/process.h"
#include "foundation/strings.h"
#include "games/catalogue/download_sites.h"
#include "games/catalogue/game_catalogue.h"
#include "games/message_codes.h"

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// The first argument after the program's name that begins with `name` (optionally after its
// opening quote); the text after the switch, or null. Arguments are split as the C runtime
// splits them: blanks outside quotes end one, and a quote after an odd number of
// backslashes is a plain character.
const wchar_t *FindSwitchArgument(const wchar_t *line, const wchar_t *name)
{
    const size_t name_length = wcslen(name);
    bool in_quotes = false;
    bool program_name = true;
    const wchar_t *p = line;
    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            return nullptr;
        if (!program_name) {
            const wchar_t *text = *p == L'"' ? p + 1 : p;
            if (wcsncmp(text, name, name_length) == 0)
                return text + name_length;
        }
        program_name = false;
        size_t backslashes = 0;
        for (; *p && (in_quotes || !IsBlank(*p)); ++p) {
            if (*p == L'\\') {
                ++backslashes;
                continue;
            }
            if (*p == L'"' && backslashes % 2 == 0)
                in_quotes = !in_quotes;
            backslashes = 0;
        }
    }
}

struct Marker {
    const wchar_t *text;
    int site_code;
};

// Tried in this order; the first followed by a number other than 0 wins.
const Marker kMarkers[] = {
    {L"_pc6", kSitePc6},          {L"_tpy", kSitePconline},       {L"_tz887", kSiteTz887},
    {L"android_", kSiteCatalogue}, {L"_dya", kSiteGameBoxApk},    {L"_dyg", kSiteGameBoxPage},
    {L"_kvo", kSiteMallList},     {L"_zcg", kSiteMallDetail},     {L"_duote", kSiteXp666},
    {L"_ddo", kSiteApkLink},      {L"_jisu", kSiteSoftDetail},
};


// The catalogue's record, or the game-box service's detail answer for the id.
bool LookupOrAskGameBox(int game_id, GameDetailFlavour flavour, AndroidGameRecord &record)
{
    if (CAndroidGameInfo::Instance().Lookup(game_id, record))
        return true;
    const std::wstring url = BuildGameDetailApiUrl(game_id, flavour);
    std::string answer;
    const bool answered = flavour == GameDetailFlavour::kDownload
                              ? HttpGetString(url.c_str(), answer, 1000)
                              : HttpGetText(url, answer, 1000);
    // A service that did not answer has looked nothing up.
    if (!answered || !ParseGameDetailApiAnswer(answer.c_str(), record))
        return false;
    record.id = game_id;
    return true;
}

void OpenPage(const ParamCommandSink &sink, const std::wstring &url, int game_id)
{
    sink.set_pending_url(url);   // before the message that opens it
    sink.message(kMsgOpenPendingUrl, static_cast<WPARAM>(game_id), 1);
}

} // namespace

bool FindTallopText(const wchar_t *command_line, std::wstring &rest)
{
    const wchar_t *found = command_line ? FindSwitchArgument(command_line, L"--tallop=") : nullptr;
    if (!found)
        return false;
    rest = found;
    return true;
}

bool RunTallopFromCommandLine()
{
    // Only a switch of its own counts: an address handed to the browser may carry the same
    // text, and must neither start Tallop elevated nor end the browser.
    std::wstring rest;
    if (!FindTallopText(GetCommandLineW(), rest))
        return false;
    ShellRunAs(GetModuleDir() + L"\\tallop.exe", L"/param=" + rest, L"");
    return true;
}

bool FindParamValue(const wchar_t *command_line, std::wstring &value)
{
    // Only a switch of its own counts, as for "--tallop=": an address on the browser's
    // command line may carry the same text.
    const wchar_t *found = command_line ? FindSwitchArgument(command_line, L"--param=") : nullptr;
    if (!found)
        return false;
    const wchar_t *end = found;
    while (*end && !IsBlank(*end))
        ++end;
    value.assign(found, end);
    return true;
}

bool ParseGameParam(const std::wstring &value, GameParamCommand &out)
{
    out = GameParamCommand();
    for (const Marker &marker : kMarkers) {
        out.site_code = marker.site_code;
        const size_t at = value.find(marker.text);
        if (at == std::wstring::npos)
            continue;
        out.game_id = static_cast<int>(ReadLeadingNumber(
            value.substr(at + wcslen(marker.text)),
            {LeadingNumberRules::Blanks::kWhiteSpace, LeadingNumberRules::Range::kIntSaturated}));
        if (out.game_id != 0)
            break;
    }
    if (out.game_id == 0)
        return false;
    if (out.site_code == kSitePconline) {
        const size_t begin = value.find(L"com.");
        if (begin != std::wstring::npos) {
            const size_t end = value.find(L'_', begin);
            out.package = value.substr(begin, end == std::wstring::npos ? end : end - begin);
        }
    }
    return true;
}

void RunGameParamCommand(const GameParamCommand &command, const ParamCommandSink &sink)
{
    CAndroidGameInfo &catalogue = CAndroidGameInfo::Instance();
    AndroidGameRecord record;
    const int id = command.game_id;
    auto run_found = [&](bool found) {
        if (found)
            sink.message(kMsgRunAndAnnounce, static_cast<WPARAM>(record.id), 1);
    };
    switch (command.site_code) {
    case kSitePconline:
        if (command.package.empty())
            run_found(catalogue.FetchPconlineGame(id, record));
        else if (catalogue.FetchByPackage(command.package.c_str(), record))
            sink.message(kMsgStartGame, static_cast<WPARAM>(record.id), 1);
        break;
    case kSitePc6:
        run_found(catalogue.FetchPc6Game(id, record));
        break;
    case kSiteTz887:
        run_found(catalogue.FetchTz887Game(id, record));
        break;
    case kSiteXp666:
        run_found(catalogue.FetchXp666Game(id, record));
        break;
    case kSiteApkLink:
        run_found(catalogue.FetchGetApkDGame(id, record));
        break;
    case kSiteSoftDetail:
        run_found(catalogue.FetchSoftDetailGame(id, record));
        break;
    case kSiteCatalogue:
        sink.message(kMsgRunAndAnnounce, static_cast<WPARAM>(id), 1);
        break;
    case kSiteGameBoxApk: {
        std::unique_ptr<AndroidGameRecord> download(new (std::nothrow) AndroidGameRecord);
        // A record without a link has nothing to download.
        if (download && LookupOrAskGameBox(id, GameDetailFlavour::kDownload, *download) &&
            !download->apk_url.empty())
            sink.message(kMsgDownloadApk, reinterpret_cast<WPARAM>(download.release()), 1);
        break;
    }
    case kSiteGameBoxPage:
        // The browser opens only web pages: no other scheme from an answer reaches it.
        if (LookupOrAskGameBox(id, GameDetailFlavour::kDetail, record) &&
            IsWebAddress(record.detail_page))
            OpenPage(sink, record.detail_page, record.id);
        break;
    case kSiteMallList:
        OpenPage(sink, GameMallBase() + FormatWide(L"/#/gameMall/gameList/%ld", long(id)), id);
        break;
    case kSiteMallDetail:
        OpenPage(sink, GameMallBase() + FormatWide(L"/#/zelGameDetail?id=%ld", long(id)), id);
        break;
    default:
        break;
    }
}

void ParamCommandThread(const ParamCommandJob &job)
{
    RunGameParamCommand(job.command, job.sink);
}

bool ParseCommandParam(const ParamCommandSink &sink)
{
    std::wstring value;
    if (!FindParamValue(GetCommandLineW(), value))
        return false;
    std::unique_ptr<ParamCommandJob> job(new (std::nothrow) ParamCommandJob);
    if (!job || !ParseGameParam(value, job->command))
        return false;
    job->sink = sink;
    StartDetachedThread<ParamCommandThread>(std::move(job));
    return true;
}
