#include "pages/SchedulePage.h"

#include "pages/PageUtil.h"
#include "pages/Workspace.h"

#include "platform/DayPlanner.h"
#include "platform/Dialogs.h"
#include "platform/MonthCalendar.h"
#include "store/DateText.h"
#include "store/WallClock.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QVBoxLayout>
#include <optional>

using layouts::ScheduleField;

namespace {

constexpr qint64 NullEndSeconds = 30 * 60;   // an item with no end time lasts half an hour

bool IsNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Date part and time part of a point in time as locale text.
struct SplitTime {
    QString date, time;
};

SplitTime Split(const QDateTime &dt)
{
    SplitTime s;
    datetext::SplitDateTime(datetext::DateTimeToText(dt), s.date, s.time);
    return s;
}

// A wall-clock date and time as the schedule stores them.
struct Wall {
    QDate date;
    QTime time;
    bool Valid() const { return date.isValid() && time.isValid(); }
};

// Reads DispDate + " " + a time part; a date alone is midnight. Not valid when either does not parse.
Wall ReadWall(const QString &dispDate, const QString &timePart)
{
    Wall w;
    datetext::TextToDateAndTime((dispDate + QLatin1Char(' ') + timePart).trimmed(), w.date, w.time);
    return w;
}

// ReadWall for a whole load: records share few date and time texts, so each is parsed once,
// and each wall-clock time is looked up in the zone once.
class ReadBackCache {
public:
    Wall operator()(const QString &dispDate, const QString &timePart)
    {
        auto d = dates.constFind(dispDate);
        if (d == dates.constEnd()) {
            const QString t = datetext::AsciiBlanks(dispDate).trimmed();
            // A date text with a blank splits elsewhere: read the joined text then.
            d = dates.insert(dispDate, t.contains(QLatin1Char(' ')) ? std::optional<QDate>() : datetext::TextToDate(t));
        }
        if (!d->has_value())
            return ReadWall(dispDate, timePart);
        auto tm = times.constFind(timePart);
        if (tm == times.constEnd()) {
            const QString t = timePart.trimmed();
            tm = times.insert(timePart, t.isEmpty() ? QTime(0, 0) : datetext::TextToTime(t));
        }
        return {d->value(), *tm};
    }

    // The start alone as a point in time.
    QDateTime Instant(const Wall &start) { return zone.ToInstant(start.date, start.time); }
    // Start and end of one record's day: an end not after the start is on the next day.
    wallclock::Span Span(const Wall &start, const Wall &end) { return zone.DaySpan(start.date, start.time, end.date, end.time); }

private:
    QHash<QString, std::optional<QDate>> dates;
    QHash<QString, QTime> times;
    wallclock::Converter zone;
};

}   // namespace

// Marks the time a planner event is being handled: rebuilds wait until it is over.
class TSchedulePage::EventScope {
public:
    explicit EventScope(TSchedulePage &page) : p(page) { ++p.eventDepth; }
    ~EventScope()
    {
        if (--p.eventDepth == 0 && p.rebuildPlanner && !p.rebuildQueued)
            p.QueueRebuild();
    }
    EventScope(const EventScope &) = delete;
    EventScope &operator=(const EventScope &) = delete;

private:
    TSchedulePage &p;
};

