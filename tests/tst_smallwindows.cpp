/*
 * Tests four small windows: a yes/no message window, a colour picker with its panel, a picture
 * viewer and a text close-up with its find dialog. Each case builds its windows over a local
 * SharedFlags and often a local main widget. Modal windows are driven by a callback that
 * fixture::WhenModal registers before the blocking exec or ShowModal call. The checks read the
 * flags, the close-up's OnWriteBack calls and the Scripted record of warnings and errors. init
 * clears that record and cleanup fails any case that queued scripted answers it never used.
 */
#include "fixture/Fixture.h"

#include "app/MessageWin.h"
#include "app/PhotoFm.h"
#include "app/SelColor.h"
#include "app/TextView.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>

using fixture::Click;
using fixture::Find;
using fixture::Scripted;

namespace {

// The exact warning the find dialog gives when nothing matches. find and findInSelectionAndMarkers
// compare Scripted().warnings with it, and findDialogTexts compares the dialog's own
// Texts().notFound with it, so all three depend on this one wording.
const QString kNotFound = QStringLiteral("Finished searching the document. The search item was not found.");

// A plain left click at a point local to the widget, used for custom-drawn parts such as the
// swatch grid and the colour bars, which have no child widget to click by name.
void ClickAt(QWidget *w, QPoint p) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p); }

// Centre of swatch i in the swatch grid (rows of eight 22-pixel cells).
QPoint SwatchCentre(int i) { return QPoint((i % 8) * 22 + 11, (i / 8) * 22 + 11); }

}   // namespace

// The windows are built on the stack or parented to a local QWidget, so each case's windows are
// gone before the next case starts.
class TestSmallWindows : public QObject {
    Q_OBJECT
private slots:
    // Clears the scripted record, so a case's warning and error lists hold only its own entries.
    // For example, find expects exactly one not-found warning.
    void init() { Scripted().Reset(); }
    // Fails the case with the leftover scripted answers, joined by commas, when any answer queued
    // for it was never asked for.
    void cleanup() { QVERIFY2(Scripted().UnusedAnswers().isEmpty(), qPrintable(Scripted().UnusedAnswers().join(u','))); }

    // The message window is the only one made with new and deleted by hand. messageWindow shows
    // that it frees itself once closed.
    void captionsAndSizes()
    {
        SharedFlags flags;
        QWidget main;
        auto *message = new TMessageWin1(flags, &main);
        TSelColor1 colour(flags, &main);
        TPhotoFm1 photo(&main);
        TTextVew1 text(flags, &main);
        // Each window's caption and size are pinned to fixed design values. questionShownWhole
        // relies on the message window's 330x156 to tell a grown window from one at design size.
        const struct {
            QWidget *w;
            const char *caption;
            QSize size;
        } rows[] = {{message, "Message Window", {330, 156}},
                    {&colour, "Select Color", {445, 279}},
                    {&photo, "Photo", {677, 532}},
                    {&text, "View Text Close Up", {852, 652}}};
        for (const auto &r : rows) {
            QCOMPARE(r.w->windowTitle(), QLatin1String(r.caption));
            QCOMPARE(r.w->size(), r.size);
        }
        // The buttons are found by object name, so renaming a child breaks both these checks and
        // the Click calls in the other cases.
        QCOMPARE(Find<QPushButton>(message, "CornerButton1")->text(), QStringLiteral("Yes"));
        QCOMPARE(Find<QPushButton>(message, "CornerButton2")->text(), QStringLiteral("No"));
        QCOMPARE(Find<QPushButton>(&colour, "SelectBtn")->text(), QStringLiteral("Select"));
        QCOMPARE(Find<QPushButton>(&colour, "ExitBtn")->text(), QStringLiteral("Close"));
        QCOMPARE(Find<QPushButton>(&text, "FindBtn")->toolTip(), QStringLiteral("Find Next Closest Match"));
        QCOMPARE(Find<QPushButton>(&text, "HelpBtn")->text(), QStringLiteral("Help"));
        delete message;
    }

    // ---- message window ----

    void messageWindow_data()
    {
        // Each row gives a way of leaving the window and whether CANCEL_FLG should be true
        // afterwards. Only Yes clears it.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("cancel");
        // clang-format off
        QTest::newRow("Yes") << "Yes" << false;
        QTest::newRow("No") << "No" << true;
        QTest::newRow("close box") << "close box" << true;
        QTest::newRow("Escape") << "Escape" << true;
        // clang-format on
    }

