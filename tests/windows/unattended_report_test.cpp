#include "runtime/unattended_report.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// The window station decides: the shown one, and one made by the test, which
// no person sees (as a service's).
TEST(HasVisibleWindowStation, IsTrueOnTheShownStationAndFalseOnAHiddenOne) {
    const HWINSTA shown = GetProcessWindowStation();
    EXPECT_TRUE(runtime::HasVisibleWindowStation());
    const HWINSTA hidden = CreateWindowStationW(nullptr, 0, WINSTA_ALL_ACCESS, nullptr);
    ASSERT_NE(hidden, nullptr) << GetLastError();
    ASSERT_TRUE(SetProcessWindowStation(hidden)) << GetLastError();
    const bool visible = runtime::HasVisibleWindowStation();
    SetProcessWindowStation(shown);
    CloseWindowStation(hidden);
    EXPECT_FALSE(visible);
}

}  // namespace