TSchedulePage::TSchedulePage(TWorkspace &workspace, QWidget *parent) : QWidget(parent), ws(workspace)
{
    setObjectName("TabSchedule");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Planner1 = Named(new TDayPlanner(this), "Planner1");
    outer->addWidget(Planner1);

    // Settings of the page's design; the first day shown is today, as the calendar's.
    const QDate today = QDate::currentDate();
    Planner1->ModeSettings().SetStartTime(QDateTime(today, QTime(0, 0)));
    Planner1->TimeLine().SetDisplayUnitSize(25);
    Planner1->TimeLine().SetActiveStart(17);
    Planner1->TimeLine().SetActiveEnd(34);
    Planner1->Interaction().MouseInsertMode = pmimDialogAfterSelection;
    Planner1->Interaction().MouseEditMode = pmemSingleClick;
    Planner1->Interaction().KeyboardInsertMode = pkimSelectionDialog;
    Planner1->Interaction().UpdateMode = pumDialog;
    Planner1->DefaultItem().Title = QStringLiteral("Item Title");
    Planner1->DefaultItem().Text = QStringLiteral("Sample text for this item.");
    // The sample item shown until the first load; it stands for no record (Tag 0).
    TPlannerItem *sample = Planner1->Items().Add();
    sample->SetTitle(QStringLiteral("Item Title"));
    sample->SetText(QStringLiteral("Notes"));
    sample->SetStartTime(QDateTime(today, QTime(6, 30)));
    sample->SetEndTime(QDateTime(today, QTime(9, 0)));


    PopupMenu3 = Named(new QMenu(this), "PopupMenu3");
    auto entry = [this](const char *name, const QString &text) {
        QAction *a = PopupMenu3->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    MenuItem2 = entry("MenuItem2", QStringLiteral("Copy Selected Text"));
    MenuItem3 = entry("MenuItem3", QStringLiteral("Cut Selected Text "));
    MenuItem4 = entry("MenuItem4", QStringLiteral("Paste Text "));
    // The shortcuts are shown in the menu only; they act nowhere else.
    MenuItem2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    MenuItem3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    MenuItem4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    for (QAction *a : {MenuItem2, MenuItem3, MenuItem4})
        a->setShortcutContext(Qt::WidgetShortcut);
    MenuItem5 = entry("MenuItem5", QStringLiteral("------------"));
    MenuItem6 = entry("MenuItem6", QStringLiteral("Set Title Background Color"));
    MenuItem7 = entry("MenuItem7", QStringLiteral("Set Title Font Color"));
    MenuItem8 = entry("MenuItem8", QStringLiteral("Set Background Color"));
    MenuItem9 = entry("MenuItem9", QStringLiteral("Set Font Color"));
    MenuItem10 = entry("MenuItem10", QStringLiteral("Set Grid Background Color"));
    MenuItem11 = entry("MenuItem11", QStringLiteral("--------------------------------------"));
    Planner1->SetItemPopup(PopupMenu3);

    connect(MenuItem6, &QAction::triggered, this, [this] { MenuItem6Click(); });
    connect(MenuItem7, &QAction::triggered, this, [this] { MenuItem7Click(); });
    connect(MenuItem8, &QAction::triggered, this, [this] { MenuItem8Click(); });
    connect(MenuItem9, &QAction::triggered, this, [this] { MenuItem9Click(); });
    connect(MenuItem10, &QAction::triggered, this, [this] { MenuItem10Click(); });

    connect(Planner1, &TDayPlanner::AfterInsertItem, this, &TSchedulePage::Planner1AfterInsertItem, Qt::DirectConnection);
    connect(Planner1, &TDayPlanner::ItemChanged, this, &TSchedulePage::Planner1ItemChanged, Qt::DirectConnection);
    connect(Planner1, &TDayPlanner::AfterItemChanged, this, &TSchedulePage::Planner1AfterItemChanged, Qt::DirectConnection);
    connect(Planner1, &TDayPlanner::AfterSelectItem, this, &TSchedulePage::Planner1AfterSelectItem, Qt::DirectConnection);
    connect(Planner1, &TDayPlanner::BeforeDeleteItem, this, &TSchedulePage::Planner1BeforeDeleteItem, Qt::DirectConnection);

    rules = std::make_unique<TRecordRules>(ws.ClientDataSet2, [this](TClientTable &) { ClientDataSet2NewRecord(); });
}

TSchedulePage::~TSchedulePage() = default;

TMonthCalendar *TSchedulePage::Calendar1()
{
    if (calendar)
        return calendar;
    calendar = Named(new TMonthCalendar(Planner1), "Calendar1");
    calendar->setVisible(false);
    calendar->setGeometry(0, 0, 200, 151);
    // Small enough for the corner: no week numbers, one-letter day names.
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar->SetDate(calendarDate);
    // The days start right of the calendar, so it hides no heading, time or event.
    Planner1->SetCornerWidget(calendar);
    calendar->setVisible(calendarVisible);
    connect(calendar, &TMonthCalendar::DaySelected, this, &TSchedulePage::Calendar1DaySelect);
    return calendar;
}

void TSchedulePage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (calendarVisible)
        Calendar1();
}

