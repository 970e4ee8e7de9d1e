// The subclassing service of the Unicode controls. A control keeps one
// HookTable; with it the control sees the events ("messages", numbered by
// QEvent::Type) of its own widget and of a second widget before or after
// that widget's own handling, through two message filters per widget.
//
// A widget of ours routes its event() through DeliverHooked (see
// HookedWidget); any other object is reached through an event filter, where
// the after phase runs only for the messages that some after filter lists.
//
// Records of several tables on one widget chain: the newest sees a message
// first and passes it on to the one installed before it, and so on down to
// the widget's own handling.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

class QEvent;

namespace velmora::controls {

constexpr int MSG_ENTRIES = 32;
constexpr int ALL_MESSAGES = -1;

// Phases of AddSubclassMessages.
constexpr int MSG_BEFORE = 1;
constexpr int MSG_AFTER = 2;
constexpr int MSG_BEFORE_AND_AFTER = 3;

// Count 0: nothing offered; -1: everything; otherwise entries 1..count
// (index 0..count-1 here) hold message numbers, 0 being a free slot.
struct MessageFilter {
    int32_t count = 0;
    std::array<int32_t, MSG_ENTRIES> entries{};
    bool Offers(int message) const;
};

// A control's message handler: `before` tells the phase; `handled` (before
// phase only) takes the message over; `result` enters false before and the
// previous handling's result after, and is the message's result on return.
using SubclassHandler = std::function<void(bool before, bool& handled, bool& result, QObject* window, QEvent* event)>;

enum class ReleaseState { None, Requested, Destroyed };

class HookTable;

// One subclassed window of one control.
class SubclassRecord : public QObject {
    Q_OBJECT
public:
    QPointer<QObject> window;
    QObject* windowKey = nullptr;   // the window's address, kept after it is gone
    SubclassHandler handler;
    MessageFilter before;
    MessageFilter after;
    bool wide = true;
    int32_t depth = 0;
    ReleaseState release = ReleaseState::None;
    HookTable* table = nullptr;     // the owning control's table; null once ended

    // Runs one message through this record; `previous` is what was installed
    // before it.
    bool Process(QEvent* event, const std::function<bool()>& previous);

private:
    friend class HookChain;
    friend class HookTable;
    void restoreAndScheduleFree();
    bool removedFromChain_ = false;
    QTimer freeTimer_;
};

class HookTable {
public:
    // `className` names the control in error reports ("UniLabel", ...).
    explicit HookTable(QString className);
    ~HookTable();
    HookTable(const HookTable&) = delete;
    HookTable& operator=(const HookTable&) = delete;

    const QString& ClassName() const { return className_; }

    // Starts subclassing `window` with `handler`. False (with the error
    // reported) for a null window, a missing handler, or a window that this
    // table already subclasses (event log only).
    bool ssc_Subclass(QObject* window, SubclassHandler handler, bool wideRequested = true);
    // Adds messages to the before (1), after (2) or both (3) filters.
    void AddSubclassMessages(QObject* window, int phase, std::initializer_list<int> messages);
    void AddSubclassMessages(QObject* window, int phase, const std::vector<int>& messages);
    // Adds one message to one filter; false (reported) on overflow.
    bool zAddMsg(int message, MessageFilter& filter);
    // The record of a window, or null.
    SubclassRecord* zMap_VFunction(QObject* window, bool quiet);
    void EndSubclass(QObject* window);
    void EndAllSubclasses();
    void ReportSubclassError(const QString& routine, const QString& text);

    bool HasMap() const { return hasMap_; }
    std::size_t RecordCount() const { return map_.size(); }

private:
    friend class SubclassRecord;
    friend class HookChain;
    void forget(SubclassRecord* record);

    QString className_;
    bool hasMap_ = false;
    // Records in the order added (for ending, newest first).
    std::vector<SubclassRecord*> order_;
    std::map<QObject*, SubclassRecord*> map_;
};

// Delivers an event of a routed window through its records, ending in
// `base` (the widget's own handling). Windows without records go straight to
// `base`.
bool DeliverHooked(QObject* window, QEvent* event, const std::function<bool()>& base);

// Marks a window as routing its event() through DeliverHooked for the life of
// this member. A widget of ours holds one.
class HookRoute {
public:
    explicit HookRoute(QObject* window);
    ~HookRoute();
    HookRoute(const HookRoute&) = delete;
    HookRoute& operator=(const HookRoute&) = delete;

private:
    QObject* window_;
};

// A widget class of ours whose events pass through its subclass records.
template <class Base>
class HookedWidget : public Base {
public:
    using Base::Base;

protected:
    bool event(QEvent* e) override {
        return DeliverHooked(this, e, [&] { return Base::event(e); });
    }

private:
    HookRoute route_{this};
};

}  // namespace velmora::controls
