/*
 * Holds the two interface ids as local data, loads the riched20 factory once per process, and
 * builds services for a host. The remaining functions pass one call each into ITextServices with
 * its arguments unchanged.
 */
#include "ui/ui_text_services.h"

const IID kIIDTextServices = {
    0x8D33F740, 0xCF58, 0x11CE, {0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};
const IID kIIDTextHost = {
    0xC5BDD8D0, 0xD26E, 0x11CE, {0xA8, 0x9E, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};

PCreateTextServices TextServicesFactory()
{
    // UI thread only, like every other part of the framework.
    static bool tried = false;
    static PCreateTextServices factory = nullptr;
    // The flag is set before loading, so a missing library or export is not looked for again. The
    // module is never freed, which keeps the factory valid.
    if (!tried) {
        tried = true;
        if (HMODULE module = ::LoadLibraryW(L"riched20.dll"))
            factory = reinterpret_cast<PCreateTextServices>(
                reinterpret_cast<void *>(::GetProcAddress(module, "CreateTextServices")));
    }
    return factory;
}

ITextServices *CreateTextServicesFor(ITextHost *host)
{
    PCreateTextServices factory = TextServicesFactory();
    if (!factory || !host)
        return nullptr;
    IUnknown *unknown = nullptr;
    // No outer object is passed, and a success that returns no object counts as failure.
    if (FAILED(factory(nullptr, host, &unknown)) || !unknown)
        return nullptr;
    ITextServices *services = nullptr;
    if (FAILED(unknown->QueryInterface(kIIDTextServices, reinterpret_cast<void **>(&services))))
        services = nullptr;
    // The factory's reference is dropped once queried; the returned interface keeps the reference
    // the query added, or is null when the query failed.
    unknown->Release();
    return services;
}

namespace TextServices {

HRESULT Send(ITextServices *services, UINT message, WPARAM wparam, LPARAM lparam, LRESULT *result)
{
    return services->TxSendMessage(message, wparam, lparam, result);
}

HRESULT Draw(ITextServices *services, HDC dc, const RECT &bounds, const RECT &update)
{
    // TxDraw takes the bounds as a RECTL and the update rectangle as a non-const pointer, hence
    // the conversion and the copy.
    RECTL bounds_l = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    RECT update_copy = update;
    return services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds_l, nullptr,
                            &update_copy, nullptr, 0, TXTVIEW_ACTIVE);
}

HRESULT InPlaceActivate(ITextServices *services, const RECT *client)
{
    return services->OnTxInPlaceActivate(client);
}

HRESULT InPlaceDeactivate(ITextServices *services)
{
    return services->OnTxInPlaceDeactivate();
}

HRESULT UIActivate(ITextServices *services)
{
    return services->OnTxUIActivate();
}

HRESULT UIDeactivate(ITextServices *services)
{
    return services->OnTxUIDeactivate();
}

HRESULT PropertyBitsChange(ITextServices *services, DWORD mask, DWORD bits)
{
    return services->OnTxPropertyBitsChange(mask, bits);
}

ULONG Release(ITextServices *services)
{
    return services->Release();
}

}   // namespace TextServices