void TSchedulePage::SetCalendarDate(const QDate &date)
{
    calendarDate = date;
    if (calendar)
        calendar->SetDate(date);
}

void TSchedulePage::SetCalendarVisible(bool visible)
{
    calendarVisible = visible;
    // Shown with the page: made then (a hidden page's calendar waits).
    if (calendar || (visible && isVisible()))
        Calendar1()->setVisible(visible);
}

QDate TSchedulePage::CalendarDate() const { return calendar ? calendar->Date() : calendarDate; }

QDate TSchedulePage::CalendarDay() const { return calendar ? calendar->SelectedDay() : calendarDate; }

// ---------------------------------------------------------------- record rule and "Save"

void TSchedulePage::ClientDataSet2NewRecord()
{
    if (ws.SKIP_FLG)
        return;
    WriteChosenColours();
}

void TSchedulePage::WriteChosenColours() { WriteScheduleColors(ws.Options.ScheduleColors, ws.ClientDataSet2); }

TClientTable &TSchedulePage::Table() const { return ws.ClientDataSet2; }

void TSchedulePage::PageChanged(bool shown) { SetCalendarVisible(shown); }

// Items are added and edited in the planner.
void TSchedulePage::AddRecord() {}
void TSchedulePage::EditRecord() {}
void TSchedulePage::FocusFirstField() { Planner1->setFocus(Qt::OtherFocusReason); }

void TSchedulePage::TSaveBtnClick()
{
    if (ws.USEGOGSCHD_FLG)
        return;
    TClientTable &t = ws.ClientDataSet2;
    StoreChange([&] {
        // The blank record an empty table waits with is not stored when nothing was written into it.
        if (t.State() == DataSetState::Insert && !t.Modified())
            t.Cancel();
        else
            t.Post();
        t.SaveToFile();
    });
    ClearEventTimes();
    LoadScheduleToPlanner();
}

// A change of the schedule table made for the planner. When a record rule or the file refuses
// it, the change is cancelled, so the table is never left inserting or editing and the next
// change saves normally; the planner is rebuilt from the table (the item goes back to where it
// was, or away), and the error goes on to the handler's one error box.
template <class F> void TSchedulePage::StoreChange(F &&change)
{
    try {
        change();
    } catch (...) {
        ws.ClientDataSet2.Cancel();
        focusId = 0;
        LoadScheduleToPlanner();
        throw;
    }
}

void TSchedulePage::ClearEventTimes()
{
    ws.BEG_TIME.clear();
    ws.END_TIME.clear();
}

// ---------------------------------------------------------------- loading

void TSchedulePage::LoadScheduleToPlanner()
{
    cloudFill = nullptr;
    if (eventDepth > 0) {
        QueueRebuild();
        return;
    }
    rebuildPlanner = false;
    LoadNow();
}

void TSchedulePage::LoadWhenShown()
{
    if (Planner1->isVisible()) {
        LoadScheduleToPlanner();
        return;
    }
    cloudFill = nullptr;
    Planner1->FillWhenRead([this] {
        LoadNow(false);
        if (std::exchange(daysWhenLoaded, false))
            ShowCalendarDays();
    });
}

void TSchedulePage::LoadCloudView(std::function<void(TDayPlanner &)> fill, bool keepView)
{
    cloudFill = std::move(fill);
    keepCloudView = keepView;
    if (eventDepth > 0) {
        QueueRebuild();
        return;
    }
    rebuildPlanner = false;
    LoadNow();
}

void TSchedulePage::QueueRebuild()
{
    rebuildPlanner = true;
    if (rebuildQueued)
        return;
    rebuildQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { Guarded([this] { RunQueuedRebuild(); }); }, Qt::QueuedConnection);
}

