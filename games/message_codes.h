#pragma once
// Shared by the game-centre object's dispatcher and the threads that send to it; includes
// nothing, so any area may use it.

// Codes of MyLudora::OnTaskMessage (plain numbers, not window messages).
enum LudoraMessage : unsigned {
    kMsgStartGame = 1219,       // wParam game id; lParam 0 first request, 1 after a detail fetch
    kMsgRunAndAnnounce = 1231,  // wParam game id
    kMsgDownloadApk = 1235,     // wParam: heap AndroidGameRecord*, the handler takes it over
    kMsgOpenPendingUrl = 1236,  // wParam game id (not used)
    kMsgLdStatus = 2024,        // wParam: one of LdStatus; lParam percent or package (wchar_t*)
};

// Statuses carried by kMsgLdStatus.
enum LdStatus : unsigned {
    kLdComponentDownloadStarted = 1225,
    kLdComponentProgress = 1226,    // lParam: percent
    kLdComponentInstalling = 1227,
    kLdComponentInstalled = 1228,
    kLdComponentFailed = 1229,
    kLdGameDownloadStarted = 1230,
    kLdApkInstalling = 1231,        // lParam: package name, const wchar_t*
    kLdApkInstalled = 1232,
    kLdApkInstallFailed = 1233,
};
