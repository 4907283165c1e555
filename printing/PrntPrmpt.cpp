/*
 * Builds the print window and runs its five print jobs. The constructor lays out the tabs and
 * calls FormCreate, which offers each report's field names to its picker and sizes the
 * chosen-field tables. Each show that the program asks for refills both recipient lists. "Print"
 * registers a stack TPrintProgress as both the running job and the engine's progress, then picks
 * the job from the current tab: the three column reports go through RunReport, while letters and
 * labels go straight to RunJob. RunJob makes the canvas, handles cancellation and failure, and
 * emits the status text. The job pointer is cleared only after Finish, so a click that arrives
 * during a job starts nothing.
 */
#include "printing/PrntPrmpt.h"

#include "pages/LettersPage.h"
#include "pages/Workspace.h"
#include "platform/Dialogs.h"
#include "platform/FieldBinding.h"
#include "printing/FieldPicker.h"
#include "printing/LabelSettings.h"
#include "printing/Mailing.h"
#include "printing/PrintProgress.h"
#include "printing/RecipientList.h"
#include "printing/Reports.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QCheckBox *Box(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(hint);
    return box;
}

// The field names of a layout, fields first to last.
QStringList FieldNames(const FieldDefList &defs, int first, int last)
{
    QStringList names;
    // The loop is clamped to the list. With first 0, last 20 and only 14 definitions, names 0..13
    // come back. A first past last gives an empty list.
    for (int i = first; i <= last && i < defs.size(); ++i)
        names << defs.at(i).name;
    return names;
}

// Column headers by field number; a field past the table's slots has none.
QStringList HeaderSlots(std::initializer_list<const char *> texts)
{
    QStringList headers;
    for (const char *t : texts)
        headers << QString::fromLatin1(t);
    // The list is padded with empty strings to 16 slots, so a field number below 16 always has a
    // slot. For example, the seven schedule headers become slots 0..6 plus nine empty ones.
    while (headers.size() < 16)
        headers << QString();
    return headers;
}

TReportColumns Columns(const QVector<int> &fields, int count, const QStringList &headers)
{
    TReportColumns c;
    // Takes the first count chosen numbers in print order, with each one's header looked up by
    // field number; headers.value gives an empty header for a number outside the list. For
    // example, fields {3,1,0,0} with count 2 give Fields {3,1} and Headers {headers[3],
    // headers[1]}.
    for (int i = 0; i < count && i < fields.size(); ++i) {
        c.Fields << fields[i];
        c.Headers << headers.value(fields[i]);
    }
    return c;
}

// The chosen field numbers in a table sized to every field that can be chosen.
void Fill(QVector<int> &table, int size, const QVector<int> &chosen)
{
    // The table is zero-filled to the larger of size and the choice, and the choice is then copied
    // to the front. Size 5 with chosen {3,1} gives {3,1,0,0,0}; an empty choice gives five zeros.
    table = QVector<int>(qMax(size, int(chosen.size())), 0);
    std::copy(chosen.begin(), chosen.end(), table.begin());
}

// "1 page", "3 pages".
QString Plural(int n, const QString &what)
{
    // The suffix argument is empty only for exactly one. So 1 gives "1 page", while 0 and 3 give
    // "0 pages" and "3 pages".
    return QStringLiteral("%1 %2%3").arg(n).arg(what, n == 1 ? QString() : QStringLiteral("s"));
}

// "a", "a and b", "a, b and c".
QString Listed(const QStringList &parts)
{
    if (parts.size() <= 1)
        return parts.value(0);
    // All parts but the last are joined with commas, and the last is added after " and ".
    // {"a","b","c"} gives "a, b" plus " and c". An empty list gives an empty string through
    // value(0).
    return QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}

}   // namespace

