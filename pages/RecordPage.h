#pragma once
// What the toolbar asks of the record page shown: its table and its record commands.

class TClientTable;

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
};