void TSchedulePage::RunQueuedRebuild()
{
    rebuildQueued = false;
    if (eventDepth > 0)
        return;   // still inside an event (a dialog of a handler): the event's end queues it again
    FlushPendingRebuild();
}

void TSchedulePage::FlushPendingRebuild()
{
    if (eventDepth > 0 || !rebuildPlanner)
        return;
    rebuildPlanner = false;
    LoadNow();
}

void TSchedulePage::LoadNow(bool moveCursor)
{
    ++generation;
    TDayPlanner &p = *Planner1;
    p.FillWhenRead(nullptr);   // this load takes the place of one still waiting
    struct AfterLoad {
        TSchedulePage &page;
        ~AfterLoad() { page.RefreshLabel(); }
    } afterLoad{*this};
    if (cloudFill) {
        const auto fill = cloudFill;
        const int row = p.ViewRow();
        fill(p);
        if (keepCloudView)
            p.SetViewRow(row);
        keepCloudView = false;
        return;
    }
    TClientTable &t = ws.ClientDataSet2;
    const qint64 focus = std::exchange(focusId, 0);
    p.Items().Clear();
    if (!t.Active() || t.RecordCount() == 0)
        return;
    if (moveCursor)
        t.First();
    p.BeginUpdate();
    struct EndUpdate {
        TDayPlanner &p;
        ~EndUpdate() { p.EndUpdate(); }
    } endUpdate{p};

    const int n = t.RecordCount();
    {
        const QVariant disp = t.RowValue(0, ScheduleField::DispDate);
        const QVariant b = t.RowValue(0, ScheduleField::BTime);
        // The view stays where the user works; it is not moved to the first record.
        if (!IsNull(disp) && !IsNull(b)) {
            p.Interaction().KeyboardInsertMode = pkimSelection;
            p.Interaction().MouseInsertMode = pmimDialogAfterSelection;
            p.Interaction().UpdateMode = pumDialog;
        }
    }

    const int colourFields[] = {ScheduleField::TitleBkClr, ScheduleField::TitleFntClr, ScheduleField::SchdBkClr,
                                ScheduleField::SchdFntClr};
    ReadBackCache readBack;
    for (int row = 0; row < n; ++row) {
        try {
            const QVariant disp = t.RowValue(row, ScheduleField::DispDate);
            QDateTime start, end;
            if (!IsNull(disp)) {
                const QString d = disp.toString();
                const QVariant b = t.RowValue(row, ScheduleField::BTime);
                const QVariant e = t.RowValue(row, ScheduleField::ETime);
                // No start time: the item starts at midnight.
                const Wall s = readBack(d, IsNull(b) ? QString() : b.toString());
                if (!s.Valid())
                    continue;   // a record that does not read back is left out
                if (IsNull(e)) {
                    start = readBack.Instant(s);
                    end = start.addSecs(NullEndSeconds);
                } else {
                    const Wall en = readBack(d, e.toString());
                    if (!en.Valid())
                        continue;
                    const wallclock::Span span = readBack.Span(s, en);
                    start = span.start;
                    end = span.end;
                }
            }
            TPlannerItem *it = p.Items().Add();
            const QVariant title = t.RowValue(row, ScheduleField::EventDescription);
            if (!IsNull(title))
                it->SetTitle(title.toString());
            const QVariant text = t.RowValue(row, ScheduleField::Event);
            if (!IsNull(text))
                it->SetText(text.toString());
            if (start.isValid()) {
                it->SetStartTime(start);
                it->SetEndTime(end);
            }
            it->SetTag(t.RowValue(row, ScheduleField::ID).toLongLong());
            for (int k = 0; k < 4; ++k) {
                const QVariant c = t.RowValue(row, colourFields[k]);
                if (IsNull(c) || c.toLongLong() == 0)
                    continue;
                const QColor colour = QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(c.toLongLong())));
                switch (k) {
                case 0:
                    it->SetTitleColor(colour);
                    break;
                case 1:
                    it->SetTitleFontColor(colour);
                    break;
                case 2:
                    it->SetColor(colour);
                    break;
                default:
                    it->SetFontColor(colour);
                    break;
                }
            }
        } catch (const std::exception &) {
            // A record that cannot be shown is left out; the load goes on.
        }
    }
    if (moveCursor)
        t.Last();
    // The new or changed event stays in view.
    for (int i = 0; focus > 0 && i < p.Items().Count(); ++i)
        if (p.Items()[i]->Tag() == focus) {
            p.EnsureItemVisible(p.Items()[i]);
            break;
        }
}

