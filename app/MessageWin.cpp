/*
 * Asks a modal Yes/No question and returns the answer. AskMessageWin puts the text in the shared
 * flags, builds the window (which reads the text from there) and runs it, then reads the answer
 * back from CANCEL_FLG. The constructor sets that flag, the Yes button clears it, and the window
 * deletes itself when it closes. FitQuestion makes the window larger when the question does not
 * fit the design size.
 */
#include "app/MessageWin.h"

#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QPushButton>
#include <QShowEvent>

// flags.MESSAGEWIN_MSG must hold the question before construction. The window has no parent and
// only takes the main window's position.
TMessageWin1::TMessageWin1(SharedFlags &sharedFlags, QWidget *mainWindow) : QDialog(nullptr), flags(sharedFlags)
{
    setObjectName(QStringLiteral("MessageWin1"));
    setWindowTitle(QStringLiteral("Message Window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFixedSize(330, 156);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    QFont f = Label1->font();
    f.setPointSize(14);
    Label1->setFont(f);
    Label1->setGeometry(16, 16, 297, 49);
    Label1->setText(flags.MESSAGEWIN_MSG);

    CornerButton1 = new QPushButton(QStringLiteral("Yes"), this);
    CornerButton1->setObjectName(QStringLiteral("CornerButton1"));
    CornerButton1->setGeometry(64, 116, 80, 22);
    CornerButton2 = new QPushButton(QStringLiteral("No"), this);
    CornerButton2->setObjectName(QStringLiteral("CornerButton2"));
    CornerButton2->setGeometry(186, 116, 80, 22);
    setAccessibleDescription(flags.MESSAGEWIN_MSG);

    FitQuestion();

    connect(CornerButton1, &QPushButton::clicked, this, &TMessageWin1::CornerButton1Click);
    connect(CornerButton2, &QPushButton::clicked, this, &TMessageWin1::CornerButton2Click);

    if (mainWindow)
        move(mainWindow->pos());
    // Set after building, so a window closed by Escape or the title bar counts as No.
    flags.CANCEL_FLG = true;
}

void TMessageWin1::FitQuestion()
{
    // The design: a 330 x 156 window, the question 16 from the top and the sides, the
    // buttons 116 from the top. The question takes all the height above the buttons; a
    // longer one makes the window taller (and wider for a word longer than a line).
    constexpr int designWidth = 330, designHeight = 156, margin = 16, buttonsTop = 116, gap = 8;
    const QFontMetrics fm(Label1->font());
    // 330 - 32 - 1 = 297, the label's design width.
    int labelWidth = designWidth - 2 * margin - 1;
    for (const QString &word : Label1->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        labelWidth = qMax(labelWidth, fm.horizontalAdvance(word) + 2 * fm.averageCharWidth());
    // Capped at the screen's available width less 64, but never below 330.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        labelWidth = qMin(labelWidth, qMax(designWidth, screen->availableGeometry().width() - 4 * margin));
    const int freeHeight = buttonsTop - gap - margin;
    const int needed = Label1->heightForWidth(labelWidth);
    // freeHeight is 116 - 8 - 16 = 92, so a question needing 120 gives grow 28: a window 184 high
    // with its buttons at 144.
    const int grow = qMax(0, needed - freeHeight);
    const int width = labelWidth + 2 * margin + 1;
    const int height = designHeight + grow;
    Label1->setGeometry(margin, margin, labelWidth, freeHeight + grow);
    // Half the extra width shifts both buttons, so they stay centred.
    const int shift = (width - designWidth) / 2;
    CornerButton1->move(64 + shift, buttonsTop + grow);
    CornerButton2->move(186 + shift, buttonsTop + grow);
    setFixedSize(width, height);
}

void TMessageWin1::CornerButton1Click()
{
    flags.CANCEL_FLG = false;
    accept();
}

void TMessageWin1::CornerButton2Click()
{
    flags.CANCEL_FLG = true;
    reject();
}

void TMessageWin1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // No is made the default, so Enter answers No.
    CornerButton2->setDefault(true);
    CornerButton2->setFocus(Qt::OtherFocusReason);
}

bool AskMessageWin(SharedFlags &flags, QWidget *mainWindow, const QString &text)
{
    flags.MESSAGEWIN_MSG = text;
    auto *win = new TMessageWin1(flags, mainWindow);
    // The window is deleted on close, so win must not be used after exec.
    win->exec();   // frees the window when it closes
    const bool yes = !flags.CANCEL_FLG;
    // Cleared so the flag does not carry this answer into later reads.
    flags.CANCEL_FLG = false;
    return yes;
}