TPrntPrmpt1::TPrntPrmpt1(TWorkspace &workspace, QWidget *parent) : QWidget(parent, Qt::Window), ws(workspace)
{
    setObjectName("PrntPrmpt1");
    setWindowTitle("Print Addresses, Schedules or Notes");
    resize(376, 452);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName("TabControl1");
    // The five tabs side by side in the window's width.
    TabControl1->tabBar()->setUsesScrollButtons(false);
    auto tab = [&](const char *name, const QString &caption) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        TabControl1->addTab(w, caption);
        return w;
    };
    TabItem1 = tab("TabItem1", "Addresses");
    TabItem2 = tab("TabItem2", "Schedules");
    TabItem3 = tab("TabItem3", "Notes");
    TabItem4 = tab("TabItem4", "Letters");
    TabItem5 = tab("TabItem5", "Labels");
    v->addWidget(TabControl1, 1);
    auto *buttons = new QHBoxLayout;
    OKBtn = new QPushButton("Print", this);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    HelpBtn = new QPushButton("Help", this);
    HelpBtn->setObjectName("HelpBtn");
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    v->addLayout(buttons);

    // "Addresses"
    auto *g1 = new QGridLayout(TabItem1);
    addresses = std::make_unique<TFieldPicker>(TabItem1, g1,
                                               TFieldPicker::Names{"Label1", "Label2", "ListBox1", "ListBox2", "SelBtn1",
                                                                   "DelBtn", "DelAllBtn", "Image1", "Image2", "Image3"},
                                               QStringLiteral("Address Fields"));
    auto *range = new QGridLayout;
    Edit1 = new QLineEdit(TabItem1);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(QStringLiteral("z"), TabItem1);
    Edit2->setObjectName("Edit2");
    Label7 = new QLabel("Print from Last Name:", TabItem1);
    Label7->setObjectName("Label7");
    Label7->setBuddy(Edit1);
    Label8 = new QLabel("Print to Last Name:", TabItem1);
    Label8->setObjectName("Label8");
    Label8->setBuddy(Edit2);
    range->addWidget(Label7, 0, 0);
    range->addWidget(Edit1, 0, 1);
    range->addWidget(Label8, 1, 0);
    range->addWidget(Edit2, 1, 1);
    g1->addLayout(range, 2, 0, 1, 3);
    auto *boxes = new QGridLayout;
    CHKXMASCRD = Box(TabItem1, "CHKXMASCRD", "Christmas Card", "Mark Name and Address to Send Christmas Card");
    CHKXMASGFT = Box(TabItem1, "CHKXMASGFT", "Christmas Gift", "Mark Name and Address to Send Christmas Gift");
    CHKBRTHCRD = Box(TabItem1, "CHKBRTHCRD", "Birthday Card", "Mark Name and Address to Send Birthday Card");
    CHKBRTHGFT = Box(TabItem1, "CHKBRTHGFT", "Birthday Gift", "Mark Name and Address to Send Birthday Gift");
    boxes->addWidget(CHKXMASCRD, 0, 0);
    boxes->addWidget(CHKXMASGFT, 0, 1);
    boxes->addWidget(CHKBRTHCRD, 1, 0);
    boxes->addWidget(CHKBRTHGFT, 1, 1);
    g1->addLayout(boxes, 3, 0, 1, 3);

    // "Schedules"
    auto *g2 = new QGridLayout(TabItem2);
    schedules = std::make_unique<TFieldPicker>(TabItem2, g2,
                                               TFieldPicker::Names{"Label3", "Label4", "ListBox3", "ListBox4", "SelBtn2",
                                                                   "DelBtn2", "DelAllBtn2", "Image4", "Image5", "Image6"},
                                               QStringLiteral("Schedule File"));

    // "Notes"
    auto *g3 = new QGridLayout(TabItem3);
    notes = std::make_unique<TFieldPicker>(TabItem3, g3,
                                           TFieldPicker::Names{"Label5", "Label6", "ListBox5", "ListBox6", "SelBtn3", "DelBtn3",
                                                               "DelAllBtn3", "Image7", "Image8", "Image9"},
                                           QStringLiteral("Note File Fields"));

    // "Letters" and "Labels": the recipients, with "Select All" on top.
    auto recipients = [&](QWidget *tabItem, const char *listName, const char *panelName, const char *boxName, QListView *&list,
                          TRecipientList *&model, QWidget *&panel, QCheckBox *&all) {
        auto *l = new QVBoxLayout(tabItem);
        panel = new QWidget(tabItem);
        panel->setObjectName(QString::fromLatin1(panelName));
        auto *pl = new QHBoxLayout(panel);
        pl->setContentsMargins(4, 2, 4, 2);
        all = Box(panel, boxName, "Select All", "Select all Items");
        pl->addWidget(all);
        pl->addStretch(1);
        // Each tab gets its own model, parented to the window. The letters checks and the labels
        // checks are therefore independent, although both models are filled with the same entries.
        model = new TRecipientList(this);
        list = new QListView(tabItem);
        list->setObjectName(QString::fromLatin1(listName));
        list->setAccessibleName(QStringLiteral("Recipients"));
        list->setUniformItemSizes(true);
        list->setModel(model);
        l->addWidget(panel);
        l->addWidget(list, 1);
    };
    recipients(TabItem4, "ListBox7", "Panel1", "CHKLTRALL", ListBox7, Recipients7, Panel1, CHKLTRALL);
    recipients(TabItem5, "ListBox8", "Panel2", "CHKLBLALL", ListBox8, Recipients8, Panel2, CHKLBLALL);

    // The canvas is made anew for each job from its title. When Host.Printer is unset, a null
    // printer is passed. The file path is ws.ROOTPATH, a slash, the title and ".pdf", e.g.
    // ".../Schedule Report.pdf".
    MakeCanvas = [this](const QString &title) {
        return CanvasForJob(Host.Printer ? Host.Printer() : nullptr,
                            ws.ROOTPATH + QStringLiteral("/") + title + QStringLiteral(".pdf"));
    };

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    connect(CHKLTRALL, &QCheckBox::toggled, this, [this] { CHKLTRALLChange(); });
    connect(CHKLBLALL, &QCheckBox::toggled, this, [this] { CHKLBLALLChange(); });

    // Called last, once every picker and list that it fills exists.
    FormCreate();
}

