// GDI+ is started once for the whole test program, as the application does at start-up.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

namespace {

class GdiplusSession : public ::testing::Environment {
public:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&token_, &input, nullptr));
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

private:
    ULONG_PTR token_ = 0;
};

::testing::Environment *const registered = ::testing::AddGlobalTestEnvironment(new GdiplusSession);

} // namespace
