// The one QApplication of a test program, made on first use: every Qt test
// calls QtApp() (or derives its fixture from QtTest) before touching a widget.
// Without QT_QPA_PLATFORM set it runs offscreen.
#pragma once

#include <gtest/gtest.h>

#include <functional>

class QApplication;

namespace velmora::vtest {

QApplication& QtApp();

// Lets events run until `done` answers true or `ms` milliseconds have passed;
// answers what `done` last said.
bool WaitUntil(const std::function<bool()>& done, int ms = 3000);

// A fixture whose cases run with the application in place.
class QtTest : public ::testing::Test {
protected:
    QtTest() { QtApp(); }
};

}  // namespace velmora::vtest
