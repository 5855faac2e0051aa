-- Asks for a library by name that lies only in the program's own folder, then by its full path,
-- and says what happened: the program must find it by its path only.
function OnUnInstall(dir, uni)
    local program = lua_GetCmdLine():match('^"([^"]*)"')
    local folder = program:match('^(.*)\\')
    local by_name = package.loadlib("velmora_probe.dll", "*")
    local by_path = package.loadlib(folder .. "\\velmora_probe.dll", "*")
    lua_Print("by name: " .. (by_name and "loaded" or "refused"))
    lua_Print("by path: " .. (by_path and "loaded" or "refused"))
end
