#pragma once
// What the toolbar asks of the record page shown: its table and its record commands.

#include <QString>
#include <functional>

class QMenu;
class TClientTable;

// The tab of the print window that "Print" opens on.
enum class TPrintTopic { Addresses, Schedules, Notes, Letters, Labels };

class TRecordPage {
public:
    virtual ~TRecordPage() = default;

    virtual TClientTable &Table() const = 0;
    // "Add": a new record, the cursor in its first field (the schedule adds in its planner).
    virtual void AddRecord() = 0;
    // "Edit": the current record edited, the cursor in the field the page starts editing at.
    virtual void EditRecord() = 0;
    // "Save"
    virtual void TSaveBtnClick() = 0;
    virtual void FocusFirstField() = 0;

    // "Print" opens the print window on this tab.
    virtual TPrintTopic PrintTopic() const = 0;
    // The help window's topic (1-11) for the page.
    virtual int HelpTopic() const = 0;
    // The toolbar shows "Add", "Edit", "Save", "Prior" and "Next" for the page, and "Prior" and
    // "Next" step through its table (the schedule's planner has no current record to step from).
    virtual bool HasRecordButtons() const { return true; }
    // The menu of "Menu"; none: the contacts' photo and clipboard menu.
    virtual QMenu *CommandMenu() const { return nullptr; }
    // The main window's page change: this page is shown now, or another page is.
    virtual void PageChanged(bool shown) { (void)shown; }

    // "Delete": the current record, after ask(question) said yes; a new record is only
    // discarded, and nothing happens when there is no record.
    virtual void DeleteRecord(const std::function<bool(const QString &question)> &ask);
    // The question "Delete" asks about the current record; by default it names none (as on a
    // page without records).
    virtual QString DeleteQuestion() const { return UnnamedDeleteQuestion(); }
    static QString UnnamedDeleteQuestion();

protected:
    // The table is on a record, or on a new one.
    static bool HasCurrentRecord(const TClientTable &t);
    // The question naming the record as name.
    static QString DeleteQuestionNaming(const QString &name);
    // After a delete (or a discarded new record) was written to the table's file.
    virtual void RecordDeleted() {}
};
