/*
 * Checks that questions, messages and the clock go to a scripted host while one is in scope, and
 * return to the console host afterwards.
 */
#include "platform/host.h"

#include <gtest/gtest.h>

#include "support/scripted_host.h"

using namespace velmora;

TEST(Host, ScriptedHostAnswersFromItsQueueAndRecords) {
    {
        vtest::ScriptedHost h;
        h.answers.push_back(host::Answer::Yes);
        EXPECT_EQ(host::Ask("Delete?", "Velmora", host::Buttons::YesNo), host::Answer::Yes);
        // The queue held one answer, so this question falls back to No.
        EXPECT_EQ(host::Ask("Again?", "Velmora", host::Buttons::YesNo), host::Answer::No);
        host::ShowMessageHook("hello", 3);
        ASSERT_EQ(h.messages.size(), 1u);
        EXPECT_EQ(h.messages[0].text, "hello");
        EXPECT_EQ(h.questions.size(), 2u);
        h.setClock(2025, 1, 1);
        auto t0 = host::Now();
        // Moves the scripted clock by exactly 250 ms.
        host::DoEvents(250);
        EXPECT_EQ(host::Now() - t0, std::chrono::milliseconds(250));
    }
    // Back to the console host, which answers the first button.
    EXPECT_EQ(host::Ask("q", "t", host::Buttons::RetryCancel), host::Answer::Retry);
}
