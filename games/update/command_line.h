#pragma once
// The browser's command-line switches meant for the game centre: "--tallop=" and "--param=".
#include <windows.h>

#include <functional>
#include <string>

#include "games/ludora_settings.h"   // GameMallBase

// When an argument of the command line begins with "--tallop=", starts Tallop elevated with
// "/param=" and the rest of the line, and returns true (whether or not it started).
bool RunTallopFromCommandLine();
// Finds the first argument of `command_line` after the program's name that begins with
// "--tallop=" and sets `rest` to everything after the switch, unchanged; false when there is
// none. Text inside another argument (a web address, a quoted string) is no switch.
bool FindTallopText(const wchar_t *command_line, std::wstring &rest);

// A game reference from "--param=": a site marker followed directly by the game id.
struct GameParamCommand {
    int game_id = 0;        // not 0 in an accepted reference
    int site_code = 2;      // which site or service the id belongs to
    std::wstring package;   // only for "_tpy" references that name a "com." package
};
// Site codes of the markers.
enum GameParamSite : int {
    kSitePconline = 1,      // "_tpy"
    kSitePc6 = 2,           // "_pc6"
    kSiteTz887 = 3,         // "_tz887"
    kSiteGameBoxApk = 4,    // "_dya"
    kSiteGameBoxPage = 5,   // "_dyg"
    kSiteMallList = 6,      // "_kvo"
    kSiteMallDetail = 7,    // "_zcg"
    kSiteXp666 = 8,         // "_duote"
    kSiteApkLink = 9,       // "_ddo"
    kSiteSoftDetail = 10,   // "_jisu"
    kSiteCatalogue = 11,    // "android_"
};

// Like `FindTallopText` for "--param=": `value` is the text after the switch up to the first
// blank.
bool FindParamValue(const wchar_t *command_line, std::wstring &value);
// Reads a reference; true when a marker, tried in the fixed order, is followed by a number
// other than 0.
bool ParseGameParam(const std::wstring &value, GameParamCommand &out);

// Where the command's work ends: the page that message 1236 opens, and the game-centre
// message (code, wParam, lParam, the codes of games/message_codes.h), which the game-centre
// object's sink hands to MyLudora to run on its thread.
struct ParamCommandSink {
    std::function<void(const std::wstring &url)> set_pending_url;
    std::function<void(unsigned code, WPARAM wparam, LPARAM lparam)> message;
};
// The work of one reference, by site: a look-up, then at most one message.
void RunGameParamCommand(const GameParamCommand &command, const ParamCommandSink &sink);

// Reads a "--param=" game reference of the process command line and looks the game up on a
// worker thread whose work ends in `sink`; true when there was a reference (the caller then
// tells the host OnOpenGame).
bool ParseCommandParam(const ParamCommandSink &sink);
// What the command thread is handed.
struct ParamCommandJob {
    GameParamCommand command;
    ParamCommandSink sink;
};
// Thread body of ParseCommandParam's worker.
void ParamCommandThread(const ParamCommandJob &job);