TPrntPrmpt1::~TPrntPrmpt1() = default;

void TPrntPrmpt1::FormCreate()
{
    Engine.MULTPLYFONT = ws.Options.MULTPLYFONT;
    if (QWidget *main = parentWidget())
        move(main->pos());
    Engine.PAGENO = 1;
    const FieldDefList &contacts = ws.ClientDataSet1.FieldDefs;
    const FieldDefList &schedule = ws.ClientDataSet2.FieldDefs;
    // Each picker is offered the names from the ID field up to the named last field of its layout.
    // The count of its Available list is then the number of fields that can be chosen, which the
    // Fill calls use.
    addresses->Offer(FieldNames(contacts, layouts::IdField, layouts::ContactField::ADType));
    schedules->Offer(FieldNames(schedule, layouts::IdField, layouts::ScheduleField::SchdFntClr));
    notes->Offer(FieldNames(ws.ClientDataSet3.FieldDefs, layouts::IdField, layouts::NoteField::URL3));
    // With an empty choice, each table starts as one zero per offered field.
    Fill(ADDR_ARR, addresses->Available->count(), {});
    Fill(SCHD_ARR, schedules->Available->count(), {});
    Fill(NOTE_ARR, notes->Available->count(), {});
    // Each header sits at its field number. The empty string in slot 6 keeps the headers after it
    // on their fields.
    ADDRHDR_ARR = HeaderSlots({"ID", "Last Name", "First Name", "Middle Name", "Salutation", "Address", "", "City", "State/Prov.",
                               "Zip Code", "Telephone 1", "Telephone 2", "EMail 1", "EMail 2"});
    SCHDHDR_ARR = HeaderSlots({"ID", "Date", "Date", "Begin Time", "End Time", "Description", "Event"});
    NOTEHDR_ARR = HeaderSlots({"ID", "Note Name", "Description", "Note", "URL 1", "URL 2", "URL 3"});
}

void TPrntPrmpt1::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Only a show that the program asks for reloads the lists. A spontaneous show from the window
    // system, such as a restore from minimised, leaves the recipients and their checks as they
    // were.
    if (!e->spontaneous())
        Guarded([this] { FormShow(); });
}

