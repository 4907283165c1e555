/*
 * Gives record pages the shared delete behaviour: a test for a current record, the texts of the
 * delete question, and Delete, which asks first, then cancels a new record or deletes a stored
 * one, writes the table file and calls the RecordDeleted hook.
 */
#include "pages/RecordPage.h"

#include "store/ClientTable.h"

bool TRecordPage::HasCurrentRecord(const TClientTable &t)
{
    // A new record counts even in an empty table, so Delete can discard it.
    return t.Active() && (!t.IsEmpty() || t.State() == DataSetState::Insert);
}

QString TRecordPage::DeleteQuestionNaming(const QString &name)
{
    return QStringLiteral("Do You want to Delete the Current Record ") + name + QStringLiteral(" ?");
}

QString TRecordPage::UnnamedDeleteQuestion() { return QStringLiteral("Do You want to Delete the Current Record  ?"); }

void TRecordPage::DeleteRecord(const std::function<bool(const QString &question)> &ask)
{
    TClientTable &t = Table();
    if (!HasCurrentRecord(t))
        return;
    // A new record is only discarded, whatever happens while the question is open.
    const bool inserting = t.State() == DataSetState::Insert;
    if (!ask(DeleteQuestion()))
        return;
    if (inserting)
        t.Cancel();
    else
        t.Delete();
    // The file is written in both cases, before the page's RecordDeleted hook runs.
    t.SaveToFile();
    RecordDeleted();
}