    void messageWindow()
    {
        QFETCH(QString, how);
        QFETCH(bool, cancel);
        SharedFlags flags;
        QWidget main;
        // The main window is moved away from the origin and shown, so the position check at
        // win->pos() proves that the message window takes the main window's position rather than a
        // default one.
        main.move(120, 80);
        main.show();
        const QString question = QStringLiteral("Do You want to Delete the Current Record Ann <b>Lee</b> ?");
        flags.MESSAGEWIN_MSG = question;

        auto *win = new TMessageWin1(flags, &main);
        // Cancel is the state from creation on, so closing by No, by the close box or by Escape
        // leaves the flag as it was, and only Yes has to change it.
        QCOMPARE(flags.CANCEL_FLG, true);   // set on creation
        QCOMPARE(win->pos(), main.pos());
        // The QPointer becomes null when the window is deleted, so the later check can see that
        // the window freed itself without touching a dangling pointer.
        QPointer<TMessageWin1> alive(win);
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        QString focused;
        bool modal = false;
        // Runs inside the modal loop and records the label text, its format, the focused child and
        // modality before closing the window, because after exec returns the window no longer
        // exists.
        auto act = [&](QWidget *w) {
            auto *m = qobject_cast<TMessageWin1 *>(w);
            // A failed cast means some other window was modal when the callback ran.
            if (!m)
                fixture::Fail(QStringLiteral("the message window is not the modal window"));
            shown = Find<QLabel>(m, "Label1")->text();
            format = m->Label1->textFormat();
            focused = m->focusWidget() ? m->focusWidget()->objectName() : QString();
            modal = m->isModal();
            if (how == QLatin1String("Yes"))
                Click(m, "CornerButton1");
            else if (how == QLatin1String("No"))
                Click(m, "CornerButton2");
            else if (how == QLatin1String("Escape"))
                QTest::keyClick(m, Qt::Key_Escape);
            else
                m->close();
        };
        // Registered before exec, because exec does not return until the callback closes the
        // window.
        fixture::WhenModal(act);
        win->exec();
        QVERIFY(alive.isNull());   // freed once closed
        QCOMPARE(shown, question);
        // With plain text, the question's <b>Lee</b> is shown as written rather than in bold.
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(focused, QStringLiteral("CornerButton2"));   // "No" holds the focus
        QVERIFY(modal);
        QCOMPARE(flags.CANCEL_FLG, cancel);

        // The protocol in one call leaves CANCEL_FLG at rest.
        flags.CANCEL_FLG = false;
        // Cleared so that the focus check below proves the callback ran for the second window as
        // well.
        focused.clear();
        fixture::WhenModal(act);
        QCOMPARE(AskMessageWin(flags, &main, question), !cancel);
        QCOMPARE(flags.CANCEL_FLG, false);
        QCOMPARE(flags.MESSAGEWIN_MSG, question);
        QCOMPARE(focused, QStringLiteral("CornerButton2"));
    }