void TPrntPrmpt1::FormShow()
{
    TabControl1->setCurrentWidget(TabItem1);
    // Both tabs get the same snapshot of the contacts, read at this show. SetEntries unchecks
    // every entry.
    const TRecipientEntries entries = ReadRecipients(ws.ClientDataSet1);
    Recipients7->SetEntries(entries);
    Recipients8->SetEntries(entries);
    // The new lists are unchecked, and "Select All" says so.
    for (QCheckBox *all : {CHKLTRALL, CHKLBLALL}) {
        // The signals are blocked so that setting false does not run CHKLTRALLChange or
        // CHKLBLALLChange and send dataChanged over lists that SetEntries already left unchecked.
        const QSignalBlocker quiet(all);
        all->setChecked(false);
    }
}

void TPrntPrmpt1::CancelBtnClick() { close(); }

void TPrntPrmpt1::HelpBtnClick()
{
    // The flag is set before the signal, so whatever handles HelpAsked already finds it set.
    ws.FRMPRNT_FLG = true;
    emit HelpAsked();
}

void TPrntPrmpt1::CHKLTRALLChange() { Recipients7->SetAllChecked(CHKLTRALL->isChecked()); }

void TPrntPrmpt1::CHKLBLALLChange() { Recipients8->SetAllChecked(CHKLBLALL->isChecked()); }

void TPrntPrmpt1::OKBtnClick()
{
    // One job at a time: a click that comes while one runs starts none.
    if (job)
        return;
    // The button is disabled and the wait cursor set for the whole job. Both are undone only after
    // Finish has handled the input that queued up meanwhile.
    OKBtn->setEnabled(false);
    setCursor(Qt::WaitCursor);
    // The progress lives on the stack for this call only. Its title is the current tab's text,
    // e.g. "Labels".
    TPrintProgress progress(this, TabControl1->tabText(TabControl1->currentIndex()));
    progress.ShowAfterMs = ProgressAfterMs;
    progress.StepMs = ProgressStepMs;
    // Both job and Engine.Progress point at the local progress. Both are set back to null before
    // the progress goes out of scope, so neither pointer outlives it.
    job = &progress;
    Engine.Progress = &progress;
    Guarded([this] {
        // The option is read again for each job, so a change made since FormCreate applies to this
        // job.
        Engine.MULTPLYFONT = ws.Options.MULTPLYFONT;
        // What is being typed on the main window belongs to the record printed.
        FieldBinding::CommitFocused(ws.MainWidget());
        QWidget *tab = TabControl1->currentWidget();
        if (tab == TabItem1) {
            // TakeChoice's field numbers fill a table sized by Available's count. The report then
            // reads only the first Chosen->count() entries of that table.
            Fill(ADDR_ARR, addresses->Available->count(), addresses->TakeChoice());
            PrintAddressReport();
        } else if (tab == TabItem2) {
            Fill(SCHD_ARR, schedules->Available->count(), schedules->TakeChoice());
            PrintScheduleReport();
        } else if (tab == TabItem3) {
            Fill(NOTE_ARR, notes->Available->count(), notes->TakeChoice());
            PrintNotesReport();
        } else if (tab == TabItem4) {
            PrintFormLetters();
        } else if (tab == TabItem5) {
            PrintLabels();
        }
    });
    // Clicks queued during the job are handled (and dropped) before "Print" takes them again.
    progress.Finish();
    Engine.Progress = nullptr;
    job = nullptr;
    OKBtn->setEnabled(true);
    unsetCursor();
}

