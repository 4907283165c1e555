/*
 * Shuts the program down in steps: typing still in focused fields is committed, pending edits on
 * the main window's tables, the address-book window's table and the options are posted, and every
 * table that needs it is written to its file. Run drives a close: posts the rules refuse are shown
 * and stop the close, and write failures offer going back. After CloseBySignal no windows are
 * shown, and refusals and failures are printed as error lines instead. SaveForLogOff posts and
 * writes the same way without marking the program closed. The running flag keeps a second call
 * from starting while one is under way, and closed makes later Run calls succeed at once.
 */
#include "app/CloseDown.h"

#include "app/AddrBook.h"
#include "app/LarkdexM.h"
#include "app/TextView.h"
#include "app/Toolbar.h"
#include "pages/ContactsPage.h"
#include "pages/LettersPage.h"
#include "pages/NotesPage.h"
#include "pages/SchedulePage.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"

#include <QFileInfo>
#include <QSet>
#include <QTabWidget>
#include <optional>

namespace {

QString OnPage(const char *caption) { return QStringLiteral("on the \"%1\" page").arg(QLatin1String(caption)); }

bool Pending(const TClientTable &t)
{
    const DataSetState s = t.State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

// The name without its folder: "/data/Notes.cds" gives "Notes.cds".
QString FileOf(const TClientTable &t) { return QFileInfo(t.FileName()).fileName(); }

// The caption of the control bound to that field of the table, and the control.
QString FieldCaption(QWidget *place, TClientTable *t, const QString &field, QWidget **control)
{
    // The first binding under place for this table and field (field compared case-insensitively)
    // that has a control sets *control. Its accessible name is returned when set, otherwise the
    // field name. With no place or no match, *control is left as it was.
    if (place) {
        const auto bindings = place->findChildren<FieldBinding *>();
        for (FieldBinding *b : bindings) {
            if (b->Table() != t || b->FieldName().compare(field, Qt::CaseInsensitive) != 0 || !b->Control())
                continue;
            *control = b->Control();
            const QString name = b->Control()->accessibleName();
            if (!name.isEmpty())
                return name;
            break;
        }
    }
    return field;
}

}   // namespace

QString TCloseDown::Refusal::Line(const QString &outcome) const
{
    return QStringLiteral("The record %1 %2: %3").arg(where, outcome, reason);
}

TCloseDown::TCloseDown(TLark1 &mainWindow) : QObject(&mainWindow), w(mainWindow) { setObjectName(QStringLiteral("CloseDown")); }

// Posting and writing follow this order. The address-book window's table is listed only once that
// window has been made. Every other table from AllTables follows, with no place and no text, and
// each table is listed once.
QList<TCloseDown::EditedTable> TCloseDown::Tables() const
{
    QList<EditedTable> out = {
        {&w.ClientDataSet1, OnPage("Contacts"), w.Contacts},  {&w.ClientDataSet2, OnPage("Schedule"), w.Schedule},
        {&w.ClientDataSet3, OnPage("Notes"), w.Notes},        {&w.ClientDataSet10, OnPage("Letters"), w.Letters},
        {&w.ClientDataSet11, OnPage("Contacts"), w.Contacts}, {&w.ClientDataSet0, OnPage("Contacts"), w.Contacts},
    };
    if (w.MadeAddrBook1())
        out.append(
            {&w.MadeAddrBook1()->ClientDataSet0, QStringLiteral("in the \"%1\" window").arg(w.MadeAddrBook1()->windowTitle()), w.MadeAddrBook1()});
    out.append({&w.ClientDataSet5, OnPage("Options"), w.TabOptions});
    // The cursors and tables the user does not edit directly.
    for (TClientTable *t : w.AllTables()) {
        bool listed = false;
        for (const EditedTable &e : out)
            listed = listed || e.table == t;
        if (!listed)
            out.append({t, QString(), nullptr});
    }
    return out;
}

// Run passes true, so the close-up writes its text and closes. SaveForLogOff passes false, so only
// the text view writes back and stays open.
void TCloseDown::CommitTyping(bool closeCloseUp)
{
    w.CommitFocusedField();
    if (w.MadeAddrBook1())
        Guarded([this] { FieldBinding::CommitFocused(w.MadeAddrBook1()); });
    if (closeCloseUp)
        Guarded([this] { w.Toolbar->MainWindowClosing(); });
    else if (w.MadeTextVew1())
        Guarded([this] { w.MadeTextVew1()->WriteBackNow(); });
}

// Tables that are closed, browsing or unchanged are skipped; each failed post becomes one refusal,
// and the record stays as typed.
QList<TCloseDown::Refusal> TCloseDown::PostPendingEdits()
{
    QList<Refusal> out;
    for (const EditedTable &e : Tables()) {
        TClientTable *t = e.table;
        if (!t || !t->Active() || !Pending(*t) || !t->Modified())
            continue;
        try {
            t->Post();
        } catch (const std::exception &err) {
            // A table without page text is named by its file, for example "of Notes.cds".
            Refusal r{t, e.place, nullptr, e.where.isEmpty() ? QStringLiteral("of %1").arg(FileOf(*t)) : e.where, QString()};
            // A required field left empty is named as the page names it.
            for (int i = 0; i < t->FieldCount() && r.reason.isEmpty(); ++i) {
                const FieldDef &f = t->FieldDefs[i];
                // The first required, non-autoincrement field still null gives the reason;
                // otherwise the error's own text is used.
                if (!f.required || f.type == FieldType::AutoInc || !Pending(*t) || !t->Fields(i).IsNull())
                    continue;
                r.reason = QStringLiteral("\"%1\" must have a value.").arg(FieldCaption(e.place, t, f.name, &r.control));
            }
            if (r.reason.isEmpty()) {
                const auto *te = dynamic_cast<const TableError *>(&err);
                r.reason = te ? te->text : QString::fromLocal8Bit(err.what());
            }
            out.append(r);
        }
    }
    return out;
}

// With storeOptions, the main window's FormClose runs first, and its failure counts against
// ClientDataSet5's file.
QList<TCloseDown::Failure> TCloseDown::WriteTables(bool storeOptions)
{
    QList<Failure> out;
    QSet<QString> failedFiles;
    // A file is reported once. The address-book window and the workspace both keep a table on the
    // book file, so when one write fails, the other table is not written over it.
    auto fail = [&](TClientTable *t, const QString &text) {
        const QString path = QFileInfo(t->FileName()).absoluteFilePath();
        if (failedFiles.contains(path))
            return;
        failedFiles.insert(path);
        out.append({t, FileOf(*t), text});
    };
    if (storeOptions) {
        try {
            w.FormClose();
        } catch (const TableError &e) {
            fail(&w.ClientDataSet5, e.text);
        } catch (const std::exception &e) {
            fail(&w.ClientDataSet5, QString::fromLocal8Bit(e.what()));
        }
    }
    for (const EditedTable &e : Tables()) {
        TClientTable *t = e.table;
        if (!t || !t->Active() || t->FileName().isEmpty() || !t->NeedsWrite() ||
            failedFiles.contains(QFileInfo(t->FileName()).absoluteFilePath()))
            continue;
        try {
            t->SaveToFile();
        } catch (const TableError &err) {
            fail(t, err.text);
        } catch (const std::exception &err) {
            fail(t, QString::fromLocal8Bit(err.what()));
        }
    }
    return out;
}

// Every refusal is listed in one box; the user is then taken to the first one, through its page
// tab, the Options tab holding it, or its own window, and focus goes to its control when one is
// known.
void TCloseDown::ShowRefusals(const QList<Refusal> &refusals)
{
    QStringList lines;
    for (const Refusal &r : refusals)
        lines << r.Line(QStringLiteral("cannot be saved"));
    ShowErrorBox(lines.join(QLatin1Char('\n')) +
                 QStringLiteral("\n\nFill it in or delete the record, then close the program again."));
    // The user is taken to the first record refused, on its field.
    const Refusal &first = refusals.first();
    if (QWidget *place = first.place) {
        if (w.TabControl1->indexOf(place) >= 0) {
            w.TabControl1->setCurrentWidget(place);
        } else if (w.TabControl1->indexOf(w.TabOptions) >= 0 && w.TabOptions->isAncestorOf(place)) {
            w.TabControl1->setCurrentWidget(w.TabOptions);
        } else if (place->isWindow()) {
            place->show();
            place->raise();
            place->activateWindow();
        }
    }
    if (first.control)
        first.control->setFocus(Qt::OtherFocusReason);
}

void TCloseDown::Drop(const QList<Failure> &failures)
{
    for (const Failure &f : failures)
        f.table->DropUnwrittenChanges();
}

// Returns true when the program may close. A call made while a run is under way returns false. The
// Done guard clears running on every return path.
bool TCloseDown::Run()
{
    if (closed)
        return true;
    if (running)
        return false;
    running = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{running};
    std::optional<TNoWindowsScope> quiet;
    if (bySignal)
        quiet.emplace();

    CommitTyping(true);
    const QList<Refusal> refused = PostPendingEdits();
    if (!refused.isEmpty() && !bySignal) {
        ShowRefusals(refused);
        if (!bySignal)
            return false;   // the user finishes or deletes the record
        quiet.emplace();    // a signal came while the box was shown: the close goes on
    }
    // Reaching here with refusals means the close goes on by signal, so each refused record is
    // printed and cancelled.
    for (const Refusal &r : refused) {
        PrintErrorLine(r.Line(QStringLiteral("was not written")));
        r.table->Cancel();
        leftSomething = true;
    }

    const QList<Failure> failed = WriteTables(true);
    // A signal that comes while the box is shown lets the close go on whatever is chosen.
    if (!failed.isEmpty() && !bySignal) {
        QStringList lines;
        for (const Failure &f : failed)
            lines << QStringLiteral("%1: %2").arg(f.file, f.text);
        const bool back = Dialogs().Choose(QStringLiteral("These changes could not be written:\n\n%1\n\n"
                                                          "Go back to the program to try again, or close anyway and lose them.")
                                               .arg(lines.join(QLatin1Char('\n'))),
                                           QStringLiteral("Go Back"), QStringLiteral("Close Anyway"));
        if (back && !bySignal)
            return false;
    }
    if (bySignal) {
        for (const Failure &f : failed)
            PrintErrorLine(QStringLiteral("%1 was not written: %2").arg(f.file, f.text));
    }
    if (!failed.isEmpty()) {
        leftSomething = true;
        Drop(failed);
    }
    // Later calls return true at once without posting or writing again.
    closed = true;
    return true;
}

void TCloseDown::CloseBySignal()
{
    // Set even while a run is under way, so a run showing a box goes on without windows once the
    // box returns.
    bySignal = true;
    if (closed || running)
        return;
    w.close();
}

// Unlike Run, this leaves closed unset, cancels nothing and drops nothing: the program keeps
// running with the unwritten changes still in its tables.
void TCloseDown::SaveForLogOff()
{
    if (closed || running)
        return;
    running = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{running};
    TNoWindowsScope quiet;
    CommitTyping(false);
    // A record the rules refuse stays as typed in the running program.
    for (const Refusal &r : PostPendingEdits())
        PrintErrorLine(r.Line(QStringLiteral("was not written")));
    for (const Failure &f : WriteTables(true))
        PrintErrorLine(QStringLiteral("%1 was not written: %2").arg(f.file, f.text));
}