// ---------------------------------------------------------------- Label11

void TSchedulePage::ShowInLabel(TPlannerItem *item)
{
    labelSource = {item->Tag(), item->CloudEventId(), item, generation};
    if (Label11)
        Label11->setText(datetext::DateTimeToText(item->StartTime()) + QStringLiteral(" - ") + item->Title() +
                         QStringLiteral(" - ") + datetext::DateTimeToText(item->EndTime()));
}

bool TSchedulePage::ShownInLabel(const TPlannerItem *item) const
{
    const LabelSource &l = labelSource;
    if (l.tag > 0 || !l.eventId.isEmpty())
        return (l.tag > 0 && item->Tag() == l.tag) || (!l.eventId.isEmpty() && item->CloudEventId() == l.eventId);
    return l.item && l.item == item && l.generation == generation;
}

void TSchedulePage::RefreshLabel()
{
    if (!labelSource.item && labelSource.tag <= 0 && labelSource.eventId.isEmpty())
        return;
    for (int i = 0; i < Planner1->Items().Count(); ++i)
        if (ShownInLabel(Planner1->Items()[i])) {
            ShowInLabel(Planner1->Items()[i]);
            return;
        }
    ClearLabel();   // the item is gone (deleted, or no longer shown)
}

void TSchedulePage::ClearLabel()
{
    labelSource = LabelSource();
    if (Label11)
        Label11->clear();
}

// ---------------------------------------------------------------- current record

bool TSchedulePage::LocateRecord(qint64 id)
{
    // Records have IDs from 1; Tag 0 stands for no record.
    if (id <= 0)
        return false;
    TClientTable &t = ws.ClientDataSet2;
    return t.Active() && t.Locate(QStringLiteral("ID"), QVariant(id));
}

TPlannerItem *TSchedulePage::SelectedItem() const
{
    if (TPlannerItem *a = Planner1->ActiveItem())
        return a;
    const QList<TPlannerItem *> sel = Planner1->SelectedItems();
    return sel.isEmpty() ? nullptr : sel.last();
}

void TSchedulePage::DeleteScheduleRecord()
{
    try {
        ws.ClientDataSet2.Delete();
    } catch (...) {
        // An error of the delete is ignored.
    }
}

void TSchedulePage::WriteItemTimes(const QDateTime &start, const QDateTime &end, TPlannerItem *item)
{
    TClientTable &t = ws.ClientDataSet2;
    const SplitTime s = Split(start);
    const SplitTime e = Split(end);
    t.Fields(ScheduleField::Date).SetAsString(s.date);
    t.Fields(ScheduleField::DispDate).SetAsString(s.date);
    t.Fields(ScheduleField::BTime).SetAsString(s.time);
    t.Fields(ScheduleField::ETime).SetAsString(e.time);
    t.Fields(ScheduleField::EventDescription).SetAsString(item->Title());
    t.Fields(ScheduleField::Event).SetAsString(item->Text());
    WriteChosenColours();
    t.Fields(ScheduleField::LastUpdated).SetAsString(datetext::NowText());
}

