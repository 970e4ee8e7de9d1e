/*
 * Works out the connected meter from which manual files exist on disk, asking the user when
 * several do. The disk holds the state between steps: setAside and restore rename files, and each
 * later step tests again what is present. The steps therefore depend on their order, from
 * narrowing the choice, through bringing back a manual set aside earlier, to setting the model and
 * manual path.
 */
#include "core/meter_manuals.h"

#include <filesystem>
#include <string>

#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// A file error counts as absent, as does a directory of that name.
bool present(const std::string& manual) {
    std::error_code ec;
    return fs::is_regular_file(ResolveNoCase(manual), ec);
}

// "KM730Manual.pdf" -> "KM730Manual_extra.pdf", in the same directory.
fs::path extraOf(const std::string& manual) {
    fs::path p(manual);
    return p.parent_path() / (p.stem().string() + "_extra" + p.extension().string());
}

// An earlier "_extra" file is removed first to free the name. If the rename fails the manual
// itself is deleted, since a manual left in place would still count as present in the steps that
// follow.
void setAside(const std::string& manual) {
    std::error_code ec;
    const fs::path extra = ResolveNoCase(extraOf(manual));
    fs::remove(extra, ec);
    const fs::path found = ResolveNoCase(manual);
    fs::rename(found, extraOf(manual), ec);
    if (ec) fs::remove(found, ec);
}

void restore(const std::string& manual) {
    std::error_code ec;
    fs::rename(ResolveNoCase(extraOf(manual)), ResolveNoCase(manual), ec);
}

bool yes(const std::string& question) {
    return host::Ask(question, "Velmora", host::Buttons::YesNo, host::Icon::Question) == host::Answer::Yes;
}

void tell(const std::string& text) { host::Ask(text, "Velmora", host::Buttons::Ok); }

}  // namespace

void ChooseMeterModelFromManuals() {
    SharedState& g = G();
    const std::string km610 = g.Km610ManualPath, km730 = g.Km730ManualPath, km850 = g.Km850ManualPath;

    if (present(km610) && (present(km730) || present(km850))) {
        if (yes("Is this installation to be used with a KM-610 meter?")) {
            if (present(km730)) setAside(km730);
            if (present(km850)) setAside(km850);
        } else {
            // The other manuals stay, so with both KM-730 and KM-850 present the next question
            // decides between them.
            setAside(km610);
        }
    }
    if (present(km730) && present(km850)) {
        if (yes("Is this installation to be used with a KM-730 meter?")) {
            setAside(km850);
        } else if (yes("Is this installation to be used with a 9LED KM-850 meter?")) {
            setAside(km730);
        } else {
            // With neither meter chosen, the KM-610 manual set aside above comes back, so the next
            // start offers the full choice again. Where there was none, the rename fails without
            // effect.
            restore(km610);
            tell("Please reboot this Velmora program and choose a KM610, KM730, or KM850 meter.");
        }
    }
    // Reached with no manual under its normal name; each "_extra" file found gets its name back,
    // and the test below then reports an error only if none was restored.
    if (!present(km610) && !present(km730) && !present(km850)) {
        for (const std::string* manual : {&km610, &km730, &km850}) {
            std::error_code ec;
            const fs::path extra = extraOf(*manual);
            if (!fs::is_regular_file(ResolveNoCase(extra), ec)) continue;
            restore(*manual);
            tell("Error - could only locate a " + extra.filename().string() +
                 " instruction manual so will rename it.  Please reboot Velmora program.");
        }
    }
    if (!present(km610) && !present(km730) && !present(km850))
        tell("Error - could not locate an instruction manual.  A KM610Manual.pdf, or KM730Manual.pdf, or a "
             "KM850Manual.pdf is required to determine which meter type is connected to this system.");
    // With only the KM-610 manual present neither block runs, and MeterModel and ManualPath keep
    // the values they had before the call.
    if (present(km730)) {
        g.MeterModel = 1;
        g.ManualPath = km730;
    }
    if (present(km850)) {
        g.MeterModel = 2;
        g.ManualPath = km850;
    }
}

}  // namespace velmora
