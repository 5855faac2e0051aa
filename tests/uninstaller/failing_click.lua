-- The uninstaller's window with a click handler that fails: the program must say why and end
-- without touching the installation.
function OnUnInstall(dir, uni)
    lua_ShowWnd("mainwnd", "xml\\main.xml", "")
end

function OnInitWnd(wndid)
    lua_Print("**** OnInitWnd ****\r\n")
end

function OnNotify(wndid, ctrlid, eventid)
    if eventid == "click" and ctrlid == "UnInstallbtn" then
        local steps = nil
        lua_Print(steps.first)
    end
end
