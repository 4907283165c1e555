/*
 * Checks TDayPlanner, a grid of day columns split into 48 half-hour rows, where a time's row is
 * hour*2 + minute/30. init builds a fresh 900x700 planner for every test with its first column on
 * Day0, wires each planner signal to append "kind:title" to log, and scrolls to row 16; cleanup
 * destroys it. Tests drive the widget with QTest mouse and key events, find cells through CellRect
 * and items through ItemRect, then compare item times, the order of logged signals, and the
 * consistency of the active item, the selection and the indexes. Records acts like a page that
 * clears and refills the planner from its own list inside signal handlers.
 */
#include "fixture/Fixture.h"
#include "platform/DayPlanner.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <memory>

// Registers TPlannerItem* as a metatype so signals and test data can carry it.
Q_DECLARE_METATYPE(TPlannerItem *)

namespace {

// A fixed day, so At values do not depend on today's date.
const QDate Day0(2025, 1, 21);

// At(1, 0) is midnight at the start of the next day, and the tests use it as the 24:00 end of day
// 0.
QDateTime At(int dayOffset, int h, int m = 0) { return QDateTime(Day0.addDays(dayOffset), QTime(h, m)); }

// A stand-in for the page: records that the planner is rebuilt from, as the page does.
struct Records {
    // One record as the page keeps it. Its id is copied into the item's Tag so a handler can find
    // the record again.
    struct Rec {
        qint64 id;
        QString title;
        QDateTime start, end;
    };
    // Must be set before Load is called; init sets it after every reset.
    TDayPlanner *planner = nullptr;
    QList<Rec> recs;
    // Ids start at 1 and go up by one per Append without reuse. Item A gets 1, B gets 2 and the
    // next insert gets 3.
    qint64 nextId = 1;

    // Returns the id just used, then moves nextId past it.
    qint64 Append(const QString &title, const QDateTime &s, const QDateTime &e)
    {
        recs.append({nextId, title, s, e});
        return nextId++;
    }
    // The returned pointer points into recs and holds only until recs is next appended to or
    // shrunk. It is null when no record has the id.
    Rec *Find(qint64 id)
    {
        for (Rec &r : recs)
            if (r.id == id)
                return &r;
        return nullptr;
    }
    // Clears every planner item, then adds one item per record between BeginUpdate and EndUpdate,
    // so the planner paints once for the whole batch. Items that existed before no longer belong
    // to the planner afterwards: their Planner() is null and their Index() is -1.
    void Load()
    {
        planner->Items().Clear();
        planner->BeginUpdate();
        for (const Rec &r : recs) {
            TPlannerItem *it = planner->Items().Add();
            it->SetTitle(r.title);
            it->SetStartTime(r.start);
            it->SetEndTime(r.end);
            it->SetTag(r.id);
        }
        planner->EndUpdate();
    }
};

}   // namespace

class TestDayPlanner : public QObject {
    Q_OBJECT

    std::unique_ptr<TDayPlanner> p;
    // One entry per planner signal, in the order they are emitted, such as "select:A",
    // "changed:A", "after:A".
    QStringList log;
    Records db;
    // The answer each BeforeDeleteItem handler gives; true allows the delete.
    bool canDelete = true;

    // Adds the item through Items() directly, with no dialog and no insert signal, so log gets no
    // "insert:" entry.
    TPlannerItem *AddItem(const QDateTime &s, const QDateTime &e, const QString &title)
    {
        TPlannerItem *it = p->Items().Add();
        it->SetTitle(title);
        it->SetStartTime(s);
        it->SetEndTime(e);
        return it;
    }
    // CellRect is in widget coordinates. Row 0 is 00:00, and row 20 is 10:00.
    QPoint CellCenter(int col, int row) const { return p->CellRect(col, row).center(); }
    // The halfway move makes the planner see motion before the final position, as a real drag
    // would.
    void Drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(p.get(), Qt::LeftButton, mods, from);
        QTest::mouseMove(p.get(), (from + to) / 2);
        QTest::mouseMove(p.get(), to);
        QTest::mouseRelease(p.get(), Qt::LeftButton, mods, to);
    }
    void Click(const QPoint &at, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(p.get(), b, {}, at); }
    // The planner shows rows 16.. at the top, so the rows the tests use are in view.
    void ScrollTo(int row) { p->SetViewRow(row); }
    // Checks what a rebuild or delete must not break. The active and selected items still belong
    // to p, every item's Index matches its place in Items, and the widget still paints.
    void CheckConsistent()
    {
        if (TPlannerItem *a = p->ActiveItem())
            QCOMPARE(a->Planner(), p.get());
        for (TPlannerItem *s : p->SelectedItems())
            QCOMPARE(s->Planner(), p.get());
        for (int i = 0; i < p->Items().Count(); ++i)
            QCOMPARE(p->Items()[i]->Index(), i);
        QVERIFY(!p->grab().isNull());
    }