void TPrntPrmpt1::RunJob(const QString &title, const std::function<TJobDone(TCanvas &)> &run)
{
    // Every job, not only the address report, takes its style font from the label of the Addresses
    // picker.
    Engine.Style = addresses->AvailableLabel->font();
    std::unique_ptr<TCanvas> canvas = MakeCanvas(title);
    // The canvas reports pages being sent only when a job is registered. A job method called
    // outside OKBtnClick runs with job null and gets no progress hook.
    if (TPrintProgress *p = job)
        canvas->Sending = [p](int page, int pages) { p->Sending(page, pages); };
    TJobDone done;
    try {
        // run draws the whole document. A cancel during the job arrives as TPrintCancelled, which
        // is caught below.
        done = run(*canvas);
    } catch (const TPrintCancelled &) {
        // Before its end a document reaches neither the printer nor its file.
        canvas->Abort();
        done = {QStringLiteral("Printing cancelled: nothing was sent."), false};
    } catch (...) {
        // Any other failure also aborts the canvas and hides the progress, so a message about the
        // error is not covered by it. The exception then goes on to the caller.
        canvas->Abort();
        if (job)
            job->Hide();
        throw;
    }
    // The destination is appended only when something printed, e.g. "Schedule Report: 3 pages."
    // followed by Where(). A cancel or an empty report shows its text alone.
    const QString where = done.printed ? canvas->Where() : QString();
    emit ResultShown(where.isEmpty() ? done.text : done.text + QLatin1Char(' ') + where);
}

void TPrntPrmpt1::RunReport(const QString &title, const QString &nothing, const std::function<int(TCanvas &)> &report)
{
    RunJob(title, [&](TCanvas &canvas) {
        // A count of zero means no record was printed, so the caller's reason is shown and printed
        // is false. Otherwise printed keeps its default of true, and the text counts
        // Engine.Pages(), e.g. "Clipboard Notes Report: 1 page.".
        if (report(canvas) == 0)
            return TJobDone{nothing, false};
        return TJobDone{QStringLiteral("%1: %2.").arg(title, Plural(Engine.Pages(), QStringLiteral("page")))};
    });
}

void TPrntPrmpt1::PrintAddressReport()
{
    TAddressReportInput in;
    in.From = Edit1->text();
    in.To = Edit2->text();
    in.XMasCard = CHKXMASCRD->isChecked();
    in.XMasGift = CHKXMASGFT->isChecked();
    in.BirthCard = CHKBRTHCRD->isChecked();
    in.BirthGift = CHKBRTHGFT->isChecked();
    // Only the first Chosen->count() field numbers of ADDR_ARR become columns.
    in.Columns = Columns(ADDR_ARR, addresses->Chosen->count(), ADDRHDR_ARR);
    // Why nothing is printed: the range (named when it is reversed), and the boxes.
    QStringList marks;
    for (QCheckBox *box : {CHKXMASCRD, CHKXMASGFT, CHKBRTHCRD, CHKBRTHGFT})
        if (box->isChecked())
            marks << box->text();
    // The range is the open default when From is empty and To is kOpenUpperBound. In that case the
    // message names no range.
    const bool everyone = in.From.isEmpty() && in.To == kOpenUpperBound;
    QString nothing = everyone ? QStringLiteral("Nothing printed: no contact")
                               : QStringLiteral("Nothing printed: no contact between \"%1\" and \"%2\"").arg(in.From, in.To);
    // A reversed range takes precedence over the marks. For example, From "B" and To "D" with
    // Christmas Card and Birthday Gift checked give: Nothing printed: no contact between "B" and
    // "D" is marked for Christmas Card and Birthday Gift. With the open range and no marks, the
    // message is "Nothing printed: there is no contact.".
    if (LastNameRangeReversed(in.From, in.To))
        nothing += QStringLiteral("; the range is reversed.");
    else if (!marks.isEmpty())
        nothing += QStringLiteral(" is marked for %1.").arg(Listed(marks));
    else
        nothing = everyone ? QStringLiteral("Nothing printed: there is no contact.") : nothing + QLatin1Char('.');
    // The lambda captures in by reference. That is sound because RunReport calls it before this
    // method returns.
    RunReport(QStringLiteral("Name and Address Report"), nothing,
              [&](TCanvas &canvas) { return reports::PrintAddressReport(Engine, canvas, ws.ClientDataSet1, in); });
}

void TPrntPrmpt1::PrintScheduleReport()
{
    const TReportColumns columns = Columns(SCHD_ARR, schedules->Chosen->count(), SCHDHDR_ARR);
    RunReport(QStringLiteral("Schedule Report"), QStringLiteral("Nothing printed: the schedule is empty."),
              [&](TCanvas &canvas) { return reports::PrintScheduleReport(Engine, canvas, ws.ClientDataSet2, columns); });
}

