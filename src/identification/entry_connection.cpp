/*
 * Wires the Qt entry box and name list to the identification handlers through small adapters that
 * are QObject children of their control, so an adapter dies with its box or list and its
 * connections end with it. The entry box keeps one adapter, found again among its children, while
 * a list gets a new one with each connect call; a second call for the same list would run each
 * handler twice per event. Keys typed elsewhere are replayed into the box, an Enter by the same
 * handler as a live one.
 */
#include "identification/entry_connection.h"

#include <QApplication>
#include <QObject>
#include <QString>

#include "controls/unilist.h"
#include "controls/unitext.h"
#include "identification/identify.h"
#include "identification/namelist_keys.h"
#include "platform/qt/qthost.h"

namespace velmora {

namespace {

class UniTextBox : public QObject, public EntryBoxControl {
public:
    explicit UniTextBox(controls::UniText* box) : QObject(box), box_(box) {}
    std::string Text() const override { return host::fromQ(box_->Text()); }
    void SetText(const std::string& text) override { box_->setText(host::toQ(text)); }

private:
    controls::UniText* box_;
};

class UniListSelection : public QObject, public NameListSelection {
public:
    explicit UniListSelection(controls::UniList* list) : QObject(list), list_(list) {}
    int ListIndex() const override { return list_->ListIndex(); }
    void SetListIndex(int index) override { list_->setListIndex(index); }

private:
    controls::UniList* list_;
};

}  // namespace

EntryBoxControl& EntryBoxAdapter(controls::UniText* box) {
    for (QObject* child : box->children())
        if (auto* existing = dynamic_cast<UniTextBox*>(child)) return *existing;
    return *new UniTextBox(box);
}

void ConnectEntryBox(controls::UniText* box) {
    auto* a = static_cast<UniTextBox*>(&EntryBoxAdapter(box));
    // One Enter may arrive as key-down and as key-press: the first to run empties the box, and the
    // second stops at the empty text.
    QObject::connect(box, &controls::UniText::KeyDown, a,
                     [a](int16_t& code, int shift) { NameOrIDTextN_KeyDown(*a, code, static_cast<int16_t>(shift)); });
    QObject::connect(box, &controls::UniText::KeyPress, a, [a](int16_t& code) { NameOrIDTextN_KeyPress(*a, code); });
}

bool GiveKeyboardToEntryBox(controls::UniText* box, QString& typed) {
    QWidget* window = box->window();
    auto usable = [&] {
        return window->isVisible() && window->isEnabled() && !box->isHidden() && box->isEnabled() &&
               !QApplication::activeModalWidget();
    };
    if (box->isHidden() && window->isVisible() && window->isEnabled() && !QApplication::activeModalWidget()) {
        // The names are picked from the list: nothing typed is for it.
        window->activateWindow();
        typed.clear();
        return true;
    }
    if (!usable()) return false;
    window->activateWindow();
    box->setFocus(Qt::OtherFocusReason);
    EntryBoxControl& entry = EntryBoxAdapter(box);
    // The box is tested anew before each key, since an Enter can open a window. With "12\r34" the
    // Enter identifies 12; if a modal window is then up, 34 stays in `typed`.
    while (!typed.isEmpty() && usable()) {
        const QChar c = typed.front();
        typed.remove(0, 1);
        if (c == QLatin1Char('\r')) {
            int16_t code = 13;
            NameOrIDTextN_KeyPress(entry, code);
        } else {
            const int end = static_cast<int>(box->Text().size());
            // An empty selection at the end makes the key append; otherwise it would replace
            // selected text.
            box->SetSel(end, end);
            box->setSelText(QString(c));
        }
    }
    return true;
}

void ConnectNameList(controls::UniList* list) {
    auto* a = new UniListSelection(list);
    QObject::connect(list, &controls::UniList::Click, a, [a](int&) { List1N_Click(*a); });
    QObject::connect(list, &controls::UniList::DblClick, a, [a](int&) { List1N_DblClick(*a); });
    QObject::connect(list, &controls::UniList::MouseUp, a, [a](int&, int, float&, float&) { List1N_MouseUp(*a); });
    QObject::connect(list, &controls::UniList::KeyPress, a, [a](int16_t& code) { List1N_KeyPress(*a, code); });
    QObject::connect(list, &controls::UniList::KeyUp, a,
                     [a](int16_t& code, int shift) { List1N_KeyUp(*a, code, static_cast<int16_t>(shift)); });
}

}  // namespace velmora