private slots:
    void init()
    {
        p = std::make_unique<TDayPlanner>();
        p->resize(900, 700);
        // The first column shows Day0. The 10:37 time is what viewStartAndRow turns into row 21.
        p->ModeSettings().SetStartTime(QDateTime(Day0, QTime(10, 37)));
        p->DefaultItem().Title = "Item Title";
        p->DefaultItem().Text = "Sample text for this item.";
        p->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        p->setFocus();
        log.clear();
        // Resets the records, then points them at the new planner.
        db = Records();
        db.planner = p.get();
        canDelete = true;
        connect(p.get(), &TDayPlanner::AfterInsertItem, this,
                [this](const QDateTime &, const QDateTime &, int, TPlannerItem *it) { log << "insert:" + it->Title(); });
        connect(p.get(), &TDayPlanner::ItemChanged, this, [this](TPlannerItem *it) { log << "changed:" + it->Title(); });
        connect(p.get(), &TDayPlanner::AfterItemChanged, this, [this](TPlannerItem *it) { log << "after:" + it->Title(); });
        connect(p.get(), &TDayPlanner::AfterSelectItem, this, [this](TPlannerItem *it) { log << "select:" + it->Title(); });
        // The planner passes its answer as a bool reference; writing canDelete into it decides
        // whether the delete goes ahead.
        connect(p.get(), &TDayPlanner::BeforeDeleteItem, this, [this](TPlannerItem *it, TPlannerDeleteMode, bool &can) {
            log << "delete:" + it->Title();
            can = canDelete;
        });
        ScrollTo(16);
    }
    void cleanup() { p.reset(); }

    // Add takes its defaults from DefaultItem, such as TitleColor. Its start time is 06:30 today,
    // not Day0, and its tag is 0. Item() returns null out of range in either direction, and Clear
    // drops the active item as well.
    void itemsAddClearAndIndex()
    {
        p->DefaultItem().TitleColor = QColor(Qt::red);
        TPlannerItem *a = p->Items().Add();
        TPlannerItem *b = p->Items().Add();
        QCOMPARE(p->Items().Count(), 2);
        QCOMPARE(p->Items()[1], b);
        QCOMPARE(b->Index(), 1);
        QCOMPARE(a->StartTime(), QDateTime(QDate::currentDate(), QTime(6, 30)));
        QVERIFY(a->EndTime() > a->StartTime());
        QCOMPARE(a->TitleColor(), QColor(Qt::red));
        QCOMPARE(a->Tag(), 0);
        QVERIFY(p->Items().Item(2) == nullptr);
        QVERIFY(p->Items().Item(-1) == nullptr);
        p->Items().Clear();
        QCOMPARE(p->Items().Count(), 0);
        QVERIFY(p->ActiveItem() == nullptr);
    }

    // A span runs from the top of the first row to the bottom of the last. Rows 20 to 23 give
    // 10:00-12:00 whichever way the drag goes, one cell gives 30 minutes, and rows 46-47 end at
    // next-day midnight.
    void insertByDrag_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::newRow("down") << 0 << 20 << 23 << true << At(0, 10) << At(0, 12);
        QTest::newRow("up") << 1 << 23 << 20 << true << At(1, 10) << At(1, 12);
        QTest::newRow("one cell") << 2 << 30 << 30 << true << At(2, 15) << At(2, 15, 30);
        QTest::newRow("to midnight") << 0 << 46 << 47 << true << At(0, 23) << At(1, 0);
        QTest::newRow("cancelled") << 0 << 20 << 23 << false << QDateTime() << QDateTime();
    }
    void insertByDrag()
    {
        QFETCH(int, col);
        QFETCH(int, fromRow);
        QFETCH(int, toRow);
        QFETCH(bool, confirm);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        // Puts the upper row two rows below the top so both drag ends are in view.
        ScrollTo(std::min(fromRow, toRow) - 2);
        TPlannerDialogData offered;
        // The dialog callback gets data prefilled from DefaultItem and the dragged range. It may
        // edit that data, and its return value confirms or cancels the insert.
        p->InsertDialog = [&](TPlannerDialogData &d) {
            offered = d;
            d.Title = "Dentist";
            d.Text = "Bring card";
            return confirm;
        };
        QDateTime gotStart, gotEnd;
        int gotPos = -1;
        // The item is already the last entry in Items when AfterInsertItem fires, and pos is the
        // column it was dragged in.
        connect(p.get(), &TDayPlanner::AfterInsertItem, this,
                [&](const QDateTime &s, const QDateTime &e, int pos, TPlannerItem *it) {
                    gotStart = s;
                    gotEnd = e;
                    gotPos = pos;
                    QCOMPARE(it->Planner(), p.get());   // already in Items
                    QCOMPARE(it->Index(), p->Items().Count() - 1);
                });
        Drag(CellCenter(col, fromRow), CellCenter(col, toRow));
        QCOMPARE(offered.Title, QString("Item Title"));
        QCOMPARE(offered.Text, QString("Sample text for this item."));
        // A cancelled dialog leaves no item and raises no signal at all.
        if (!confirm) {
            QCOMPARE(p->Items().Count(), 0);
            QVERIFY(log.isEmpty());
            return;
        }
        QCOMPARE(offered.StartTime, start);
        QCOMPARE(offered.EndTime, end);
        QCOMPARE(log, QStringList{"insert:Dentist"});
        QCOMPARE(gotStart, start);
        QCOMPARE(gotEnd, end);
        QCOMPARE(gotPos, col);
        QCOMPARE(p->Items().Count(), 1);
        TPlannerItem *it = p->Items()[0];
        QCOMPARE(it->Text(), QString("Bring card"));
        QCOMPARE(it->StartTime(), start);
        QCOMPARE(it->EndTime(), end);
        QCOMPARE(p->ActiveItem(), it);
        QCOMPARE(p->SelectedItems(), QList<TPlannerItem *>{it});
        QVERIFY(!p->ItemRect(it, col).isEmpty());
    }

    // With no InsertDialog set, the real modal dialog opens inside the mouse release. The
    // zero-delay timer queued before the drag runs from the dialog's own event loop and fills its
    // fields by object name. Rows 24-25 are 12:00-13:00.
    void insertThroughRealDialog()
    {
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto *dlg = qobject_cast<TPlannerItemDialog *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            seen = true;
            dlg->findChild<QLineEdit *>("TitleEdit")->setText("Lunch");
            dlg->findChild<QPlainTextEdit *>("TextEdit")->setPlainText("With Ann");
            dlg->accept();
        });
        Drag(CellCenter(0, 24), CellCenter(0, 25));
        QVERIFY(seen);
        QCOMPARE(p->Items().Count(), 1);
        QCOMPARE(p->Items()[0]->Title(), QString("Lunch"));
        QCOMPARE(p->Items()[0]->Text(), QString("With Ann"));
        QCOMPARE(p->Items()[0]->StartTime(), At(0, 12));
    }

    // Moves go in half-hour rows and keep the one-hour length. At the day's edges the item stops:
    // 22:00 moved three rows down lands at 23:00-24:00, and 00:30 moved three up lands at
    // 00:00-01:00.
    void moveByMouse_data()
    {
        QTest::addColumn<QDateTime>("itemStart");
        QTest::addColumn<int>("toCol");
        QTest::addColumn<int>("rowDelta");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        // A one-hour item in column 0, grabbed in its first row.
        QTest::newRow("down two rows") << At(0, 10) << 0 << 2 << At(0, 11) << At(0, 12);
        QTest::newRow("up one row") << At(0, 10) << 0 << -1 << At(0, 9, 30) << At(0, 10, 30);
        QTest::newRow("next column") << At(0, 10) << 1 << 0 << At(1, 10) << At(1, 11);
        QTest::newRow("third column, later") << At(0, 10) << 2 << 3 << At(2, 11, 30) << At(2, 12, 30);
        QTest::newRow("past the day's end") << At(0, 22) << 0 << 3 << At(0, 23) << At(1, 0);
        QTest::newRow("before the day's start") << At(0, 0, 30) << 0 << -3 << At(0, 0) << At(0, 1);
    }
    void moveByMouse()
    {
        QFETCH(QDateTime, itemStart);
        QFETCH(int, toCol);
        QFETCH(int, rowDelta);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        TPlannerItem *it = AddItem(itemStart, itemStart.addSecs(3600), "A");
        // For example, 10:00 is row 20 and 00:30 is row 1.
        const int row = itemStart.time().hour() * 2 + itemStart.time().minute() / 30;
        ScrollTo(row - 10);
        const QPoint from = CellCenter(0, row);
        // DisplayUnitSize is the pixel height of one row, so rowDelta*unit moves that many rows.
        const int unit = p->TimeLine().DisplayUnitSize();
        // Beyond the grid's edge the time stops at 00:00 or 24:00.
        const int y = std::clamp(from.y() + rowDelta * unit, p->CellRect(0, 0).top(), p->height() - 1);
        Drag(from, QPoint(CellCenter(toCol, row).x(), y));
        QCOMPARE(it->StartTime(), start);
        QCOMPARE(it->EndTime(), end);
        // The press selects the item, the move raises ItemChanged, and the release raises
        // AfterItemChanged.
        QCOMPARE(log, (QStringList{"select:A", "changed:A", "after:A"}));
    }

    // A press and release without motion only selects; no change signal fires.
    void clickWithoutMoveChangesNothing()
    {
        TPlannerItem *it = AddItem(At(0, 10), At(0, 11), "A");
        Click(p->ItemRect(it).center());
        QCOMPARE(p->ActiveItem(), it);
        QCOMPARE(log, QStringList{"select:A"});
        QCOMPARE(it->StartTime(), At(0, 10));
    }

    // An end cannot pass its start, and both stop 30 minutes apart. For example, the bottom edge
    // dragged above 10:00 leaves 10:00-10:30, and the top edge dragged below 11:00 leaves
    // 10:30-11:00. Row 17 is 08:30, and row 48 stands for 24:00.
    void resizeByMouse_data()
    {
        QTest::addColumn<bool>("bottom");
        QTest::addColumn<int>("toRow");   // row whose top edge the mouse goes to
        QTest::addColumn<int>("viewRow");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        // Item 10:00-11:00.
        QTest::newRow("bottom down") << true << 24 << 16 << At(0, 10) << At(0, 12);
        QTest::newRow("bottom to 24:00") << true << 48 << 47 << At(0, 10) << At(1, 0);
        QTest::newRow("bottom above start") << true << 15 << 14 << At(0, 10) << At(0, 10, 30);
        QTest::newRow("top up") << false << 17 << 16 << At(0, 8, 30) << At(0, 11);
        QTest::newRow("top below end") << false << 26 << 16 << At(0, 10, 30) << At(0, 11);
        QTest::newRow("top to 00:00") << false << 0 << 0 << At(0, 0) << At(0, 11);
    }
    void resizeByMouse()
    {
        QFETCH(bool, bottom);
        QFETCH(int, toRow);
        QFETCH(int, viewRow);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        TPlannerItem *it = AddItem(At(0, 10), At(0, 11), "A");
        // Caps the first scroll at row 20 so the item, at row 20, is in view for the selecting
        // click.
        ScrollTo(std::min(viewRow, 20));
        Click(p->ItemRect(it).center());   // selects
        log.clear();
        const QRect r = p->ItemRect(it);
        // One pixel inside the bottom or top edge, where a press resizes that edge rather than
        // moving the item.
        const QPoint grip(r.center().x(), bottom ? r.bottom() - 1 : r.top() + 1);
        QTest::mousePress(p.get(), Qt::LeftButton, {}, grip);
        QTest::mouseMove(p.get(), grip + QPoint(0, bottom ? 5 : -5));
        p->SetViewRow(viewRow);   // the view scrolls while the button is held
        // There is no row 48, so 24:00 is the pixel just below row 47's bottom edge.
        int y = toRow >= 48 ? p->CellRect(0, 47).bottom() + 1 : p->CellRect(0, toRow).top();
        y = std::clamp(y, 0, p->height() - 1);
        QTest::mouseMove(p.get(), QPoint(grip.x(), y));
        QTest::mouseRelease(p.get(), Qt::LeftButton, {}, QPoint(grip.x(), y));
        QCOMPARE(it->StartTime(), start);
        QCOMPARE(it->EndTime(), end);
        // No select entry appears, because the item was selected before log was cleared.
        QCOMPARE(log, (QStringList{"changed:A", "after:A"}));
    }

    void deleteKey_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::newRow("allowed") << true;
        QTest::newRow("refused") << false;
    }
    // Delete on the active item asks BeforeDeleteItem first. When allowed, A goes,
    // AfterItemChanged fires for it, B moves to index 0, and nothing stays active or selected.
    // When refused, A stays active.
    void deleteKey()
    {
        QFETCH(bool, allow);
        canDelete = allow;
        TPlannerItem *a = AddItem(At(0, 10), At(0, 11), "A");
        AddItem(At(1, 10), At(1, 11), "B");
        Click(p->ItemRect(a).center());
        log.clear();
        QTest::keyClick(p.get(), Qt::Key_Delete);
        QCOMPARE(p->Items().Count(), allow ? 1 : 2);
        if (allow) {
            QCOMPARE(log, (QStringList{"delete:A", "after:A"}));
            QCOMPARE(p->Items()[0]->Title(), QString("B"));
            QCOMPARE(p->Items()[0]->Index(), 0);
            QVERIFY(p->ActiveItem() == nullptr);
            QVERIFY(p->SelectedItems().isEmpty());
        } else {
            QCOMPARE(log, QStringList{"delete:A"});
            QCOMPARE(p->ActiveItem(), a);
        }
        CheckConsistent();
    }

    void deleteHandle()
    {
        TPlannerItem *a = AddItem(At(0, 10), At(0, 12), "A");
        Click(p->ItemRect(a).center());
        log.clear();
        const QRect r = p->ItemRect(a);
        // The delete handle's side is the smallest of 14, the item width less 2, and the font
        // height. For example, a 100-pixel-wide item with a 16-pixel font gives 14, so the click
        // lands 8 pixels in from the right edge and 9 down from the top.
        const int s = std::min(14, std::min(r.width() - 2, p->fontMetrics().height()));
        Click(QPoint(r.right() - 1 - s / 2, r.top() + 2 + s / 2));
        // Deleting through the handle logs the same two entries as the Delete key.
        QCOMPARE(log, (QStringList{"delete:A", "after:A"}));
        QCOMPARE(p->Items().Count(), 0);
    }

    void clickOnActiveItemOpensUpdateDialog_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    // The first click selects. The second click, made after the double-click interval so it is not
    // read as a double click, opens UpdateDialog on the active item.
    void clickOnActiveItemOpensUpdateDialog()
    {
        QFETCH(bool, confirm);
        TPlannerItem *a = AddItem(At(0, 10), At(0, 11), "A");
        int shown = 0;
        p->UpdateDialog = [&](TPlannerItem *item, TPlannerDialogData &d) {
            ++shown;
            // QCOMPARE returns from its function on failure, which cannot compile inside a
            // callback that returns bool. The void lambda wrapping it still marks the test failed.
            [&] { QCOMPARE(item, a); }();
            d.Title = "A long title of twenty-five";
            d.Text = "new text";
            return confirm;
        };
        Click(p->ItemRect(a).center());
        QCOMPARE(shown, 0);   // the first click selects
        QTest::qWait(QApplication::doubleClickInterval() + 10);
        Click(p->ItemRect(a).center());
        QCOMPARE(shown, 1);
        if (confirm) {
            QCOMPARE(a->Title(), QString("A long title of twenty-five"));
            QCOMPARE(a->Text(), QString("new text"));
            // A confirmed edit raises the change but no after-change.
            QCOMPARE(log, (QStringList{"select:A", "changed:A long title of twenty-five"}));
        } else {
            QCOMPARE(a->Title(), QString("A"));
            QCOMPARE(log, QStringList{"select:A"});
        }
    }

    // A right click replaces the selection with the item under it and raises AfterSelectItem. The
    // popup opens through the event loop, so QTRY_VERIFY waits for it.
    void rightClickSelectsAndShowsMenu()
    {
        QMenu menu;
        menu.addAction("Set Title Background Color");
        p->SetItemPopup(&menu);
        TPlannerItem *a = AddItem(At(0, 10), At(0, 11), "A");
        TPlannerItem *b = AddItem(At(1, 10), At(1, 11), "B");
        Click(p->ItemRect(a).center());
        Click(p->ItemRect(b).center(), Qt::RightButton);
        QCOMPARE(p->ActiveItem(), b);
        QCOMPARE(p->SelectedItems(), QList<TPlannerItem *>{b});
        QCOMPARE(log, (QStringList{"select:A", "select:B"}));
        QTRY_VERIFY(menu.isVisible());
        menu.close();
        // On empty cells the menu opens with no item selected.
        Click(CellCenter(2, 30), Qt::RightButton);
        QVERIFY(p->SelectedItems().isEmpty());
        QTRY_VERIFY(menu.isVisible());
        menu.close();
    }

    // pkimSelection inserts at once with the DefaultItem title. pkimSelectionDialog passes through
    // InsertDialog, which sets "Typed".
    void keyboardInsert_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("title");
        QTest::newRow("selection") << int(pkimSelection) << "Item Title";
        QTest::newRow("selection dialog") << int(pkimSelectionDialog) << "Typed";
    }
    void keyboardInsert()
    {
        QFETCH(int, mode);
        QFETCH(QString, title);
        p->Interaction().KeyboardInsertMode = TPlannerKeyboardInsertMode(mode);
        p->InsertDialog = [](TPlannerDialogData &d) {
            d.Title = "Typed";
            return true;
        };
        Click(CellCenter(0, 20), Qt::RightButton);   // puts the cell cursor at 10:00 of day 0
        // Right moves the cursor to day 1, and Down to row 21 (10:30). Two Shift+Down presses
        // extend the selection to row 23, so Insert covers 10:30-12:00.
        QTest::keyClick(p.get(), Qt::Key_Right);
        QTest::keyClick(p.get(), Qt::Key_Down);
        QTest::keyClick(p.get(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(p.get(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(p.get(), Qt::Key_Insert);
        QCOMPARE(p->Items().Count(), 1);
        TPlannerItem *it = p->Items()[0];
        QCOMPARE(it->Title(), title);
        QCOMPARE(it->StartTime(), At(1, 10, 30));
        QCOMPARE(it->EndTime(), At(1, 12));
        QCOMPARE(log, QStringList{"insert:" + title});
        // Enter inserts on the selected range too.
        Click(CellCenter(2, 40), Qt::RightButton);
        QTest::keyClick(p.get(), Qt::Key_Return);
        QCOMPARE(p->Items().Count(), 2);
        QCOMPARE(p->Items()[1]->StartTime(), At(2, 20));
    }

    // Ctrl+arrow moves the item by half an hour or by a day. Ctrl+Shift+arrow moves only the end,
    // by half an hour.
    void keyboardMoveAndResize_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        const int ctrl = int(Qt::ControlModifier), ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("later") << int(Qt::Key_Down) << ctrl << At(0, 10, 30) << At(0, 11, 30);
        QTest::newRow("earlier") << int(Qt::Key_Up) << ctrl << At(0, 9, 30) << At(0, 10, 30);
        QTest::newRow("next day") << int(Qt::Key_Right) << ctrl << At(1, 10) << At(1, 11);
        QTest::newRow("longer") << int(Qt::Key_Down) << ctrlShift << At(0, 10) << At(0, 11, 30);
        QTest::newRow("shorter") << int(Qt::Key_Up) << ctrlShift << At(0, 10) << At(0, 10, 30);
    }
    void keyboardMoveAndResize()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        TPlannerItem *a = AddItem(At(0, 10), At(0, 11), "A");
        Click(p->ItemRect(a).center());
        log.clear();
        // Press and release are sent separately: ItemChanged must fire on the press, and
        // AfterItemChanged only on the release.
        QTest::keyPress(p.get(), Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(log, QStringList{"changed:A"});
        QTest::keyRelease(p.get(), Qt::Key(key), Qt::KeyboardModifiers(mods));
        QCOMPARE(log, (QStringList{"changed:A", "after:A"}));
        QCOMPARE(a->StartTime(), start);
        QCOMPARE(a->EndTime(), end);
    }

    // At 300 pixels high only a few rows show. Twelve Ctrl+Down presses move the item six hours to
    // 16:00, and fourteen Ctrl+Up presses bring it to 09:00. Each time the planner must scroll so
    // the whole item lies inside the widget.
    void keyboardMoveKeepsItemInView()
    {
        p->resize(900, 300);
        TPlannerItem *a = AddItem(At(0, 10), At(0, 11), "A");
        ScrollTo(16);
        Click(p->ItemRect(a).center());
        for (int i = 0; i < 12; ++i)   // six hours later, far below the rows first shown
            QTest::keyClick(p.get(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(a->StartTime(), At(0, 16));
        QVERIFY(p->rect().contains(p->ItemRect(a)));
        for (int i = 0; i < 14; ++i)
            QTest::keyClick(p.get(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(a->StartTime(), At(0, 9));
        QVERIFY(p->rect().contains(p->ItemRect(a)));
    }

    // The corner widget is placed at the origin and pushes the day columns right by its 200-pixel
    // width while it is visible. Hiding it gives the space back and showing it takes the space
    // again, and the third column still fits.
    void cornerWidgetCoversNothing()
    {
        auto *corner = new QWidget(p.get());
        corner->resize(200, 150);
        corner->show();
        const int firstDay = p->CellRect(0, 0).left();
        p->SetCornerWidget(corner);
        QCOMPARE(corner->pos(), QPoint(0, 0));
        QCOMPARE(p->CellRect(0, 0).left(), firstDay + 200);
        QVERIFY(p->CellRect(2, 0).right() < p->width());
        // A click right of the corner reaches the first day.
        TPlannerItem *a = AddItem(At(0, 8), At(0, 9), "A");
        QVERIFY(!p->ItemRect(a).intersects(corner->geometry()));
        Click(p->ItemRect(a).center());
        QCOMPARE(p->ActiveItem(), a);
        corner->hide();
        QCOMPARE(p->CellRect(0, 0).left(), firstDay);
        corner->show();
        QCOMPARE(p->CellRect(0, 0).left(), firstDay + 200);
        QVERIFY(!p->grab().isNull());
    }

    void arrowsSelectItemUnderCursor()
    {
        TPlannerItem *a = AddItem(At(0, 10), At(0, 11), "A");
        // The right click puts the cursor at row 18 (09:00). The first Down reaches row 19, which
        // is empty, and the second reaches A's first row.
        Click(CellCenter(0, 18), Qt::RightButton);
        QTest::keyClick(p.get(), Qt::Key_Down);
        QVERIFY(p->ActiveItem() == nullptr);
        QTest::keyClick(p.get(), Qt::Key_Down);   // row 20: 10:00
        QCOMPARE(p->ActiveItem(), a);
        QCOMPARE(log, QStringList{"select:A"});
        QTest::keyClick(p.get(), Qt::Key_Delete);
        QCOMPARE(p->Items().Count(), 0);
    }

    // The page rebuilds the planner from its records inside the planner's events; the
    // planner must survive it and the item handed to the handler must stay usable.
    void rebuildInsideEvent_data()
    {
        QTest::addColumn<QString>("event");
        // clang-format off
        QTest::newRow("AfterInsertItem") << "insert";
        QTest::newRow("ItemChanged by mouse") << "changed";
        QTest::newRow("AfterItemChanged") << "after";
        QTest::newRow("AfterSelectItem") << "select";
        QTest::newRow("AfterSelectItem by right click") << "select-right";
        QTest::newRow("BeforeDeleteItem") << "delete";
        QTest::newRow("ItemChanged by keyboard") << "changed-key";
        QTest::newRow("ItemChanged from update dialog") << "changed-dialog";
        QTest::newRow("inside the update dialog") << "dialog";
        QTest::newRow("inside the insert dialog") << "insert-dialog";
        // clang-format on
    }
    // afterRebuild runs inside each handler right after db.Load. The handler's item is then
    // detached from the planner, yet still readable and writable. seen records its title, so each
    // row can check that the handler ran with the expected item.
    void rebuildInsideEvent()
    {
        QFETCH(QString, event);
        QMenu menu;
        p->SetItemPopup(&menu);
        db.Append("A", At(0, 10), At(0, 11));
        db.Append("B", At(1, 10), At(1, 11));
        db.Load();
        QStringList seen;
        auto afterRebuild = [&](TPlannerItem *it) {
            // The handler's item outlives the rebuild and is no longer the planner's.
            seen << it->Title();
            QVERIFY(it->Planner() == nullptr);
            QCOMPARE(it->Index(), -1);
            it->SetTitle(it->Title());   // touching it must be harmless
        };
        if (event == "insert")
            connect(p.get(), &TDayPlanner::AfterInsertItem, this,
                    [&](const QDateTime &s, const QDateTime &e, int, TPlannerItem *it) {
                        // Stores the new record's id in the item's tag before the rebuild, which
                        // re-adds the item from the record.
                        it->SetTag(db.Append(it->Title(), s, e));
                        db.Load();
                        afterRebuild(it);
                    });
        if (event.startsWith("changed"))
            connect(p.get(), &TDayPlanner::ItemChanged, this, [&](TPlannerItem *it) {
                Records::Rec *r = db.Find(it->Tag());
                QVERIFY(r);
                r->title = it->Title();
                r->start = it->StartTime();
                r->end = it->EndTime();
                db.Load();
                afterRebuild(it);
            });
        if (event == "after")
            connect(p.get(), &TDayPlanner::AfterItemChanged, this, [&](TPlannerItem *it) {
                db.Find(it->Tag())->start = it->StartTime();
                db.Find(it->Tag())->end = it->EndTime();
                db.Load();
                afterRebuild(it);
            });
        if (event.startsWith("select"))
            connect(p.get(), &TDayPlanner::AfterSelectItem, this, [&](TPlannerItem *it) {
                db.Load();
                afterRebuild(it);
            });
        if (event == "delete")
            connect(p.get(), &TDayPlanner::BeforeDeleteItem, this, [&](TPlannerItem *it, TPlannerDeleteMode, bool &can) {
                // Drops the record first, so the rebuild leaves the item out, then allows the
                // delete of the now-detached item.
                db.recs.removeIf([&](const Records::Rec &r) { return r.id == it->Tag(); });
                db.Load();
                afterRebuild(it);
                can = true;
            });
        p->UpdateDialog = [&](TPlannerItem *it, TPlannerDialogData &d) {
            d.Title = "Edited";
            if (event == "dialog") {
                db.Load();
                afterRebuild(it);
            }
            return true;
        };
        p->InsertDialog = [&](TPlannerDialogData &d) {
            d.Title = "New";
            if (event == "insert-dialog")
                db.Load();
            return true;
        };

        // Finds A by title, because each rebuild replaces the item objects and earlier pointers no
        // longer belong to the planner.
        auto itemA = [&] {
            for (int i = 0; i < p->Items().Count(); ++i)
                if (p->Items()[i]->Title() == "A")
                    return p->Items()[i];
            return static_cast<TPlannerItem *>(nullptr);
        };
        if (event == "insert" || event == "insert-dialog") {
            // Rows 20-21 of column 2 give 10:00-11:00 on day 2, matching the insert row's later
            // check of At(2, 10).
            Drag(CellCenter(2, 20), CellCenter(2, 21));
        } else if (event.startsWith("select")) {
            Click(p->ItemRect(itemA()).center(), event == "select" ? Qt::LeftButton : Qt::RightButton);
            menu.close();
        } else if (event == "changed" || event == "after") {
            Drag(p->ItemRect(itemA()).center(), p->ItemRect(itemA()).center() + QPoint(0, 50));
        } else if (event == "delete") {
            Click(p->ItemRect(itemA()).center());
            QTest::keyClick(p.get(), Qt::Key_Delete);
        } else if (event == "changed-key") {
            Click(p->ItemRect(itemA()).center());
            QTest::keyClick(p.get(), Qt::Key_Down, Qt::ControlModifier);
        } else {   // update dialog
            Click(p->ItemRect(itemA()).center());
            QTest::qWait(QApplication::doubleClickInterval() + 10);
            Click(p->ItemRect(itemA()).center());
        }
        CheckConsistent();

        // The inserted item is the third record, so its tag is id 3.
        if (event == "insert") {
            QCOMPARE(seen, QStringList{"New"});
            QCOMPARE(p->Items().Count(), 3);
            QCOMPARE(p->Items()[2]->Tag(), 3);
            QCOMPARE(p->Items()[2]->StartTime(), At(2, 10));
        } else if (event == "insert-dialog") {
            // Reloading inside the insert dialog still lets the confirmed item be added after the
            // two rebuilt ones.
            QCOMPARE(p->Items().Count(), 3);
        } else if (event == "delete") {
            QCOMPARE(seen, QStringList{"A"});
            QCOMPARE(p->Items().Count(), 1);
            QCOMPARE(p->Items()[0]->Title(), QString("B"));
        } else if (event == "changed" || event == "after") {
            QCOMPARE(seen, QStringList{"A"});
            QCOMPARE(itemA()->StartTime(), At(0, 11));
        } else if (event == "changed-key") {
            QCOMPARE(seen, QStringList{"A"});
            QCOMPARE(itemA()->StartTime(), At(0, 10, 30));
        } else if (event == "changed-dialog") {
            QCOMPARE(seen, QStringList{"Edited"});
            QCOMPARE(p->Items()[0]->Title(), QString("Edited"));
        } else if (event == "dialog") {
            // The item went away while the dialog was open: the edit is dropped.
            QCOMPARE(seen, QStringList{"A"});
            // No entry containing "changed" may be logged once the dialog's item has been
            // detached.
            QVERIFY(!log.join(",").contains("changed"));
            QVERIFY(itemA());
        } else {
            QCOMPARE(seen, QStringList{"A"});
            QCOMPARE(p->Items().Count(), 2);
        }
        // The planner goes on working after the rebuild.
        auto last = [&] { return p->Items()[p->Items().Count() - 1]; };   // a click may rebuild
        const QPoint at = p->ItemRect(last()).center();
        Click(at);
        QTest::mouseMove(p.get(), at + QPoint(0, 30));
        Drag(p->ItemRect(last()).center(), p->ItemRect(last()).center() + QPoint(0, 30));
        CheckConsistent();
    }

    // An end of 00:00 on the start's own day reads as 24:00. Equal 00:00 start and end reads as
    // the whole day. An end earlier in the day than the start reads as the next day's time, so the
    // item crosses midnight and also shows in column 1.
    void midnight_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDateTime>("shownEnd");
        QTest::addColumn<bool>("inSecondColumn");
        // Items that end at 24:00 cannot move later within their day, so a drag down leaves them
        // unchanged.
        QTest::addColumn<bool>("moves");   // a drag one row down changes it
        QTest::newRow("ends at 24:00") << At(0, 22) << At(1, 0) << At(1, 0) << false << false;
        QTest::newRow("end 00:00 of its own day") << At(0, 22) << At(0, 0) << At(1, 0) << false << false;
        QTest::newRow("whole day read back") << At(0, 0) << At(0, 0) << At(1, 0) << false << false;
        QTest::newRow("crosses midnight") << At(0, 23) << At(1, 1) << At(1, 1) << true << true;
        QTest::newRow("crossing read back on its day") << At(0, 23) << At(0, 1) << At(1, 1) << true << true;
        QTest::newRow("ordinary") << At(0, 9) << At(0, 10) << At(0, 10) << false << true;
    }
    void midnight()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QDateTime, shownEnd);
        QFETCH(bool, inSecondColumn);
        QFETCH(bool, moves);
        TPlannerItem *it = AddItem(start, end, "M");
        QCOMPARE(it->EndTime(), shownEnd);
        QVERIFY(it->EndTime() > it->StartTime());
        // Scrolls so the start row is at the top of the view.
        p->SetViewRow(start.time().hour() * 2);
        QVERIFY(!p->ItemRect(it, 0).isEmpty());
        QCOMPARE(!p->ItemRect(it, 1).isEmpty(), inSecondColumn);
        // Moving it keeps it within one day.
        const QRect r = p->ItemRect(it, 0);
        Drag(QPoint(r.center().x(), r.top() + r.height() / 2), QPoint(r.center().x(), r.top() + r.height() / 2 + 30));
        QVERIFY(it->EndTime() > it->StartTime());
        // After the move, the end must still be no later than midnight after the start's day.
        QVERIFY(it->EndTime() <= QDateTime(it->StartTime().date().addDays(1), QTime(0, 0)));
        QCOMPARE(log.contains("changed:M"), moves);
    }

    void viewStartAndRow_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QDateTime>("viewStart");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("expected");
        QTest::newRow("view start 08:30") << 400 << At(0, 8, 30) << -2 << 17;
        QTest::newRow("view start 10:37") << 400 << At(1, 10, 37) << -2 << 21;
        QTest::newRow("row 40") << 200 << QDateTime() << 40 << 40;
        QTest::newRow("row past the last") << 100 << QDateTime() << 90 << 47;
    }
    // With 25-pixel rows the day is 48*25 = 1200 pixels tall, and the view can scroll only until
    // the last row reaches the bottom. A view start picks its row from the time of day: 08:30
    // gives 17, and 10:37 on day 1 still gives 21. A row past 47 is held at 47, and every expected
    // row is also capped at the scroll limit.
    void viewStartAndRow()
    {
        QFETCH(int, height);
        QFETCH(QDateTime, viewStart);
        QFETCH(int, row);
        QFETCH(int, expected);
        p->TimeLine().SetDisplayUnitSize(25);
        p->resize(900, height);
        p->ModeSettings().SetStartTime(At(0, 0));
        p->SetViewRow(0);
        const int header = p->CellRect(0, 0).top();
        const int last = (48 * 25 - (height - header)) / 25;   // the scroll range ends there
        if (viewStart.isValid())
            p->TimeLine().SetViewStart(viewStart);
        else
            p->SetViewRow(row);
        QCOMPARE(p->ViewRow(), std::min(expected, last));
    }

    // Overlapping items split the day column into lanes. A and B overlap, so they sit side by
    // side. C starts exactly when A ends, so it reuses A's lane. D overlaps nothing and gets a
    // much wider box, and every box stays inside column 0.
    void overlappingItemsShareTheColumn()
    {
        TPlannerItem *a = AddItem(At(0, 10), At(0, 12), "A");
        TPlannerItem *b = AddItem(At(0, 11), At(0, 13), "B");
        TPlannerItem *c = AddItem(At(0, 12), At(0, 14), "C");   // overlaps B only
        TPlannerItem *d = AddItem(At(0, 15), At(0, 16), "D");   // alone
        const QRect col = p->CellRect(0, 20);
        const QRect ra = p->ItemRect(a), rb = p->ItemRect(b), rc = p->ItemRect(c), rd = p->ItemRect(d);
        QVERIFY(!ra.intersects(rb));
        QVERIFY(!rb.intersects(rc));
        QCOMPARE(rc.left(), ra.left());   // C takes A's freed lane
        QVERIFY(rd.width() > ra.width() * 3 / 2);
        for (const QRect &r : {ra, rb, rc, rd})
            QVERIFY(r.left() >= col.left() && r.right() <= col.right());
    }

    // Adds 2000 one-hour items spread over three days, from 08:00 to 17:30, in one update batch.
    // For example, i = 5 gives day 2 at 10:30-11:30. Every 97th item is then checked for a
    // non-empty box inside its column.
    void manyItemsInView()
    {
        p->BeginUpdate();
        for (int i = 0; i < 2000; ++i)
            AddItem(At(i % 3, 8 + (i % 20) / 2, (i % 2) * 30), At(i % 3, 9 + (i % 20) / 2, (i % 2) * 30), QString::number(i));
        p->EndUpdate();
        QVERIFY(!p->grab().isNull());
        for (int i = 0; i < p->Items().Count(); i += 97) {
            const QRect r = p->ItemRect(p->Items()[i], i % 3);
            QVERIFY(!r.isEmpty());
            QVERIFY(r.left() >= p->CellRect(i % 3, 0).left());
            QVERIFY(r.right() <= p->CellRect(i % 3, 0).right());
        }
    }

    // The first wait lets paints left over from showing the window finish before counting starts.
    // Between BeginUpdate and EndUpdate no paint may happen, even after 50 adds and colour changes
    // and a 50 ms wait. After EndUpdate a paint must follow.
    void noPaintBetweenBeginAndEndUpdate()
    {
        int paints = 0;
        struct Counter : QObject {
            int *n;
            explicit Counter(int *c) : n(c) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*n;
                return false;
            }
        } counter(&paints);
        QTest::qWait(20);
        p->installEventFilter(&counter);
        p->BeginUpdate();
        for (int i = 0; i < 50; ++i)
            AddItem(At(0, 10), At(0, 11), "x")->SetColor(Qt::red);
        QTest::qWait(50);
        QCOMPARE(paints, 0);
        p->EndUpdate();
        QTRY_VERIFY(paints > 0);
        p->removeEventFilter(&counter);
    }

    // Selected and active items keep their own fills; the state colour draws the frame.
    void stateColoursKeepItemColours_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("selected") << false;
        QTest::newRow("active") << true;
    }
    // A click on A, then on B, then a Ctrl+click on A leaves both selected with A active. A pixel
    // 10 above the item's bottom edge must still show the item's own yellow. Its left edge must
    // show ActiveFill for A and SelectedFill for B.
    void stateColoursKeepItemColours()
    {
        QFETCH(bool, active);
        TPlannerItemsAppearance look = p->ItemsAppearance();
        look.ActiveFill = QColor(0, 200, 0);
        look.SelectedFill = QColor(0, 0, 200);
        p->SetItemsAppearance(look);
        TPlannerItem *a = AddItem(At(0, 10), At(0, 12), "A");
        TPlannerItem *b = AddItem(At(1, 10), At(1, 12), "B");
        a->SetColor(QColor(250, 240, 0));
        b->SetColor(QColor(250, 240, 0));
        Click(p->ItemRect(a).center());
        Click(p->ItemRect(b).center(), Qt::LeftButton);
        QTest::mouseClick(p.get(), Qt::LeftButton, Qt::ControlModifier, p->ItemRect(a).center());
        // Ctrl+click: both selected, A active.
        QCOMPARE(p->SelectedItems().size(), 2);
        TPlannerItem *it = active ? a : b;
        QCOMPARE(p->ActiveItem(), a);
        const QImage img = p->grab().toImage();
        const QRect r = p->ItemRect(it);
        const QPoint inside(r.center().x(), r.bottom() - 10);
        QCOMPARE(img.pixelColor(inside), QColor(250, 240, 0));
        QCOMPARE(img.pixelColor(QPoint(r.left(), inside.y())), active ? look.ActiveFill : look.SelectedFill);
    }
};

LARKDEX_TEST_MAIN(TestDayPlanner)
#include "tst_dayplanner.moc"
