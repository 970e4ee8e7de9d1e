// The judgement of one reading at a single station, without any window:
// which limits are in force, which straps are judged, low / good / high per
// item, exemption, the result labels, codes, fail code and problem bits, the
// limit labels and the coloured result message. The test window shows what
// this returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/blocks.h"
#include "core/employee_table.h"

namespace velmora {

// Colours as the windows store them: 0x00BBGGRR, or a system colour index
// with the top bit set.
inline constexpr int32_t ColourGreen = 0x0000FF00;        // red 0, green 255, blue 0
inline constexpr int32_t ColourRed = 0x000000FF;          // red 255, green 0, blue 0
inline constexpr int32_t ColourLightYellow = 0x0080FFFF;  // red 255, green 255, blue 128
inline constexpr int32_t SystemMenuColour = static_cast<int32_t>(0x80000004u);
inline constexpr int32_t SystemWindowTextColour = static_cast<int32_t>(0x80000008u);
inline constexpr int32_t SystemActiveBorderColour = static_cast<int32_t>(0x8000000Au);

// The result labels' text of a communications failure: four blanks, a dash,
// four blanks.
inline constexpr const char* NoResultLabelText = "    -    ";

// The text of EmployeeId before its first "-", untrimmed; empty without "-".
std::string WorkGroupOf(const std::string& employeeId);
// Exempt from the judgement: WristMax or FootMax above 1000, or the work
// group exactly "eXe".
bool IsExemptEmployee(const EmployeeRecord& e);

// The screen text of the chosen language for English id `id`.
std::string ChosenText(int id, int16_t languageOffset);

// --- limits and judgement -------------------------------------------------

// Each of the employee's limits above 0 replaces the meter's limit.
void ApplyLimitsInForce(const EmployeeRecord& e, CurrentTestBlock& t);

struct ItemsJudged {
    bool wrist = true;
    bool feet = true;
};
ItemsJudged JudgedItems(const EmployeeRecord& e, const CurrentTestBlock& t);

enum class Item { Wrist = 0, LeftFoot = 1, RightFoot = 2 };

struct ItemResult {
    std::string code;   // "Wok", "Llo", "R- " ...
    std::string label;  // the result label's text
    int16_t failCode = 0;  // 0 when not failed
    int16_t bit = 0;
    float resistance = 0;  // after any over-range change
};
// One item's decision by the first rule that applies, all compared in
// single precision.
ItemResult JudgeItem(Item item, float x, float lo, float hi, bool range100Meg, bool judged);

// --- the whole evaluation ---------------------------------------------------

// A limit label the evaluation writes; nullopt leaves it as it was.
struct LimitLabels {
    std::optional<std::string> wristLo, wristHi, footLo, footHi;
};

struct ResultMessage {
    std::string title;
    std::string message;
    int32_t colour = ColourGreen;
    float fontSize = 12;
    bool failed = false;  // ShowFailedTest: red, nine beeps
};

struct Evaluation {
    bool commFailure = false;
    std::string wristLabel, leftLabel, rightLabel;
    LimitLabels limits;
    std::optional<std::string> otherStrapNote;  // shown when set
    bool exempt = false;
    ResultMessage result;
};

// Judges the parsed reading in `t` for employee `e`: sets the limits in
// force, the codes, resistances, TestFailCode and TestProblemBits (a
// communications failure keeps the earlier codes), and returns what the
// test window shows.
Evaluation EvaluateReading(const EmployeeRecord& e, CurrentTestBlock& t, int16_t showNonRequiredStrapResults,
                           int16_t languageOffset);

// --- one actor's own test -----------------------------------------------------

// What one actor's answer is built from (a station of the server, the
// bridge's passage): the employee it serves and its own reading and
// judgement. It is filled at the start of the actor's work and read when the
// actor answers, so a wait inside that work (the log's lock retries, a
// message window, a password prompt) may let other actors run: they work in
// contexts of their own. Only the reading and judgement members of `test`
// are used.
struct TestContext {
    int32_t employee = -1;  // employee-table index, below 0 for nobody
    CurrentTestBlock test;
};

// Copies the context into the shared block: CurrentEmployeeIndex and the
// reading and judgement values of the current test, for whoever reads them
// there. Nothing of the actor's own reads them back.
void PublishTestValues(const TestContext& ctx);

// The evaluation of a reading collected at a station of the server:
// ctx.test.MeterReplyText is parsed and judged for ctx.employee without any
// window and logged with `stationId`. True when the employee passed; false
// after a failure, after a communications failure (no codes change then) and
// when nobody is served (nothing is logged then). Waits only in the log
// writer, after every value of the context has been set.
bool EvaluateStationReading(TestContext& ctx, const std::string& stationId);

// The result message for the codes in `t` (G).
ResultMessage ResultMessageFor(const CurrentTestBlock& t, bool exempt, int16_t languageOffset);
// ShowFailedTest's font: 10, and 12 for a message under 100 characters
// (counted as the screen counts them, in UTF-16 units).
float FailedMessageFontSize(const std::string& message);

// --- the test window's own labels -------------------------------------------

// A limit as the test window fills it at load: "DipSw" for 0 or below,
// otherwise the short number and " Meg"; a low limit is cut to two decimals
// after adding 0.005.
std::string LoadedLimitLabel(float limit, bool lowLimit);
// Both high labels read "Exempt" (WristMax above 1001, or the group "eXe").
bool HighLabelsExempt(const EmployeeRecord& e);

struct StrapLabels {
    std::string wristUsed, footUsed;
    // The fore colour of WristUsedLabel / FootUsedLabel; nullopt leaves it.
    std::optional<int32_t> wristColour, footColour;
    bool wristGreyed = false;  // the wrist limit labels in the active-border colour too
    bool footGreyed = false;
    std::string instructions;
};
// The required-strap labels and instructions by the two strap flags.
StrapLabels StrapLabelsFor(int16_t wristEnable, int16_t footEnable, int16_t languageOffset);

// --- the result screens ------------------------------------------------------

// The press-button animation: FrameIndex and FrameStep, one step per tick.
struct PressAnimation {
    int16_t FrameIndex = 0;
    int16_t FrameStep = 1;
    // One tick; returns the frame to show (0 to 4).
    int Tick();
};

struct PressLines {
    bool wrist, foot, selector;  // Label166, Label167, Label168; Label169 always
};
PressLines PressLinesFor(int16_t wristEnable, int16_t footEnable);

// Which picture each group of the result picture shows: 0 OK, 1 LO, 2 HI.
struct CartoonPictures {
    int wrist = 0, left = 0, right = 0;
};
// One blink step from BlinkCount (then counted up): odd shows every OK
// picture, even the failed groups' LO or HI pictures.
CartoonPictures CartoonBlinkStep(int32_t& blinkCount, const CartoonPictures& current,
                                 const std::string& wristStatus, const std::string& leftStatus,
                                 const std::string& rightStatus);

}  // namespace velmora
