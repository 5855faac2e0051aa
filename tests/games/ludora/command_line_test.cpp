// The "--tallop=" switch: only an argument of its own hands the rest of the line to Tallop.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "games/update/command_line.h"

namespace {

TEST(TallopSwitch, OnlyAnArgumentOfItsOwnCarriesTheRestOfTheLine)
{
    struct Case {
        const wchar_t *command_line;
        const wchar_t *rest;   // null: no switch
    } cases[] = {
        {L"\"C:\\Velmora\\browser.exe\" --tallop=a b \"c\"", L"a b \"c\""},
        {L"browser.exe --tallop=", L""},
        {L"browser.exe\t--param=1_pc6  --tallop=x --tallop=y", L"x --tallop=y"},
        {L"browser.exe \"--tallop=x y\"", L"x y\""},
        {L"browser.exe \"a\\\\\" --tallop=z", L"z"},   // \\" ends the quoted argument
        {L"browser.exe http://h/?a=--tallop=y", nullptr},
        {L"browser.exe \"http://h/ --tallop=y\"", nullptr},
        {L"browser.exe \"http://h/\\\" --tallop=y\"", nullptr},   // \" is a plain quote
        {L"browser.exe x--tallop=y", nullptr},
        {L"--tallop=y", nullptr},   // the program's own name
        {L"browser.exe --TALLOP=y", nullptr},
        {L"", nullptr},
    };
    for (const Case &c : cases) {
        std::wstring rest = L"unchanged";
        bool found = FindTallopText(c.command_line, rest);
        EXPECT_EQ(c.rest != nullptr, found) << testing::PrintToString(std::wstring(c.command_line));
        EXPECT_EQ(c.rest ? c.rest : L"unchanged", rest);
    }
    std::wstring rest;
    EXPECT_FALSE(FindTallopText(nullptr, rest));
}

} // namespace