    // designSize is true only for the row whose question fits the 330x156 design size. The longer
    // questions must make the window change its size.
    void questionShownWhole_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("designSize");
        // clang-format off
        QTest::newRow("one line") << "Do You want to Delete the Current Record  ?" << true;
        // clang-format on
        QTest::newRow("three lines and more") << "Do You want to Delete the Current Record Maximiliane Josephine Alexandra "
                                                 "Wolkenstein-Trostburg-Neuhaus ?"
                                              << false;
        QTest::newRow("a word longer than a line")
            << "Do You want to Delete the Current Record Bartholomew_Featherstonehaugh_Cholmondeley ?" << false;
    }

    void questionShownWhole()
    {
        QFETCH(QString, question);
        QFETCH(bool, designSize);
        SharedFlags flags;
        flags.MESSAGEWIN_MSG = question;
        TMessageWin1 win(flags, nullptr);
        // The window is on the stack here. messageWindow shows that it deletes itself on close, so
        // delete-on-close is turned off before close() is called.
        win.setAttribute(Qt::WA_DeleteOnClose, false);
        win.show();
        // Waiting until the window is exposed lets the layout settle, so the label geometry read
        // next is final.
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QLabel *label = win.Label1;
        const QRect r = label->geometry();
        // The text fits its rectangle, every word on a line of its own width ...
        QVERIFY2(label->heightForWidth(r.width()) <= r.height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(label->heightForWidth(r.width())).arg(r.height())));
        // Every word is measured against the label width. The third row's underscore-joined name
        // is wider than a normal line, so the window has to widen instead of cutting the word.
        for (const QString &word : question.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(label->fontMetrics().horizontalAdvance(word) <= r.width(), qPrintable(word));
        // ... above the buttons, all inside the window.
        for (QPushButton *b : {win.CornerButton1, win.CornerButton2}) {
            // Each button's top must be at or below the label's last pixel row, so the buttons
            // never overlap the text.
            QVERIFY(b->y() >= r.bottom());
            QVERIFY(win.rect().contains(b->geometry()));
        }
        QVERIFY(win.rect().contains(r));
        QCOMPARE(win.size() == QSize(330, 156), designSize);
        win.close();
    }

    // ---- colour picker ----

    void colourPicker_data()
    {
        // chosen is true only for Select. The other three ways out must leave CANCEL_FLG set.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("chosen");
        // clang-format off
        QTest::newRow("Select") << "Select" << true;
        QTest::newRow("Close") << "Close" << false;
        QTest::newRow("close box") << "close box" << false;
        QTest::newRow("Escape") << "Escape" << false;
        // clang-format on
    }

    void colourPicker()
    {
        QFETCH(QString, how);
        QFETCH(bool, chosen);
        SharedFlags flags;
        QWidget main;
        TSelColor1 picker(flags, &main);
        // Colours are 32-bit with alpha in the top byte, then red, green and blue. Pure red is
        // 0xFFFF0000.
        QCOMPARE(picker.ColorPanel1->Color(), 0xFFFFFFFFu);   // opaque white at start
        // Taken while the picker is shown. The flag is already true then, and only Select clears
        // it afterwards.
        bool cancelWhileShown = false;
        fixture::WhenModal([&](QWidget *w) {
            cancelWhileShown = flags.CANCEL_FLG;
            ClickAt(Find<QWidget>(w, "Swatches"), SwatchCentre(8));   // pure red
            if (how == QLatin1String("Select"))
                Click(w, "SelectBtn");
            else if (how == QLatin1String("Close"))
                Click(w, "ExitBtn");
            else if (how == QLatin1String("Escape"))
                QTest::keyClick(w, Qt::Key_Escape);
            else
                w->close();
        });
        // Blocks until the callback has clicked a swatch and closed the picker.
        picker.ShowModal();
        QVERIFY(cancelWhileShown);
        QCOMPARE(flags.CANCEL_FLG, !chosen);
        // This holds even when the picker was closed without Select, so a caller has to read
        // CANCEL_FLG to learn whether a colour was chosen.
        QCOMPARE(picker.ColorPanel1->Color(), 0xFFFF0000u);   // the panel keeps what it showed
        QVERIFY(!picker.isVisible());
    }

    // PickWithSelColor returns nullopt when the picker is left without Select and the colour when
    // Select is used, and CANCEL_FLG is false after either. The second pick opens on the blue left
    // by the first, cancelled pick.
    void twoPicksInARow()
    {
        SharedFlags flags;
        TSelColor1 picker(flags);
        fixture::WhenModal([&](QWidget *w) {
            // Swatch 14 is in column 14 % 8 = 6 and row 14 / 8 = 1, so the click lands at
            // (6*22+11, 1*22+11) = (143, 33).
            ClickAt(Find<QWidget>(w, "Swatches"), SwatchCentre(14));   // pure blue
            Click(w, "ExitBtn");
        });
        QCOMPARE(PickWithSelColor(picker, flags), std::optional<quint32>());
        QCOMPARE(flags.CANCEL_FLG, false);

        quint32 atShow = 0;
        fixture::WhenModal([&](QWidget *w) {
            atShow = picker.ColorPanel1->Color();
            Click(w, "SelectBtn");
        });
        QCOMPARE(PickWithSelColor(picker, flags), std::optional<quint32>(0xFF0000FFu));
        QCOMPARE(atShow, 0xFF0000FFu);
        QCOMPARE(flags.CANCEL_FLG, false);
    }

    void colourPanelParts_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QPointF>("where");   // fraction of the part's size
        QTest::addColumn<QColor>("expected");
        // clang-format off
        QTest::newRow("area top left is white") << "SatValArea" << QPointF(0, 0) << QColor(255, 255, 255);
        QTest::newRow("area top right is the hue") << "SatValArea" << QPointF(1, 0) << QColor(255, 0, 0);
        QTest::newRow("area bottom is black") << "SatValArea" << QPointF(0.5, 1) << QColor(0, 0, 0);
        QTest::newRow("hue bar middle is cyan") << "HueBar" << QPointF(0.5, 0.5) << QColor(0, 255, 255);
        QTest::newRow("alpha bar bottom is clear") << "AlphaBar" << QPointF(0.5, 1) << QColor(255, 0, 0, 0);
        // clang-format on
    }

    void colourPanelParts()
    {
        QFETCH(QString, part);
        QFETCH(QPointF, where);
        QFETCH(QColor, expected);
        TColorPanel panel;
        // Resized and shown so that its parts have real sizes. The click fractions are taken of
        // those sizes.
        panel.resize(445, 239);
        panel.show();
        // Setting red fixes the hue. That makes the area's top right red and lets the alpha bar
        // run over red.
        panel.SetColor(0xFFFF0000u);
        // The point is clamped one pixel inside the part. For a part 200 pixels wide, fraction 1
        // gives int(1*199) = 199, held to 198 by the bound, and fraction 0 gives 0, raised to 1.
        QWidget *w = Find<QWidget>(&panel, part);
        // (0, 0) would mean the centre to QTest: the corners are taken one pixel in.
        ClickAt(w,
                QPoint(qBound(1, int(where.x() * (w->width() - 1)), w->width() - 2),
                       qBound(1, int(where.y() * (w->height() - 1)), w->height() - 2)));
        const QColor got = panel.CurrentColor();
        const QString diff = QStringLiteral("got %1").arg(got.name(QColor::HexArgb));
        // Each channel may differ by up to 8 from the expected value, because the click lands a
        // pixel inside the edge.
        const int near = 8;   // one pixel of the parts is a few colour steps
        QVERIFY2(qAbs(got.red() - expected.red()) <= near && qAbs(got.green() - expected.green()) <= near &&
                     qAbs(got.blue() - expected.blue()) <= near && qAbs(got.alpha() - expected.alpha()) <= near,
                 qPrintable(diff));
    }

    void dialogsServiceUsesThePicker()
    {
        SharedFlags flags;
        TSelColor1 picker(flags);
        // The lambda ignores the start colour and the title it is given and converts the picker's
        // 32-bit result with QColor::fromRgba. A cancelled pick passes nullopt through.
        SetColorPicker([&](const QColor &, const QString &) -> std::optional<QColor> {
            const auto c = PickWithSelColor(picker, flags);
            return c ? std::optional<QColor>(QColor::fromRgba(*c)) : std::nullopt;
        });
        fixture::RealDialogsScope real;
        fixture::WhenModal([&](QWidget *w) {
            ClickAt(Find<QWidget>(w, "Swatches"), SwatchCentre(11));   // pure green
            Click(w, "SelectBtn");
        });
        const std::optional<QColor> got = Dialogs().PickColor(Qt::white, QString());
        // The hook is cleared before any check runs, so a failing QVERIFY, which returns at once,
        // cannot leave it pointing at the stack-local picker.
        SetColorPicker({});
        QVERIFY(got.has_value());
        // The green swatch comes back through the Dialogs service as opaque green, 0xFF00FF00.
        QCOMPARE(got->rgba(), 0xFF00FF00u);
        QCOMPARE(flags.CANCEL_FLG, false);
    }

    // ---- picture viewer ----

    void photoKeepsAspect_data()
    {
        QTest::addColumn<QSize>("picture");
        // The three pictures are wider than, taller than and smaller than the viewer.
        QTest::newRow("wide") << QSize(200, 100);
        QTest::newRow("tall") << QSize(100, 300);
        QTest::newRow("small square") << QSize(40, 40);
    }

    void photoKeepsAspect()
    {
        QFETCH(QSize, picture);
        QWidget main;
        TPhotoFm1 photo(&main);
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::red);
        photo.Image1->SetPicture(image);
        photo.show();
        // The viewer is modeless: show() does not block and no modal widget is active, so no
        // WhenModal callback is needed.
        QVERIFY(!photo.isModal());
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(nullptr));
        QCOMPARE(photo.Image1->geometry(), photo.rect());   // fills the window

        const QRect r = photo.Image1->PictureRect();
        QVERIFY(photo.Image1->rect().contains(r));
        // The picture is scaled until it meets one pair of edges, and the other side shrinks to
        // keep the ratio. The 40x40 square is therefore enlarged, not drawn at its own size. In
        // the 677x532 design size, the wide 200x100 picture is about 677x338, centred about 97
        // pixels from the top.
        QVERIFY(r.width() == photo.Image1->width() || r.height() == photo.Image1->height());
        const double want = double(picture.width()) / picture.height();
        QVERIFY2(qAbs(double(r.width()) / r.height() - want) < 0.01,
                 qPrintable(QString::number(r.width()) + "x" + QString::number(r.height())));
        QVERIFY(qAbs(r.center().x() - photo.Image1->rect().center().x()) <= 1);
        QVERIFY(qAbs(r.center().y() - photo.Image1->rect().center().y()) <= 1);

        // What is drawn: the picture in the middle, nothing outside its rectangle.
        const QImage shot = photo.Image1->grab().toImage();
        QCOMPARE(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(Qt::red));
        // The margins are checked only when the picture leaves one on that side. Their pixels must
        // not be the picture's red.
        if (r.left() > 0)
            QVERIFY(QColor(shot.pixel(0, shot.height() / 2)) != QColor(Qt::red));
        if (r.top() > 0)
            QVERIFY(QColor(shot.pixel(shot.width() / 2, 0)) != QColor(Qt::red));

        // Unlike the message window, closing only hides the viewer. It is not freed and keeps its
        // picture at the original size.
        QPointer<TPhotoFm1> alive(&photo);
        photo.close();
        QVERIFY(alive);
        QVERIFY(!photo.isVisible());
        QCOMPARE(photo.Image1->Picture().size(), picture);
    }

    // ---- comments close-up ----

    void closeUpWritesOnlyTheContactItWasOpenedFor()
    {
        // OnWriteBack receives the id passed to OpenFor, not whatever contact is current when the
        // window closes. writes records each id, with -1 standing for nullopt.
        SharedFlags flags;
        QMap<int, QString> comments{{1, "Alpha comments"}, {2, "Beta comments"}};
        int current = 1;
        QList<int> writes;
        TTextVew1 view(flags);
        view.OnWriteBack = [&](std::optional<int> id, const QString &text) {
            writes << id.value_or(-1);
            comments[id.value_or(-1)] = text;
        };
        // OpenFor shows the window modeless and read-only. Typing changes the text only after
        // EditBtn is pressed.
        view.OpenFor(current, comments[current]);
        QVERIFY(view.isVisible());
        QVERIFY(!view.isModal());
        Click(&view, "EditBtn");
        view.FindMemo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(view.FindMemo1, " more");
        current = 2;   // the user moved to another contact on the main window
        view.close();
        // Exactly one write happens, at close, for contact 1, even though current has moved to 2.
        QCOMPARE(writes, QList<int>{1});
        QCOMPARE(comments[1], QStringLiteral("Alpha comments more"));
        QCOMPARE(comments[2], QStringLiteral("Beta comments"));
        QVERIFY(!view.isVisible());
    }

    // In every row the text at close equals the text that was opened, so nothing may be written.
    // That includes the row whose CRLF line ends are loaded into the memo, and the row where a
    // typed x is taken back with Backspace.
    void closeUpUnchangedWritesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("doing");
        // clang-format off
        QTest::newRow("only viewed") << "Line one\nLine two" << "";
        QTest::newRow("edit pressed, nothing typed") << "Line one" << "edit";
        QTest::newRow("typed and taken back") << "Line one" << "undo";
        QTest::newRow("Windows line ends") << "Line one\r\nLine two\r\n" << "edit";
        QTest::newRow("typed while read-only") << "Line one" << "readonly-typing";
        // clang-format on
    }

    void closeUpUnchangedWritesNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, doing);
        SharedFlags flags;
        int writes = 0;
        TTextVew1 view(flags);
        view.OnWriteBack = [&](std::optional<int>, const QString &) { ++writes; };
        view.OpenFor(7, text);
        if (doing == QLatin1String("edit") || doing == QLatin1String("undo"))
            Click(&view, "EditBtn");
        if (doing == QLatin1String("undo")) {
            QTest::keyClicks(view.FindMemo1, "x");
            QTest::keyClick(view.FindMemo1, Qt::Key_Backspace);
        }
        // Keys sent to the read-only memo leave the text as it was, so closing has nothing to
        // write.
        if (doing == QLatin1String("readonly-typing"))
            QTest::keyClicks(view.FindMemo1, "typed");
        view.close();
        QCOMPARE(writes, 0);
    }

    void closeUpHoldsALongLineInPieces()
    {
        // A megabyte on one line without a blank (from a file or a peer): shown at once, in
        // pieces that wrap as the one line; what is written back is the line itself.
        SharedFlags flags;
        QList<QPair<std::optional<int>, QString>> writes;
        TTextVew1 view(flags);
        view.OnWriteBack = [&](std::optional<int> id, const QString &t) { writes.append({id, t}); };
        // The line is 1 << 20 = 1048576 characters of x, with no space to wrap at.
        const QString line(1 << 20, QLatin1Char('x'));
        view.OpenFor(3, line);
        // The document holds the line in soft-broken pieces, yet Text() gives it back whole. That
        // whole line is what gets written back.
        QVERIFY(!view.FindMemo1->SoftBreaks().empty());
        QCOMPARE(view.FindMemo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(view.FindMemo1->Text(), line);
        Click(&view, "EditBtn");
        view.FindMemo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(view.FindMemo1, " end");
        // Opening for another contact first writes the edited text to contact 3. The short text is
        // then shown without wrapping.
        view.OpenFor(4, QStringLiteral("short"));
        QCOMPARE(writes, (QList<QPair<std::optional<int>, QString>>{{3, line + QStringLiteral(" end")}}));
        QCOMPARE(view.FindMemo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(view.FindMemo1->toPlainText(), QStringLiteral("short"));
    }

    void closeUpForNewContactWritesIntoIt()
    {
        // The new contact takes the text at its first change and again when the window closes.
        SharedFlags flags;
        QList<QPair<std::optional<int>, QString>> writes;
        TTextVew1 view(flags);
        view.OnWriteBack = [&](std::optional<int> id, const QString &t) { writes.append({id, t}); };
        // nullopt stands for a contact not yet stored. The first change is written against nullopt
        // at once, which is why the first write holds only k.
        view.OpenFor(std::nullopt, QString());
        Click(&view, "EditBtn");
        QTest::keyClicks(view.FindMemo1, "kept");
        QCOMPARE(writes, (QList<QPair<std::optional<int>, QString>>{{std::nullopt, "k"}}));
        // Stored meanwhile: the rest goes into the contact by its ID.
        view.NewContactStored(12);
        QTest::keyClicks(view.FindMemo1, " text");
        view.close();
        QCOMPARE(writes, (QList<QPair<std::optional<int>, QString>>{{std::nullopt, "k"}, {12, "kept text"}}));
    }

    void closeUpReopenedForTheSameContactKeepsItsText()
    {
        SharedFlags flags;
        QList<QPair<std::optional<int>, QString>> writes;
        TTextVew1 view(flags);
        view.OnWriteBack = [&](std::optional<int> id, const QString &t) { writes.append({id, t}); };
        view.OpenFor(4, "old");
        Click(&view, "EditBtn");
        view.FindMemo1->selectAll();
        QTest::keyClicks(view.FindMemo1, "new");
        // The page's memo still showed the old text when it was double-clicked.
        view.OpenFor(4, "old");
        QCOMPARE(view.FindMemo1->toPlainText(), QStringLiteral("new"));
        view.close();
        QCOMPARE(writes, (QList<QPair<std::optional<int>, QString>>{{4, "new"}}));
    }

    void closeUpReopenedForAnotherContactWritesTheFirst()
    {
        SharedFlags flags;
        QList<QPair<int, QString>> writes;
        TTextVew1 view(flags);
        // The lambda dereferences the id, which is safe here only because every OpenFor in this
        // case is given one.
        view.OnWriteBack = [&](std::optional<int> id, const QString &t) { writes.append({*id, t}); };
        view.OpenFor(1, "A");
        Click(&view, "EditBtn");
        view.FindMemo1->moveCursor(QTextCursor::End);
        QTest::keyClicks(view.FindMemo1, "1");
        // Switching to contact 2 writes A1 for contact 1 and returns the window to read-only, with
        // the button reading Edit again.
        view.OpenFor(2, "B");
        QCOMPARE(view.EditBtn->text(), QStringLiteral("Edit"));
        QVERIFY(view.FindMemo1->isReadOnly());
        QCOMPARE(view.FindMemo1->toPlainText(), QStringLiteral("B"));
        view.close();
        QCOMPARE(writes, (QList<QPair<int, QString>>{{1, "A1"}}));
    }

    void closeUpWriteErrorReachesTheErrorBox()
    {
        SharedFlags flags;
        TTextVew1 view(flags);
        // The write-back throws a TableError. Its message must reach the error box, which here is
        // Scripted().errors.
        view.OnWriteBack = [](std::optional<int>, const QString &) { throw TableError(QStringLiteral("Record not found")); };
        view.OpenFor(3, "x");
        Click(&view, "EditBtn");
        QTest::keyClicks(view.FindMemo1, "y");
        view.close();
        QCOMPARE(Scripted().errors, QStringList{"Record not found"});
        // The text had nowhere to go: the window stays, so it can still be copied; said once.
        QVERIFY(view.isVisible());
        // The second close hides the window, and the error list still holds only the first
        // message.
        view.close();
        QVERIFY(!view.isVisible());
        QCOMPARE(Scripted().errors.size(), 1);
    }

    void closeUpEditViewToggle()
    {
        SharedFlags flags;
        TTextVew1 view(flags);
        view.OpenFor(1, "abc");
        QVERIFY(view.FindMemo1->isReadOnly());
        QCOMPARE(view.EditBtn->text(), QStringLiteral("Edit"));
        Click(&view, "EditBtn");
        QVERIFY(!view.FindMemo1->isReadOnly());
        QCOMPARE(view.EditBtn->text(), QStringLiteral("View"));
        Click(&view, "EditBtn");
        QVERIFY(view.FindMemo1->isReadOnly());
        QCOMPARE(view.EditBtn->text(), QStringLiteral("Edit"));
        // The window is left editable before closing, to show that the next OpenFor starts
        // read-only regardless.
        Click(&view, "EditBtn");   // left editable ...
        view.close();
        view.OpenFor(1, "abc");   // ... opens read-only again
        QVERIFY(view.FindMemo1->isReadOnly());
        QCOMPARE(view.EditBtn->text(), QStringLiteral("Edit"));
        view.close();
    }

    void closeUpEditor()
    {
        SharedFlags flags;
        TTextVew1 view(flags);
        view.OpenFor(1, "first line\nsecond line");
        TFindMemo *memo = view.FindMemo1;
        const QFontMetricsF metrics(memo->font());
        QCOMPARE(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'));   // monospace
        // A tab stop is four space widths of the memo's fixed-pitch font.
        QCOMPARE(memo->tabStopDistance(), 4 * QFontMetricsF(memo->font()).horizontalAdvance(u' '));

        // Returns the block number of the first extra selection that spans the full width, which
        // is the current-line highlight, or -1 when there is none.
        auto highlightedBlock = [memo]() {
            for (const QTextEdit::ExtraSelection &s : memo->extraSelections())
                if (s.format.boolProperty(QTextFormat::FullWidthSelection))
                    return s.cursor.blockNumber();
            return -1;
        };
        QCOMPARE(highlightedBlock(), 0);
        memo->moveCursor(QTextCursor::Down);
        QCOMPARE(highlightedBlock(), 1);

        Click(&view, "EditBtn");
        memo->moveCursor(QTextCursor::StartOfLine);
        // In edit mode, Tab inserts a literal tab character at the start of the second line rather
        // than moving the focus.
        QTest::keyClick(memo, Qt::Key_Tab);
        QCOMPARE(memo->document()->findBlockByNumber(1).text(), QStringLiteral("\tsecond line"));
        view.close();
    }

    void closeUpHelp()
    {
        SharedFlags flags;
        int helps = 0;
        TTextVew1 view(flags);
        // The HelpAsked handler checks that FRMMEMO_FLG is already set when the signal arrives.
        // The check after the click shows that it stays set.
        QObject::connect(&view, &TTextVew1::HelpAsked, [&] {
            QVERIFY(flags.FRMMEMO_FLG);
            ++helps;
        });
        view.OpenFor(1, "x");
        Click(&view, "HelpBtn");
        QVERIFY(flags.FRMMEMO_FLG);
        QCOMPARE(helps, 1);
        view.close();
    }

    void findDialogTexts()
    {
        SharedFlags flags;
        TTextVew1 view(flags);
        view.OpenFor(1, "x");
        Click(&view, "FindBtn");
        TFindMemoDialog *d = view.FindMemoDialog1;
        // The find dialog is modeless, so the memo can still be used while it is open.
        QVERIFY(d->isVisible());
        QVERIFY(!d->isModal());
        QCOMPARE(d->windowTitle(), QStringLiteral("Find"));
        QCOMPARE(d->Texts().notFound, kNotFound);
        QStringList labels;
        for (QLabel *l : d->findChildren<QLabel *>())
            labels << l->text();
        // The dialog has exactly one label, and its buddy is the search field.
        QCOMPARE(labels, QStringList{"Find what:"});
        QCOMPARE(qobject_cast<QLineEdit *>(d->findChild<QLabel *>()->buddy()), d->FindWhat);
        QCOMPARE(d->FindButton->text(), QStringLiteral("Find"));
        QCOMPARE(d->MoreButton->text(), QStringLiteral("More"));
        // The extra options stay hidden until More is pressed, and More then reads Less.
        QVERIFY(!d->WholeWord->isVisible());
        Click(d, "MoreButton");
        QCOMPARE(d->MoreButton->text(), QStringLiteral("Less"));
        QVERIFY(d->WholeWord->isVisible());
        QStringList texts;
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
            texts << b->text();
        texts << d->Direction->title();
        // Both lists are sorted before comparing, so the order of the children does not matter.
        // The texts are read after More, so the list contains Less.
        texts.sort();
        QStringList expected{"Case sensitive",
                             "Expression",
                             "Close if Found",
                             "Whole word Only",
                             "Wrap at the end of file",
                             "Continue to next file",
                             "Previous",
                             "Set Marker",
                             "Close",
                             "Less",
                             "Direction",
                             "Up",
                             "Down",
                             "Selection",
                             "Find"};
        expected.sort();
        QCOMPARE(texts, expected);
        Click(d, "MoreButton");
        QCOMPARE(d->MoreButton->text(), QStringLiteral("More"));
        view.close();
        QVERIFY(!d->isVisible());
    }

    void find_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("expected");   // start of the selected match; -1: not found
        // "Alpha beta\n" 0..10, "ALPHA gamma\n" 11..22, "alphabet" 23..30
        // clang-format off
        QTest::newRow("next, any case") << "alpha" << QStringList{} << 0 << 0;
        // Starting at 1, the match at 0 is behind the cursor, so a case-blind search finds ALPHA
        // at 11.
        QTest::newRow("next from inside") << "alpha" << QStringList{} << 1 << 11;
        // Case-sensitive alpha occurs only at the start of alphabet, which is 23.
        QTest::newRow("case sensitive") << "alpha" << QStringList{"case"} << 0 << 23;
        QTest::newRow("whole word") << "alpha" << QStringList{"whole"} << 1 << 11;
        // alpha in lower case never stands as a whole word, so nothing is found.
        QTest::newRow("whole word, case: none") << "alpha" << QStringList{"whole", "case"} << 0 << -1;
        // The expression g.mma matches gamma at 11+6 = 17.
        QTest::newRow("expression") << "g.mma" << QStringList{"expression"} << 0 << 17;
        QTest::newRow("absent") << "delta" << QStringList{} << 0 << -1;
        // From 12, the only beta lies behind the cursor at 6, and bet inside alphabet is too
        // short, so only wrapping reaches 6.
        QTest::newRow("no wrap") << "beta" << QStringList{} << 12 << -1;
        QTest::newRow("wrap") << "beta" << QStringList{"wrap"} << 12 << 6;
        // Previous searches backwards from the end at 31 and meets alphabet at 23 first. Up from
        // 22 meets ALPHA at 11.
        QTest::newRow("Previous") << "alpha" << QStringList{"previous"} << 31 << 23;
        QTest::newRow("direction up") << "alpha" << QStringList{"up"} << 22 << 11;
        QTest::newRow("close if found") << "gamma" << QStringList{"close"} << 0 << 17;
        // clang-format on
    }

    void find()
    {
        QFETCH(QString, what);
        QFETCH(QStringList, options);
        QFETCH(int, from);
        QFETCH(int, expected);
        SharedFlags flags;
        TTextVew1 view(flags);
        view.OpenFor(1, "Alpha beta\nALPHA gamma\nalphabet");
        // The cursor is placed before the dialog opens, and the search starts from that position.
        QTextCursor c = view.FindMemo1->textCursor();
        c.setPosition(from);
        view.FindMemo1->setTextCursor(c);
        Click(&view, "FindBtn");
        TFindMemoDialog *d = view.FindMemoDialog1;
        d->FindWhat->setText(what);
        d->CaseSensitive->setChecked(options.contains("case"));
        d->WholeWord->setChecked(options.contains("whole"));
        d->Expression->setChecked(options.contains("expression"));
        d->WrapAtEnd->setChecked(options.contains("wrap"));
        d->CloseIfFound->setChecked(options.contains("close"));
        d->Up->setChecked(options.contains("up"));
        Click(d, options.contains("previous") ? "PreviousButton" : "FindButton");
        const QTextCursor got = view.FindMemo1->textCursor();
        // Not found means exactly one warning with the fixed wording and no selection left in the
        // memo.
        if (expected < 0) {
            QCOMPARE(Scripted().warnings, QStringList{kNotFound});
            QVERIFY(!got.hasSelection());
        } else {
            QVERIFY(Scripted().warnings.isEmpty());
            QCOMPARE(got.selectionStart(), expected);
            QCOMPARE(got.selectedText().size(), what.size());
            // The dialog stays open after a match unless Close if Found is checked.
            QCOMPARE(d->isVisible(), !options.contains("close"));
        }
        view.close();
    }

    void findInSelectionAndMarkers()
    {
        SharedFlags flags;
        TTextVew1 view(flags);
        view.OpenFor(1, "Alpha beta\nALPHA gamma\nalphabet");
        QTextCursor c = view.FindMemo1->textCursor();
        c.setPosition(11);
        // The selection covers 11 to 22, the second line, so only ALPHA at 11 lies inside it.
        c.setPosition(22, QTextCursor::KeepAnchor);   // the second line
        view.FindMemo1->setTextCursor(c);
        Click(&view, "FindBtn");
        TFindMemoDialog *d = view.FindMemoDialog1;
        d->FindWhat->setText("alpha");
        d->Selection->setChecked(true);
        Click(d, "FindButton");
        QCOMPARE(view.FindMemo1->textCursor().selectionStart(), 11);
        Click(d, "FindButton");   // the only match in the selection was found
        QCOMPARE(Scripted().warnings, QStringList{kNotFound});
        Click(d, "MarkerButton");
        QCOMPARE(view.FindMemo1->Markers().size(), 1);
        d->Selection->setChecked(false);
        // Without Selection the marker count reaches three, one for each case-blind alpha, at 0,
        // 11 and 23.
        Click(d, "MarkerButton");
        QCOMPARE(view.FindMemo1->Markers().size(), 3);
        view.close();
    }
};

LARKDEX_TEST_MAIN(TestSmallWindows)
#include "tst_smallwindows.moc"