void TSchedulePage::DeleteSelected(const std::function<bool(const QString &question)> &ask)
{
    static const QString generic = UnnamedDeleteQuestion();
    TPlannerItem *item = SelectedItem();
    if (ws.USEGOGSCHD_FLG && !(item && item->Tag() > 0)) {
        const QString eventId = item ? item->CloudEventId() : QString();
        if (ask(generic))
            emit CloudDeleteAsked(eventId);
        return;
    }
    TClientTable &t = ws.ClientDataSet2;
    // The question names the record that is deleted: the selected item's.
    const qint64 id = item ? item->Tag() : 0;
    QString question = generic;
    if (LocateRecord(id) && !t.Fields(ScheduleField::Date).IsNull() && !t.Fields(ScheduleField::DispDate).IsNull())
        question = DeleteQuestionNaming(t.Fields(ScheduleField::DispDate).AsString());
    if (!ask(question))
        return;
    // With no item selected, or one that stands for no record, nothing is deleted.
    if (!LocateRecord(id))
        return;
    t.Delete();
    t.SaveToFile();
    LoadScheduleToPlanner();
}

void TSchedulePage::ShowCalendarDays()
{
    TDayPlanner &p = *Planner1;
    if (p.FillPending()) {
        daysWhenLoaded = true;   // the items are read when the planner is first shown
        return;
    }
    const QDate first = CalendarDate().isValid() ? CalendarDate() : QDate::currentDate();
    p.ModeSettings().SetStartTime(QDateTime(first, QTime(0, 0)));
    const QDate last = first.addDays(p.ModeSettings().Positions() - 1);
    QDateTime earliest;
    for (int i = 0; i < p.Items().Count(); ++i) {
        const QDateTime start = p.Items()[i]->StartTime();
        if (start.date() >= first && start.date() <= last && (!earliest.isValid() || start.time() < earliest.time()))
            earliest = start;
    }
    if (earliest.isValid())
        p.TimeLine().SetViewStart(earliest);
    else
        p.SetViewRow(p.TimeLine().ActiveStart());
}

// ---------------------------------------------------------------- handlers

void TSchedulePage::Calendar1DaySelect(const QDate &ADate)
{
    // The view keeps the time of day the user works at.
    Guarded([&] { Planner1->ModeSettings().SetStartTime(wallclock::ToInstant(ADate, QTime(0, 0))); });
}

void TSchedulePage::Planner1AfterInsertItem(const QDateTime &AStartTime, const QDateTime &AEndTime, int, TPlannerItem *AItem)
{
    EventScope scope(*this);
    Guarded([&] {
        const SplitTime s = Split(AStartTime);
        const SplitTime e = Split(AEndTime);
        ws.BEG_TIME = s.time;
        ws.END_TIME = e.time;
        if (ws.USEGOGSCHD_FLG) {
            emit CloudItemInserted(AStartTime, AEndTime, AItem);
            return;
        }
        TClientTable &t = ws.ClientDataSet2;
        StoreChange([&] {
            t.Append();
            WriteItemTimes(AStartTime, AEndTime, AItem);   // BTime and ETime as BEG_TIME and END_TIME
            t.Post();
            t.SaveToFile();
        });
        AItem->SetTag(t.Fields(ScheduleField::ID).AsLargeInt());
        focusId = AItem->Tag();
        LoadScheduleToPlanner();
    });
}

void TSchedulePage::Planner1ItemChanged(TPlannerItem *AItem)
{
    EventScope scope(*this);
    Guarded([&] {
        if (ShownInLabel(AItem))
            ShowInLabel(AItem);
        if (ws.USEGOGSCHD_FLG && AItem->Tag() <= 0) {
            emit CloudItemChanged(AItem);
            return;
        }
        StoreChange([&] {
            if (!LocateRecord(AItem->Tag()))
                return;
            TClientTable &t = ws.ClientDataSet2;
            t.Edit();
            WriteItemTimes(AItem->StartTime(), AItem->EndTime(), AItem);
            t.Post();
            t.SaveToFile();
        });
    });
}

void TSchedulePage::Planner1AfterItemChanged(TPlannerItem *AItem)
{
    EventScope scope(*this);
    focusId = AItem->Tag();   // the moved event stays in view after the rebuild
    Guarded([&] { TSaveBtnClick(); });
}

