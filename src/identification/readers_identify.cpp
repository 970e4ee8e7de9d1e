/*
 * Turns the characters collected in ReaderInputText into an employee look-up, then completes the
 * identification or shows a not-found message. Text lines go through CleanReaderLine, which may
 * ask for more characters; timed proximity readings are converted to hex first, and long Casi
 * frames can branch to IdentifyByBadgeNumber. LookUpEmployee leaves its result in
 * CurrentEmployeeIndex, where a negative value means that nobody was found. The windows are
 * reached through installed links that are tested before use, so the handlers also run without a
 * main window.
 */
#include "identification/readers_identify.h"

#include <algorithm>

#include "core/datetime.h"
#include "core/messages.h"
#include "core/remotedb_hooks.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "identification/enrolment.h"
#include "identification/identify.h"
#include "identification/lookup.h"
#include "identification/readers.h"

namespace velmora {

namespace {

ReaderWindowLinks& links() {
    static ReaderWindowLinks l;
    return l;
}

void showInBox(const std::string& text) {
    if (links().entryBox) links().entryBox->SetText(text);
}


void closeTestWindowWhenTesting() {
    if (G().TestInProgress != 0 && links().closeTestWindow) links().closeTestWindow();
}

// Empties the entry box and the collected characters however the handling ends.
struct ReadingRelease {
    // Runs at scope exit, after the look-up and its messages, so a handler declares it only once
    // the reading is accepted. Earlier returns are outside its reach and decide for themselves
    // whether the characters stay.
    ~ReadingRelease() {
        showInBox("");
        G().ReaderInputText.clear();
    }
};

// The tail in the message-window style of the card readers: an open message
// window goes first when the "X" message is to take its place.
void completeInMessageWindow(LeaveMessageStyle style) {
    if (LeaveLetterIsX(G().CurrentEmployeeIndex) && G().MessageWindowOpen) CloseOpenMessageWindow();
    CompleteIdentification(style);
}

// The look-up of a badge number shared by the proximity cards and the raw
// frame: the Badge column by value, enrolment of " " + the number.
void lookUpBadgeNumber(uint64_t badge, const std::string& remoteKey) {
    // The badge column is matched by value as a double, which is exact for integers up to 2^53;
    // the enrolment text is built from the integer itself.
    const double number = static_cast<double>(badge);
    LookUpEmployee({remoteKey, MatchBadgeNumber(number), " " + BadgeNumberText(badge), Enrolment::AskName});
}

void showBadgeNotFound(int16_t ticks) {
    CloseOpenMessageWindow();
    ShowCaptionedMessage("Badge Not Found", NotFoundText(), ticks, true);
}

void showCommunicationsError(const std::string& text, const BadgeBits& refusal) {
    // With HideCardEntryNumbers set, the text builder is told to hide and the message gets 8 ticks
    // instead of 16.
    const bool hide = G().HideCardEntryNumbers != 0;
    CloseOpenMessageWindow();
    if (links().switchOnMessageOk) links().switchOnMessageOk();
    ShowCaptionedMessage("Communications error", CommunicationsErrorText(text, refusal, hide), hide ? 8 : 16, true);
}

// A refused reading: dropped before its message shows, so that characters
// arriving meanwhile begin the next reading.
void refuse(const std::string& message) {
    G().ReaderInputText.clear();
    ShowMessage(message, 2);
}

}  // namespace

void SetReaderWindowLinks(ReaderWindowLinks l) { links() = std::move(l); }

void CloseOpenMessageWindow() {
    if (links().closeMessageWindow) links().closeMessageWindow();
}
ReaderWindowLinks& ReaderWindow() { return links(); }

void HandleGeneralRS232Reading() {
    auto& g = G();
    const CleanedLine line = CleanReaderLine(g.ReaderInputText, g.BadgeCharacterMask);
    if (line.shown) showInBox(*line.shown);
    // The buffer is left untouched here, so the next chunk is appended to it and the whole line is
    // cleaned again from its start.
    if (line.outcome == LineOutcome::Incomplete) return;
    // The reading now lives in line.cleaned. ReadingRelease empties the buffer once more at the
    // end, so characters added during the handling do not reach the next reading.
    g.ReaderInputText.clear();
    if (line.outcome == LineOutcome::Refused) {
        refuse(line.message);
        return;
    }
    ReadingRelease release;
    closeTestWindowWhenTesting();
    const std::string key = SerialReaderKey(line.cleaned, g.BarcodeLastChars, g.BarcodeSkipChars);

    LookUpEmployee({key, MatchBadgeText(key), key, Enrolment::AskName});
    // Index 0 is a valid employee, hence the test for zero or above.
    if (g.CurrentEmployeeIndex >= 0) {
        CompleteIdentification(LeaveMessageStyle::SerialReader);
    } else {
        g.MessageBeep = -1;
        ShowCaptionedMessage("ID not found", NotFoundText(), 16, true);
    }
}

void HandleProxReading() {
    auto& g = G();
    const int16_t type = g.BarCodeFlag;
    const std::size_t n = g.ReaderInputText.size();
    if (type != ReaderHid5352 && type != ReaderCasi && type != ReaderHidRw400) return;
    // A shorter reading stays in the buffer and later characters join it: two characters from an
    // RW-400 wait, three go on.
    if (n < (type == ReaderHidRw400 ? 3u : 4u)) return;

    std::string hex;
    // The bit count selects the Casi decoding: with 31, a reading of 40 characters goes to
    // IdentifyByBadgeNumber; with 30, it is converted to hex and cut by ExtractBadgeBits below.
    if (type == ReaderCasi && g.UseProxMiddleBits > 30) {
        if (n < 40) {
            g.MessageBeep = -1;
            ShowCaptionedMessage("Please scan again", "Did not receive all 44 characters, please scan again", 16, true);
            return;
        }
        IdentifyByBadgeNumber();
        return;
    }
    if (type == ReaderCasi || type == ReaderHidRw400) {
        if (type == ReaderCasi) {
            showInBox("");
            hex = ConvertCasiBitsToHex(g.ReaderInputText);
        } else {
            const auto converted = ConvertRw400FrameToHex(g.ReaderInputText);
            if (!converted) {
                // A frame that cannot be converted is dropped without a message, and the next
                // reading starts from an empty buffer.
                g.ReaderInputText.clear();
                return;
            }
            hex = *converted;
        }
        showInBox(hex);
        g.ReaderInputText.clear();
        // The length is checked on the hex digits after conversion, not on the characters
        // received.
        if (auto message = BadgeLengthMessage(g.BadgeCharacterMask, hex.size())) {
            refuse(*message);
            return;
        }
    } else {
        const CleanedLine line = CleanReaderLine(g.ReaderInputText, g.BadgeCharacterMask);
        if (line.shown) showInBox(*line.shown);
        if (line.outcome == LineOutcome::Incomplete) return;
        if (line.outcome == LineOutcome::Refused) {
            refuse(line.message);
            return;
        }
        hex = line.cleaned;
    }

    // All three reader types meet here with their reading in hex. From this point every exit, the
    // communications error included, empties the entry box and the buffer.
    ReadingRelease release;
    closeTestWindowWhenTesting();
    const BadgeBits bits = ExtractBadgeBits(hex, g.SkipProxBits, g.UseProxMiddleBits);
    if (!bits.ok) {
        showCommunicationsError(hex, bits);
        return;
    }
    lookUpBadgeNumber(bits.badge, hex);
    if (g.CurrentEmployeeIndex >= 0)
        completeInMessageWindow(LeaveMessageStyle::ProximityReader);
    else
        showBadgeNotFound(16);
}

void IdentifyByBadgeNumber() {
    auto& g = G();
    // HandleProxReading returns right after this call without a release of its own, so the
    // clean-up for the raw frame happens here.
    ReadingRelease release;
    const std::string stream = g.ReaderInputText;
    showInBox("");
    showInBox(ConvertCasiBitsToHex(stream));
    const uint64_t badge = DecodeCardStreamBadge(stream);
    g.ReaderInputText.clear();
    closeTestWindowWhenTesting();
    // The remote key is the badge number as text, whereas HandleProxReading passes the hex reading
    // as its key.
    lookUpBadgeNumber(badge, BadgeNumberText(badge));
    if (g.CurrentEmployeeIndex < 0)
        showBadgeNotFound(20);
    else
        completeInMessageWindow(LeaveMessageStyle::CardStream);
}

}  // namespace velmora
