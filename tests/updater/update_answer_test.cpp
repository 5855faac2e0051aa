// Update-check answers and the version comparison that decides whether the updater starts.
#include "games/update/report_update.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UpdateVersionTest, OfferedVersionAgainstTheRunningOne)
{
    const int browser[4] = {7, 3, 5, 9};
    const int nine[4] = {9, 9, 9, 9};
    const int none[4] = {0, 0, 0, 0};   // an executable without a version resource
    struct Case {
        const char *offered;
        const int *running;
        bool newer;
    } cases[] = {
        {"7.3.5.9", browser, false},        // equal
        {"7.3.5.8", browser, false},
        {"7.3.5.10", browser, true},
        {"7.3.6", browser, false},          // three parts
        {"7.3.6.0.1", browser, false},      // five parts
        {"7.3.6.0.", browser, true},        // the empty last piece is dropped: four parts
        {"7.3..0", browser, false},         // an empty inner piece reads as 0
        {"10.0.0.0", nine, true},
        {"-1.0.0.0", browser, true},        // -1 reads as 0xFFFFFFFF
        {"7.3.5.-1", browser, true},
        {" 8.0.0.0", browser, true},        // leading blanks are skipped, as atoi does
        {"7.3.5.9x", browser, false},       // digits up to the first other character
        {"x.0.0.0", browser, false},
        {"99999999999.0.0.0", browser, true},
        {"0.0.0.1", none, true},
        {"0.0.0.0", none, false},
        {"", browser, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.newer, IsVersionNewerThan(c.offered, c.running)) << '"' << c.offered << '"';
}

TEST(UpdateAnswerTest, OnlyAnObjectWithTheNumber200IsAnAnswer)
{
    struct Case {
        std::string body;
        bool answered;
        const char *newver;
    } cases[] = {
        {R"({"code":200,"ret":1,"data":{"newver":"7.3.6.0","url":"u","md5":"m"}})", true, "7.3.6.0"},
        {R"({"code":200})", true, ""},
        {R"({"code":200,"data":[{"newver":"7.3.6.0"}]})", true, ""},   // data not an object
        {R"({"code":200,"data":{"newver":7}})", true, ""},              // newver not a string
        {R"({"code":200,"data":"x"})", true, ""},
        {R"({"code":200.0})", true, ""},
        {R"({"code":"200","data":{"newver":"7.3.6.0"}})", false, ""},
        {R"({"code":201})", false, ""},
        {R"({"code":true})", false, ""},
        {R"({"ret":1})", false, ""},
        {R"([{"code":200}])", false, ""},
        {"200", false, ""},
        {"<html>busy</html>", false, ""},
        {"", false, ""},
        {R"({"code":200,"data":{"newver":"7.3.6.0")", false, ""},   // cut off
        {std::string(100000, '[') + std::string(100000, ']'), false, ""},
    };
    for (const Case &c : cases) {
        std::string newver = "left over";
        EXPECT_EQ(c.answered, ReadUpdateAnswer(c.body, newver)) << c.body.substr(0, 80);
        EXPECT_EQ(c.newver, newver) << c.body.substr(0, 80);
    }
}

} // namespace
