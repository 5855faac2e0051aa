-- The browser's uninstaller: three pages (confirm, progress, farewell) in the window
-- "mainwnd"; the click on "UnInstallbtn" removes processes, registry keys, links and folders
-- and starts the worker that deletes the installed files.

g_step = 1
g_IntAppID = 10000
g_IntPort = 9000
g_undir = ""
g_title = "Velmora浏览器"
g_union = 0
g_InstallDate = 0
g_version = "6.2.6.10"
g_appNikeName = "Velmora浏览器"
g_udpsvr = "ops.velmora.invalid"
g_RegKeyName = "Velmora"
g_feedback = "{FeedBack}"

function OnUnInstall(dir, uni)
    g_undir = dir
    g_union = ReadRegUnion()
    g_InstallDate = ReadInstallDate()
    if g_InstallDate == 0 then
        g_InstallDate = lua_getCurDate()
    end
    lua_Print("OnUnInstall")
    lua_ShowWnd("mainwnd", "xml\\main.xml", g_title)
end

function OnInitWnd(wndid)
    lua_Print("**** OnInitWnd ****\r\n")
    if wndid == "mainwnd" then
        setupStep(1)
    end
end

function OnNotify(wndid, ctrlid, eventid)
    if wndid == "mainwnd" and eventid == "click" then
        ProcessMainBtnClick(ctrlid)
    end
end

function OnUnInstallProgress(szF, ind, total)
    lua_Print(szF)
end

function OnUnInstallRet(ran)
    if ran == false then
        showUnInstallFailed()
        return
    end
    setupStep(3)
    lua_ReportUDP(g_udpsvr, g_version, g_union, g_IntAppID, g_IntPort, 2, false, g_InstallDate)
end

function ReadRegUnion()
    local regPath = "SOFTWARE\\" .. g_RegKeyName
    local union = lua_QueryRegDword("HKCU", regPath, "unionid")
    if union == 0 then
        union = lua_QueryRegDword("HKLM", regPath, "unionid")
    end
    return union
end

function ReadInstallDate()
    local regPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall" .. "\\" .. g_RegKeyName
    local date = lua_QueryRegStr("HKLM", regPath, "InstallDate")
    if date == "" then
        return 0
    end
    return tonumber(date)
end

-- The uninstall did not run (its worker could not start): no farewell page, the progress page
-- says so and its close button ends the window.
function showUnInstallFailed()
    lua_SetText("mainwnd", "lbUnInfo", "卸载未能完成，请关闭窗口")
    lua_EnableCtrl("mainwnd", "closebtn", true)
end

function setupStep(n)
    lua_ShowCtrl("mainwnd", "page1", n == 1)
    lua_ShowCtrl("mainwnd", "page2", n == 2)
    lua_ShowCtrl("mainwnd", "page3", n == 3)
    lua_LayoutCtrl("mainwnd", "")
    lua_EnableCtrl("mainwnd", "closebtn", n ~= 2)
    g_step = n
end

function ProcessMainBtnClick(ctrlid)
    lua_Print(wndid)
    if ctrlid == "closebtn" or ctrlid == "Cancelbtn" then
        lua_EndWnd("mainwnd", "endbylua")
    elseif ctrlid == "UnInstallbtn" then
        startUnInstall()
    elseif ctrlid == "runbtn" then
        lua_EndWnd("mainwnd", "endbylua")
    elseif ctrlid == "feedbtn" then
        lua_FeedBack(g_feedback, g_appNikeName, g_version, g_IntAppID, ReadRegUnion())
    end
end

function startUnInstall()
    setupStep(2)
    lua_KillProcessByName("velmora.exe")
    lua_KillProcessByName("VelmoraUpdate.exe")
    local regPath = "SOFTWARE\\" .. g_RegKeyName
    g_unionid = lua_QueryRegDword("HKCU", regPath, "unionid")
    if g_unionid == 0 then
        g_unionid = lua_QueryRegDword("HKLM", regPath, "unionid")
    end
    lua_DelRegKey("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", g_RegKeyName)
    lua_DelRegKey("HKCU", "SOFTWARE", g_RegKeyName)
    for _, name in ipairs({g_appNikeName, 'Quillet摸拟器', 'Velmora云电脑'}) do
        lua_DeleteDesktopShortcut(name)
        lua_DeleteTaskBarShortcut(name)
    end
    lua_StartUnInstall()
    lua_DeleteDir(g_undir .. "\\MiniTP")
    lua_DeleteDir(g_undir .. "\\6.0.2.8\\resources")
    lua_DeleteDir(g_undir .. "\\6.0.2.8")
    lua_DeleteDir(g_undir .. "\\6.2.6.10\\resources")
    lua_DeleteDir(g_undir .. "\\6.2.6.10")
    lua_DeleteDir(g_undir)
    lua_DeleteLocalUserDir("velmora")
end
