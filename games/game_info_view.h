#pragma once
// The per-game view handed to the browser: a name or status text and an icon path, taken from
// the catalogue when it knows the game, else from the game's Android task.
#include <string>

#include "games/ludora_api.h"

class IMyGameInfoImp final : public IMyGameInfo {
public:
    // A refreshed view of the game.
    static IMyGameInfoImp *Create(int game_id);

    const wchar_t *GetText() override { return text_.c_str(); }
    int GetId() override { return game_id_; }
    const wchar_t *GetIconPath() override { return icon_path_.c_str(); }
    void Release() override { delete this; }
    void Refresh() override;

    int state() const { return state_; }
    float progress() const { return progress_; }

    // Text shown for a task without a name.
    static const wchar_t *StatusText(int state);

private:
    explicit IMyGameInfoImp(int game_id) : game_id_(game_id) {}
    ~IMyGameInfoImp() = default;

    int game_id_;
    int state_ = 1;
    std::wstring text_;
    std::wstring icon_path_;
    float progress_ = 0.0f;
};
