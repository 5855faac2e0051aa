#include "foundation/setting.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(SettingTest, AnswersTheInitialValueUntilSet)
{
    Setting<std::wstring> text(L"built in");
    Setting<int> number;
    EXPECT_EQ(text.Get(), L"built in");
    EXPECT_EQ(number.Get(), 0);
    text.Set(L"set");
    number.Set(7);
    EXPECT_EQ(text.Get(), L"set");
    EXPECT_EQ(number.Get(), 7);
}

// Readers on other threads see one whole value or the other while a writer switches between
// two texts too long for the string's inner buffer; never a mix, a freed buffer or a crash.
TEST(SettingTest, ReadersOnOtherThreadsSeeOnlyWholeValues)
{
    const std::wstring first(4000, L'a');
    const std::wstring second(4000, L'b');
    Setting<std::wstring> setting(first);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};

    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                const std::wstring seen = setting.Get();
                if (seen != first && seen != second)
                    ++torn;
                ++reads;
            }
        });
    }
    const ULONGLONG end = GetTickCount64() + 500;
    for (long i = 0; GetTickCount64() < end; ++i)
        setting.Set(i % 2 ? first : second);
    done = true;
    for (std::thread &reader : readers)
        reader.join();

    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
