// The screen-text table, generated from the translators' lists. Texts are
// UTF-8. Ids missing here have no text (the Chinese block ends at 580 apart
// from the blank at 600, the Polish block at 680).
#include "core/screen_texts.h"

#include <array>
#include <optional>

namespace velmora {

namespace {

// One row of the list. The id must lie from FirstScreenTextId to LastScreenTextId, because table()
// turns it into an array position without a check.
struct Entry {
    int id;
    const char* text;
};

// The order of the rows does not matter, as table() places each by its id; of two rows with one id
// the later would win. A row holding one blank is a text like the others: HasScreenText(116) is
// true and ScreenText(116) gives " ", not an empty string.
const Entry kEntries[] = {
    // English: 101-200
    {101, "ESD PROTECTION TEST LOG"},
    {102, "ESD Protection Test Results"},
    {103, "Operator Information"},
    {104, "Operator's Name:"},
    {105, "Date:"},
    {106, "Time:"},
    {107, "Wrist Strap:"},
    {108, "Foot Strap:"},
    {109, "Wrist Low Setting:"},
    {110, "Foot low Setting:"},
    {111, "Wrist high setting:"},
    {112, "Foot high Setting:"},
    {113, "Required"},
    {114, "if switch"},
    {115, "not used"},
    {116, " "},
    {117, " "},
    {118, " "},
    {119, "Please step on footplate, plug in wrist strap, and hold tester button"},
    {120, "Action:"},
    {121, "Received:"},
    {122, " "},
    {123, "Wrist high"},
    {124, "Right foot high"},
    {125, "Left foot high"},
    {126, "Wrist Low"},
    {127, "Right Foot Low"},
    {128, "Left Foot Low"},
    {129, "Communications failure"},
    {130, "Readings OK thank you.  Please press the Enter key or click on Cancel."},
    {131, "Wrist strap is low. Check and try again."},
    {132, "Left heel is low.  Check and try again."},
    {133, "Right heel is low.  Check and try again."},
    {134, "Wrist strap is high.  Make sure it is connected and try again."},
    {135, "Left heel is high.  Make sure it is connected and try again."},
    {136, "Right heel is high. Make sure it is connected and try again."},
    {137, "OK"},
    {138, "Communications failure.  Try pressing the switch longer."},
    {139, " "},
    {140, "Results"},
    {141, "Wrist:"},
    {142, "Left foot:"},
    {143, "Right foot:"},
    {144, "&Cancel"},
    {145, "Modify &Sick time"},
    {146, "Modify $Password"},
    {147, " "},
    {148, " "},
    {149, " "},
    {150, "Footstraps OK also"},
    {151, "Wrist Strap OK also"},
    {152, " "},
    {153, " "},
    {154, " "},
    {155, " "},
    {156, " "},
    {157, " "},
    {158, "Sorry your ID was not found.  Please contact your supervisor."},
    {159, "Welcome"},
    {160, "Welcome to "},
    {161, "Please scan your badge"},
    {162, "Please type your name"},
    {163, "Please type your ID#"},
    {164, "Please type your badge#"},
    {165, "Press Button"},
    {166, "Please plug in wrist strap"},
    {167, "Step on foot plate"},
    {168, "Select rocker switch position"},
    {169, "Press and hold the button"},
    {170, "Multiple problems"},
    {171, "Wrist is Low."},
    {172, "Left foot is low."},
    {173, "Right foot is low."},
    {174, "Wrist is high."},
    {175, "Left foot is high."},
    {176, "Right foot is high."},
    {177, "or type name (Doe, Jane)"},
    {178, "or type ID#"},
    {179, "or type badge#"},
    {180, "or type name (Doe, Jane) or ID#"},
    {181, " "},
    {182, " "},
    {183, " "},
    {184, " "},
    {185, " "},
    {186, " "},
    {187, " "},
    {188, " "},
    {189, " "},
    {190, " "},
    {191, " "},
    {192, " "},
    {193, " "},
    {194, " "},
    {195, " "},
    {196, " "},
    {197, " "},
    {198, " "},
    {199, " "},
    {200, " "},
};

using Table = std::array<std::optional<std::string>, LastScreenTextId - FirstScreenTextId + 1>;

const Table& table() {
    // Built on the first call and kept for the whole run; when several threads come first at once,
    // the language lets one build it while the others wait. The array has 900 - 101 + 1 = 800
    // places, and those no row fills stay without a value.
    static const Table t = [] {
        Table built;
        // Id 158 goes to place 57.
        for (const Entry& e : kEntries) built[e.id - FirstScreenTextId] = std::string(e.text);
        return built;
    }();
    return t;
}

}  // namespace

bool HasScreenText(int id) {
    // The range is tested first, so an id such as 0 or 901 gives false before table() would be
    // indexed outside its bounds.
    return id >= FirstScreenTextId && id <= LastScreenTextId && table()[id - FirstScreenTextId].has_value();
}

const std::string& ScreenText(int id) {
    // A static empty string, so that the reference returned for an unknown id stays valid after
    // the call, as do those into the table. Asking HasScreenText first also guarantees that the
    // optional below holds a value.
    static const std::string none;
    if (!HasScreenText(id)) return none;
    return *table()[id - FirstScreenTextId];
}

}  // namespace velmora
