#include "identification/entry_connection.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QObject>

#include "controls/unilist.h"
#include "controls/unitext.h"
#include "identification/identify.h"
#include "identification/namelist_keys.h"
#include "platform/qt/qthost.h"

namespace velmora {

namespace {

int16_t shiftState(Qt::KeyboardModifiers m) {
    int16_t s = 0;
    if (m & Qt::ShiftModifier) s |= 1;
    if (m & Qt::ControlModifier) s |= 2;
    if (m & Qt::AltModifier) s |= 4;
    return s;
}

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// --- the plain Qt controls ---------------------------------------------------

class LineEditBox : public QObject, public EntryBoxControl {
public:
    explicit LineEditBox(QLineEdit* box) : QObject(box), box_(box) { box->installEventFilter(this); }
    std::string Text() const override { return host::fromQ(box_->text()); }
    void SetText(const std::string& text) override { box_->setText(host::toQ(text)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && event->type() == QEvent::KeyPress) {
            auto* e = static_cast<QKeyEvent*>(event);
            if (isEnter(e)) {
                int16_t code = 13;
                NameOrIDTextN_KeyDown(*this, code, shiftState(e->modifiers()));
                int16_t ascii = 13;
                NameOrIDTextN_KeyPress(*this, ascii);
                return true;
            }
        }
        return false;
    }

private:
    QLineEdit* box_;
};

class ListWidgetSelection : public QObject, public NameListSelection {
public:
    explicit ListWidgetSelection(QListWidget* list) : QObject(list), list_(list) {
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        QObject::connect(list, &QListWidget::currentRowChanged, this, [this](int) { List1N_Click(*this); });
        QObject::connect(list, &QListWidget::itemDoubleClicked, this,
                         [this](QListWidgetItem*) { List1N_DblClick(*this); });
    }
    int ListIndex() const override { return list_->currentRow(); }
    void SetListIndex(int index) override {
        if (index != list_->currentRow()) list_->setCurrentRow(index);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
            List1N_MouseUp(*this);
            return false;
        }
        if (watched != list_) return false;
        if (event->type() == QEvent::KeyPress) {
            auto* e = static_cast<QKeyEvent*>(event);
            int16_t code = 0;
            if (isEnter(e))
                code = 13;
            else if (e->key() == Qt::Key_Backspace)
                code = 8;
            else if (!e->text().isEmpty() && e->text().at(0).unicode() >= 32)
                code = static_cast<int16_t>(e->text().at(0).unicode());
            else
                return false;  // arrows, paging and the like move the list itself
            List1N_KeyPress(*this, code);
            // The list's own type-ahead search would fight the list number
            // and name prefix selection.
            return code != 13;
        }
        if (event->type() == QEvent::KeyRelease) {
            auto* e = static_cast<QKeyEvent*>(event);
            int16_t code = static_cast<int16_t>(e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter ? 13 : e->key());
            List1N_KeyUp(*this, code, shiftState(e->modifiers()));
        }
        return false;
    }

private:
    QListWidget* list_;
};

// --- the Unicode controls --------------------------------------------------------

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

void ConnectEntryBox(QLineEdit* box) { new LineEditBox(box); }

void ConnectEntryBox(controls::UniText* box) {
    auto* a = new UniTextBox(box);
    QObject::connect(box, &controls::UniText::KeyDown, a,
                     [a](int16_t& code, int shift) { NameOrIDTextN_KeyDown(*a, code, static_cast<int16_t>(shift)); });
    QObject::connect(box, &controls::UniText::KeyPress, a, [a](int16_t& code) { NameOrIDTextN_KeyPress(*a, code); });
}

void ConnectNameList(QListWidget* list) { new ListWidgetSelection(list); }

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