void TSchedulePage::Planner1AfterSelectItem(TPlannerItem *AItem)
{
    EventScope scope(*this);
    Guarded([&] {
        ShowInLabel(AItem);
        if (!ws.USEGOGSCHD_FLG)
            LocateRecord(AItem->Tag());   // the toolbar's "Delete" acts on this record
    });
}

void TSchedulePage::Planner1BeforeDeleteItem(TPlannerItem *AItem, TPlannerDeleteMode, bool &ACanDelete)
{
    EventScope scope(*this);
    Guarded([&] {
        if (ws.USEGOGSCHD_FLG && AItem->Tag() <= 0) {
            emit CloudItemDeleting(AItem, ACanDelete);
            return;
        }
        const qint64 id = AItem->Tag();
        if (!LocateRecord(id))
            return;   // an item of no record goes without a question
        ACanDelete = false;
        TClientTable &t = ws.ClientDataSet2;
        const QString question = QStringLiteral("Do You want to Delete this Scheduled Event: ") +
            t.Fields(ScheduleField::Date).AsString() + QStringLiteral(" - ") + t.Fields(ScheduleField::DispDate).AsString() +
            QStringLiteral("?");
        if (!Dialogs().Question(question))
            return;
        // Located again: the question's own event loop may have moved the table.
        if (LocateRecord(id))
            DeleteScheduleRecord();
        ACanDelete = true;
    });
    if (ACanDelete && ShownInLabel(AItem))
        ClearLabel();
}

// ---------------------------------------------------------------- item colours

void TSchedulePage::ColourMenuClick(ItemColour which)
{
    if (Planner1->SelectedItems().isEmpty())
        return;
    TPlannerItem *item = SelectedItem();
    const qint64 id = item ? item->Tag() : 0;
    const quint64 gen = generation;
    static const char *const captions[] = {"Set Title Background Color", "Set Title Font Color", "Set Background Color",
                                           "Set Font Color"};
    const int k = static_cast<int>(which);
    const std::optional<QColor> chosen = Dialogs().PickColor(QColor(), QString::fromLatin1(captions[k]));
    if (!chosen)
        return;
    // A rebuild while the picker was open freed the items: colour the new item of the same record.
    if (gen != generation) {
        item = nullptr;
        for (int i = 0; id > 0 && i < Planner1->Items().Count() && !item; ++i)
            if (Planner1->Items()[i]->Tag() == id)
                item = Planner1->Items()[i];
    }
    if (item) {
        switch (which) {
        case ItemColour::Title:
            item->SetTitleColor(*chosen);
            break;
        case ItemColour::TitleFont:
            item->SetTitleFontColor(*chosen);
            break;
        case ItemColour::Fill:
            item->SetColor(*chosen);
            break;
        case ItemColour::Font:
            item->SetFontColor(*chosen);
            break;
        }
    }
    TFlagGuard skip(ws.SKIP_FLG);
    StoreChange([&] {
        if (LocateRecord(id)) {
            TClientTable &t = ws.ClientDataSet2;
            t.Edit();
            t.Fields(ScheduleField::TitleBkClr + k).SetAsLargeInt(StoredColor(chosen->rgba()));
            t.Post();
        }
    });
}

void TSchedulePage::MenuItem6Click()
{
    Guarded([this] { ColourMenuClick(ItemColour::Title); });
}
void TSchedulePage::MenuItem7Click()
{
    Guarded([this] { ColourMenuClick(ItemColour::TitleFont); });
}
void TSchedulePage::MenuItem8Click()
{
    Guarded([this] { ColourMenuClick(ItemColour::Fill); });
}
void TSchedulePage::MenuItem9Click()
{
    Guarded([this] { ColourMenuClick(ItemColour::Font); });
}

void TSchedulePage::MenuItem10Click()
{
    Guarded([this] {
        const std::optional<QColor> chosen = Dialogs().PickColor(QColor(), QStringLiteral("Set Grid Background Color"));
        if (chosen && Edit41)
            SetFontColorOf(Edit41, chosen->rgba());
    });
}