void TPrntPrmpt1::PrintNotesReport()
{
    const TReportColumns columns = Columns(NOTE_ARR, notes->Chosen->count(), NOTEHDR_ARR);
    RunReport(QStringLiteral("Clipboard Notes Report"), QStringLiteral("Nothing printed: there is no note."),
              [&](TCanvas &canvas) { return reports::PrintNotesReport(Engine, canvas, ws.ClientDataSet3, columns); });
}

namespace {

QList<qint64> CheckedTags(const TRecipientList &list)
{
    // Collects the Tags of the checked rows, from top to bottom.
    QList<qint64> tags;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Checked(i))
            tags << list.Tag(i);
    return tags;
}

// What a letters or labels job printed (on follows "printed"), or why it printed nothing.
QString MailingDone(const QString &title, const TMailingCount &n, const QString &what, const QString &on)
{
    // No letter or label came out. Either nothing was checked, or every checked recipient was
    // missing from the contacts; the message is singular or plural by n.Missing.
    if (n.Printed == 0) {
        if (n.Missing == 0)
            return QStringLiteral("Nothing printed: no recipient is checked.");
        return n.Missing == 1 ? QStringLiteral("Nothing printed: the checked recipient is no longer in the contacts.")
                              : QStringLiteral("Nothing printed: the checked recipients are no longer in the contacts.");
    }
    // For example, title "Print Labels - Larkdex", 5 printed, on " on 2 sheets", 1 missing and 2
    // cut short give "Print Labels - Larkdex: 5 labels printed on 2 sheets; 1 checked recipient is
    // no longer in the contacts; 2 labels were cut short: not all their lines fit on them.".
    QString text = QStringLiteral("%1: %2 printed%3").arg(title, Plural(n.Printed, what), on);
    if (n.Missing > 0)
        text += n.Missing == 1 ? QStringLiteral("; 1 checked recipient is no longer in the contacts")
                               : QStringLiteral("; %1 checked recipients are no longer in the contacts").arg(n.Missing);
    if (n.CutShort > 0)
        text += n.CutShort == 1 ? QStringLiteral("; 1 label was cut short: not all its lines fit on it")
                                : QStringLiteral("; %1 labels were cut short: not all their lines fit on them").arg(n.CutShort);
    return text + QLatin1Char('.');
}

}   // namespace

void TPrntPrmpt1::PrintFormLetters()
{
    // The letter and the checked IDs are taken as values before RunJob starts the canvas.
    const TLetter letter = ws.Letters->CurrentLetter();
    const QList<qint64> recipients = CheckedTags(*Recipients7);
    const QString title = QStringLiteral("Print Form letters - Larkdex");
    RunJob(title, [&](TCanvas &canvas) {
        ws.OpenContactsCursor(QStringLiteral("ID"));
        const TMailingCount n = mailing::PrintFormLetters(Engine, canvas, ws.ClientDataSet1b, recipients, letter);
        // printed is true only when at least one letter came out, so RunJob adds the canvas's
        // Where() only then.
        return TJobDone{MailingDone(title, n, QStringLiteral("letter"), QString()), n.Printed > 0};
    });
}

void TPrntPrmpt1::PrintLabels()
{
    // Without label settings, a default-constructed TLabelSheet is used.
    const TLabelSheet sheet = Host.LabelSettings ? Host.LabelSettings->Sheet() : TLabelSheet();
    const QList<qint64> recipients = CheckedTags(*Recipients8);
    const QString title = QStringLiteral("Print Labels - Larkdex");
    RunJob(title, [&](TCanvas &canvas) {
        ws.OpenContactsCursor(QStringLiteral("ID"));
        const TMailingCount n = mailing::PrintLabels(Engine, canvas, ws.ClientDataSet1b, recipients, sheet);
        // The sheet count is Engine.Pages() read after the mailing has run, e.g. " on 1 sheet".
        return TJobDone{MailingDone(title, n, QStringLiteral("label"),
                                    QStringLiteral(" on %1").arg(Plural(Engine.Pages(), QStringLiteral("sheet")))),
                        n.Printed > 0};
    });
}
